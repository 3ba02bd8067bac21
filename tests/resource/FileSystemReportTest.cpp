// What a missing file's report says named it: the file, or the key and the set that
// held the name, quoted once whatever the set's name carries.
#include "resource/FileSystemReport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Text(const String& text) { return std::string(text.c_str(), text.size()); }

TEST(NamedByScope, SaysTheKeyAndTheSetThatNamedAFile) {
    EXPECT_EQ(Text(NamedByScope::Role()), "");
    const struct {
        const char* file;
        const char* key;
        const char* role;
    } cases[] = {
        {"crate.prop", "", "named by \"crate.prop\""},
        {"crate.prop", "D3D Mesh", "the key \"D3D Mesh\" of \"crate.prop\""},
        // An agent's runtime properties carry their own quotes: not quoted again.
        {"\"fig:room1.scene\" Runtime Properties", "Walk Animation - Forward",
         "the key \"Walk Animation - Forward\" of \"fig:room1.scene\" Runtime Properties"},
        {"\"fig:room1.scene\" Runtime Properties", "", "named by \"fig:room1.scene\" Runtime Properties"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        const NamedByScope outer(String("outer.prop"), String("Other"));
        {
            const NamedByScope scope{String(c.file), String(c.key)};
            EXPECT_EQ(Text(NamedByScope::Role()), c.role);
            EXPECT_EQ(Text(NamedByScope::Current()), c.file);
        }
        EXPECT_EQ(Text(NamedByScope::Role()), "the key \"Other\" of \"outer.prop\"");
    }
    EXPECT_EQ(Text(NamedByRole(String())), "");
}

}  // namespace
