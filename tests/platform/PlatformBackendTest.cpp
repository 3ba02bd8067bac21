/*
 * Checks how a setting's text selects the platform backend, and how a harness override takes
 * precedence over it. Expectations for SDL follow whether it was built in, so the tests hold in
 * either build.
 */
#include "platform/PlatformBackend.h"

#include <gtest/gtest.h>

TEST(PlatformBackend, SettingValues) {
    struct Case {
        const char* value;
        PlatformBackend expected;
        bool reported;
    };
    const bool sdl = IsPlatformBackendBuilt(PlatformBackend::Sdl);
    // Letter case is ignored but the rest must match exactly: "HeadLess" is accepted, while the
    // trailing space in "headless " gets it reported.
    const Case cases[] = {
        {nullptr, PlatformBackend::Headless, false},
        {"", PlatformBackend::Headless, false},
        {"headless", PlatformBackend::Headless, false},
        {"HeadLess", PlatformBackend::Headless, false},
        {"sdl", sdl ? PlatformBackend::Sdl : PlatformBackend::Headless, !sdl},
        {"SDL", sdl ? PlatformBackend::Sdl : PlatformBackend::Headless, !sdl},
        {"win32", PlatformBackend::Headless, true},
        {"headless ", PlatformBackend::Headless, true},
    };
    for (const Case& c : cases) {
        // Starts non-empty to prove that an accepted value clears the text.
        std::string problem = "stale";
        EXPECT_EQ(ChoosePlatformBackend(c.value, problem), c.expected) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(!problem.empty(), c.reported) << (c.value ? c.value : "(unset)");
        if (c.reported) {
            EXPECT_NE(problem.find("VQ_PLATFORM"), std::string::npos);
        }
    }
}

TEST(PlatformBackend, HarnessOverrideWinsAndRefusesWhatIsNotBuilt) {
    ASSERT_TRUE(SetPlatformBackendOverride(PlatformBackend::Headless));
    EXPECT_EQ(GetPlatformBackend(), PlatformBackend::Headless);
    EXPECT_EQ(SetPlatformBackendOverride(PlatformBackend::Sdl), IsPlatformBackendBuilt(PlatformBackend::Sdl));
    // The override outlasts the call that set it, so it is removed before other tests choose a
    // backend.
    ClearPlatformBackendOverride();
    EXPECT_TRUE(IsPlatformBackendBuilt(PlatformBackend::Headless));
}
