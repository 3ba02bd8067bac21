#pragma once
// A mounted game folder with the preferences ("prefs.prop", handed out by the
// preferences seam), and writers of the acting resources into that folder.
#include <gtest/gtest.h>

#include <string>

#include "chore/StyleGuide.h"
#include "core/Seams.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "scene/ActorAgentMapper.h"
#include "scene/GameStateFixture.h"

class ActingFixture : public GameStateFixture {
protected:
    void SetUp() override {
        GameStateFixture::SetUp();
        sPrefs = MakeSet("prefs.prop");
    }
    void TearDown() override {
        sPrefs = Handle<PropertySet>();
        GameStateFixture::TearDown();
    }

    static Handle<PropertySet> Prefs() { return sPrefs; }
    static PropertySet& PrefsSet() { return *PropertySet::Resolve(sPrefs); }

    // Writes `object` as the file `name` of the game folder.
    template <class T>
    void Write(const std::string& name, T& object) {
        MetaStream out;
        ASSERT_TRUE(out.Open(String((mFolder + name).c_str()), MetaStream::eMode_Write));
        PerformSerialize(&object, GetMetaClassDescription<T>(), out);
        ASSERT_TRUE(out.Close());
    }
    // Reads the file `name` of the game folder into `object`.
    template <class T>
    void Read(const std::string& name, T& object) {
        MetaStream in;
        ASSERT_TRUE(in.Open(String(name.c_str()), MetaStream::eMode_Read));
        PerformSerialize(&object, GetMetaClassDescription<T>(), in);
        ASSERT_FALSE(in.HasFailed());
    }

    // A palette named `name` whose flag in a new reference is `active`.
    static ActingPalette Palette(const char* name, bool active = true) {
        ActingPalette palette;
        palette.mName = name;
        palette.mbActiveByDefault = active;
        return palette;
    }
    // A class of that name with palettes of those flags ("p0", "p1" ...).
    static ActingPaletteClass Class(const char* name, std::initializer_list<bool> palettes = {},
                                    std::initializer_list<const char*> alternates = {}) {
        ActingPaletteClass paletteClass;
        paletteClass.mName = name;
        int i = 0;
        for (bool active : palettes) paletteClass.mPalettes.Push(Palette(("p" + std::to_string(i++)).c_str(), active));
        for (const char* alternate : alternates) paletteClass.mAlternateNames.Push(String(alternate));
        return paletteClass;
    }

    // The project's actors Hero and Clerk ("cast.aam", named by the preferences).
    void WriteCast() {
        ActorAgentMapper cast;
        cast.mActorAgentMap.SetKeyValue(String("Hero"), String("hero_agent"), true);
        cast.mActorAgentMap.SetKeyValue(String("Clerk"), String("clerk_agent"), true);
        Write("cast.aam", cast);
        PrefsSet().SetKeyValue(String("Actor to Agent Map"), String("cast.aam"), true);
    }

    static inline Handle<PropertySet> sPrefs;
    ScopedSeamFill<decltype(Seams::GetPrefs)> mPrefsSeam{Seams::GetPrefs, &Prefs};
};
