#pragma once
// A started script host with an object cache over a game folder mounted as
// start-up mounts it: the project folder (its own files only) behind its
// "Pack\\", the game data home, with the sub-folder "Sub\\".
#include <memory>
#include <string>

#include "script/ScriptObjectFixture.h"
#include "support/TempFolder.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"

class ScriptFilesFixture : public ScriptObjectFixture {
protected:
    void SetUp() override {
        ScriptObjectFixture::SetUp();
        GetMetaClassDescription<PropertySet>();
        mTemp.MakeFolder("Pack/Sub");
    }
    void TearDown() override {
        ScriptObjectFixture::TearDown();
        if (mPack) mFileSys.RemoveRoot(mPack.get());
        if (mProject) mFileSys.RemoveRoot(mProject.get());
    }

    // Mounts the game data home with its sub-folders as they are now.
    void Mount() {
        mProject = std::make_unique<DirectoryWin32>(S(mTemp.EnginePath()), false);
        mPack = std::make_unique<DirectoryWin32>(S(Home()), true);
        mFileSys.AddRoot(mProject.get(), true);
        mFileSys.AddRoot(mPack.get(), true);
        mFileSys.SetSpecialDirectory(FileSysBase::kProjectFolder, mProject.get());
        mFileSys.SetSpecialDirectory(FileSysBase::kGameDataHome, mPack.get());
        mFileSys.SelectSpecialDirectory(FileSysBase::kGameDataHome);
        // The folders as the scripts name them.
        SetGlobalText("home", Home());
        SetGlobalText("sub", Home() + "Sub\\");
    }

    // The game data home as the engine names it (ends in '\\').
    std::string Home() const { return mTemp.EnginePath() + "Pack\\"; }
    std::filesystem::path Native(const std::string& relative) const { return mTemp.Path() / "Pack" / relative; }
    void Write(const std::string& relative, const std::string& bytes) const { mTemp.Write("Pack/" + relative, bytes); }

    void SetGlobalText(const char* name, const std::string& text) {
        lua_pushlstring(L, text.data(), text.size());
        lua_setglobal(L, name);
    }
    static String S(const std::string& text) { return String(text.c_str()); }

    // Runs a chunk that must succeed.
    void Ok(const std::string& text) { ASSERT_EQ(Run(text), "") << text; }
    bool Bool(const char* global) {
        lua_getglobal(L, global);
        bool value = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        return value;
    }
    size_t CountOn(const char* channel) { return On(channel).size(); }

    TempFolder mTemp;
    FileSysBase mFileSys;
    std::unique_ptr<DirectoryWin32> mProject;
    std::unique_ptr<DirectoryWin32> mPack;
};
