#pragma once
// Auto-acting over a played scene (ChorePlayFixture): the preferences, a cast
// ("cast.aam": Ann plays A, Bob B, Cy C, Kiv and Tup themselves), a language
// database of lines and style guides written by the engine's writers into the
// game folder, gestures "nod.anm" (1 s) and "shrug.anm" (0.5 s), and chores
// whose agents speak lines in blocks.
#include <string>
#include <vector>

#include "ChorePlayFixture.h"
#include "chore/ActingPalette.h"
#include "chore/ChoreActingCommandSequence.h"
#include "chore/ChoreLineBlock.h"
#include "chore/StyleGuide.h"
#include "language/LanguageDatabase.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "scene/ActorAgentMapper.h"

class AutoActFixture : public ChorePlayFixture {
protected:
    void SetUp() override {
        ChorePlayFixture::SetUp();
        sPrefs = MakeSet("prefs.prop");
        ActorAgentMapper cast;
        for (const char* pair : {"Ann=A", "Bob=B", "Cy=C", "Kiv=Kiv", "Tup=Tup"}) {
            const std::string text(pair);
            const size_t cut = text.find('=');
            cast.mActorAgentMap.SetKeyValue(String(text.substr(0, cut).c_str()), String(text.substr(cut + 1).c_str()),
                                            true);
        }
        WriteFile("cast.aam", cast);
        Of(sPrefs).SetKeyValue(String("Actor to Agent Map"), String("cast.aam"), true);
        for (auto [name, length] : {std::pair{"nod.anm", 1.0f}, std::pair{"shrug.anm", 0.5f}}) {
            auto* gesture = new Animation;
            gesture->mName = name;
            gesture->mLength = length;
            mGestures.emplace_back(mCache->Create(String(name), gesture, GetMetaClassDescription<Animation>()));
        }
    }
    void TearDown() override {
        ReleaseCurrentLanguageDatabase();
        mGestures.clear();
        sPrefs.Clear();
        ChorePlayFixture::TearDown();
    }

    // `object` written by the engine's serialiser as `name` in the game folder.
    template <class T> void WriteFile(const char* name, T& object) {
        MetaStream out;
        ASSERT_TRUE(out.Open(String((Home() + name).c_str()), MetaStream::eMode_Write));
        PerformSerialize(&object, GetMetaClassDescription<T>(), out);
        ASSERT_TRUE(out.Close());
    }

    struct LineText {
        int id;
        const char* prefix;
        const char* text;
    };
    // A database of these lines (a name the cache has not seen for each new
    // set), made the current one.
    void WriteLines(std::initializer_list<LineText> lines, const std::string& name = "english.langdb") {
        LanguageDatabase database;
        for (const LineText& line : lines) {
            LanguageResource& record = database.mLanguageResources[line.id];
            record.SetId(line.id);
            record.SetPrefix(String(line.prefix));
            record.SetText(String(line.text));
        }
        WriteFile(name.c_str(), database);
        SetLanguageDatabase(String(name.c_str()));
    }

    // A palette acting `during` over the given gestures, gaps of `gap` s, no
    // first delay, unscaled, and the chore's timing.
    static ActingPalette Gestures(const char* name, ActingPalette::ActiveDuring during,
                                  std::initializer_list<const char*> gestures, float gap = 0.5f) {
        ActingPalette palette;
        palette.mName = name;
        palette.mActiveDuring.mVal = during;
        palette.mTimeBetweenActions = TRange<float>(gap, gap);
        palette.mFirstActionDelayRange = TRange<float>(0.0f, 0.0f);
        for (const char* gesture : gestures) palette.AddAnimation(String(gesture));
        return palette;
    }
    // "<actor>.style": classes "calm" (the default) and "angry" with these palettes.
    void WriteGuide(const char* actor, std::vector<ActingPalette> calm = {}, std::vector<ActingPalette> angry = {}) {
        StyleGuide guide;
        guide.mDefPaletteClassIndex = 0;
        for (auto& [name, palettes] : {std::pair{"calm", &calm}, std::pair{"angry", &angry}}) {
            ActingPaletteClass* added = guide.mPaletteClasses.AddElement();
            added->mName = name;
            for (const ActingPalette& palette : *palettes) added->mPalettes.Push(palette);
        }
        WriteFile((std::string(actor) + ".style").c_str(), guide);
    }
    // Gives the chore agent `agent` the reference to "<actor>.style".
    static void Guide(Chore& chore, const char* agent, const char* actor) {
        chore.AddAgent(String(agent));
        chore.GetStyleGuideRefs()[String(agent)].SetStyleGuide(
            Handle<StyleGuide>(String((std::string(actor) + ".style").c_str())));
    }

    struct Spoken {
        const char* agent;
        int id;
        float start, end;
    };
    // Each line on a track of its own ("<id>.langres") in one block, spoken by
    // its agent; the chore ends with the last.
    static void Speak(Chore& chore, std::initializer_list<Spoken> lines) {
        for (const Spoken& line : lines) {
            const int track = chore.AddResource(String((std::to_string(line.id) + ".langres").c_str()), 0);
            EXPECT_GE(chore.GetResource(track)->AddBlock(line.start, 0.0f, KeyframedValueInterface::eTangentKnot, 0, 0,
                                                         line.end - line.start),
                      0);
            chore.GetAgent(chore.AddAgent(String(line.agent)))->AddResourceIndex(track);
        }
        chore.SetLength(-1.0f);
    }

    // The auto-acted tracks of `agent` whose name has that extension ("anm"
    // gestures; the embedded look-ats are named "Procedural Look At").
    static std::vector<ChoreResource*> ActedTracks(Chore& chore, const char* agent, const char* name = nullptr) {
        std::vector<ChoreResource*> out;
        ChoreAgent* owner = chore.GetAgent(chore.FindAgentIndex(String(agent)));
        if (!owner) return out;
        for (int index : owner->mResources) {
            ChoreResource* track = chore.GetResource(index);
            if (track->mAAStatus != ChoreResource::eAutoActed) continue;
            if (name && !track->mResName.IsEqualNoCase(String(name))) continue;
            out.push_back(track);
        }
        return out;
    }
    static std::vector<ChoreResource*> Looks(Chore& chore, const char* agent) {
        return ActedTracks(chore, agent, ChoreAgent::kLookAtResourceName);
    }
    static std::string LookTarget(ChoreResource* look) {
        String target;
        look->mResourceProperties.GetKeyValue<String>(String("Target Agent"), target, false);
        return target.c_str();
    }
    // The keys of the agent's own String curve `curve`: "time=value" each.
    static std::vector<std::string> Keys(Chore& chore, const char* agent, const char* curve) {
        std::vector<std::string> out;
        ChoreAgent* owner = chore.GetAgent(chore.FindAgentIndex(String(agent)));
        ChoreResource* track = owner ? owner->GetAgentResource(false) : nullptr;
        auto* value = track ? dynamic_cast<KeyframedValue<String>*>(track->FindControlValue(String(curve))) : nullptr;
        if (!value) return out;
        for (int i = 0; i < value->mSamples.mSize; ++i) {
            char time[32];
            std::snprintf(time, sizeof time, "%g=", double(value->mSamples[i].mTime));
            out.push_back(time + std::string(value->mSamples[i].mValue.c_str()));
        }
        return out;
    }

    static int ReportCount() { return int(Reports().size()); }
    static Handle<PropertySet> Prefs() { return sPrefs; }
    static inline Handle<PropertySet> sPrefs;
    ScopedSeamFill<decltype(Seams::GetPrefs)> mPrefsSeam{Seams::GetPrefs, &Prefs};
    std::vector<HandleBase> mGestures;
};
