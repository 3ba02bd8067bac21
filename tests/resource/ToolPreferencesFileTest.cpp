// The tools' defaults files, written into the tool home's "Preferences" folder,
// which the mounted file system does not know.
#include <filesystem>
#include <string>

#include "PropertySetFixture.h"
#include "meta/StreamTestSupport.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "resource/ToolPreferencesFile.h"

namespace {

// Fixture that points the tool data home at a temporary folder with an empty Preferences
// subfolder, so a test can write a tool file and look at it on disk.
class ToolPreferencesFileTest : public PropertySetFixture {
protected:
    void SetUp() override {
        PropertySetFixture::SetUp();
        mToolHome.MakeFolder("Preferences");
        mToolLocation = std::make_unique<DirectoryWin32>(String(mToolHome.EnginePath().c_str()), true);
        FileSysBase::Get()->SetSpecialDirectory(FileSysBase::kToolDataHome, mToolLocation.get());
    }
    void TearDown() override {
        // The file system was handed a raw pointer to mToolLocation, and that object is freed only
        // when the fixture is destroyed, so the special directory is unset first.
        FileSysBase::Get()->SetSpecialDirectory(FileSysBase::kToolDataHome, nullptr);
        PropertySetFixture::TearDown();
    }
    // A missing file has unknown permissions, which include the write bit, so it counts as
    // writable and fails the read-only checks.
    bool Writable() const {
        const auto perms = std::filesystem::status(mToolHome.Path() / "Preferences" / "tool_test.prop").permissions();
        return (perms & std::filesystem::perms::owner_write) != std::filesystem::perms::none;
    }
    MountedFolder mData;
    TempFolder mToolHome;
    std::unique_ptr<DirectoryWin32> mToolLocation;
};

TEST_F(ToolPreferencesFileTest, TheFileIsReadOnlyAfterEachWriteAndCanBeWrittenAgain) {
    PropertySet set;
    set.SetKeyValue<int>(String("Quality"), 5, true);
    ASSERT_TRUE(WriteToolPreferencesFile(String("tool_test.prop"), set));
    EXPECT_FALSE(Writable());

    set.SetKeyValue<int>(String("Quality"), 6, true);
    // Read while the file still holds Quality 5; a different content afterwards shows that the
    // second write replaced the read-only file.
    const std::string before = TempFolder::Read(mToolHome.Path() / "Preferences" / "tool_test.prop");
    ASSERT_TRUE(WriteToolPreferencesFile(String("tool_test.prop"), set));
    EXPECT_NE(TempFolder::Read(mToolHome.Path() / "Preferences" / "tool_test.prop"), before);
    EXPECT_FALSE(Writable());
}

}  // namespace
