#pragma once
// Lines played in chores and as timed text: the chore fixture's scene (the
// skinned agent "Hero"), a current language database held by the cache, lip-sync
// animations "<id>.anm" raising Hero's "Glow", voices "<id>.vox" of a given
// length, a cast ("cast.aam": the actor Ann plays Hero, Narrator speaks action
// lines) and a recorder of the subtitle callbacks in the table `calls`.
#include <string>

#include "chore/ChorePlayFixture.h"
#include "core/Periodic.h"
#include "language/LanguageDatabase.h"
#include "language/Subtitle.h"
#include "media/VoiceData.h"
#include "scene/ActorAgentMapper.h"
#include "script/ScriptExecution.h"
#include "script/ScriptManager.h"
#include "support/SilentVoice.h"

class LinePlayFixture : public ChorePlayFixture {
protected:
    void SetUp() override {
        ChorePlayFixture::SetUp();
        Subtitle::SetNextIDCandidate(1);
        sPrefs = MakeSet("prefs.prop");
        auto* cast = new ActorAgentMapper;
        cast->mActorAgentMap.SetKeyValue(String("Ann"), String("Hero"), true);
        cast->mActionActors.insert(String("Narrator"));
        mResources.emplace_back(mCache->Create(String("cast.aam"), cast, GetMetaClassDescription<ActorAgentMapper>()));
        Of(sPrefs).SetKeyValue(String("Actor to Agent Map"), String("cast.aam"), true);
        ScriptManager::DoString(String(
            "calls = {} "
            "function Recorder(tag) return function(id) table.insert(calls, id and (tag .. ' ' .. id) or tag) end end "
            "OnCreate = Recorder('create') OnDestroy = Recorder('destroy') "
            "OnBegin = Recorder('begin') OnEnd = Recorder('end')"));
        Subtitle::SetCreateCallback(String("OnCreate"));
        Subtitle::SetDestroyCallback(String("OnDestroy"));
        Subtitle::SetBeginSequenceCallback(String("OnBegin"));
        Subtitle::SetEndSequenceCallback(String("OnEnd"));
    }
    void TearDown() override {
        PlaybackController::StopAll();
        PlaybackController::CollectUnreferenced();
        Subtitle::ClearActiveSequences();
        for (auto set : {&Subtitle::SetCreateCallback, &Subtitle::SetDestroyCallback,
                         &Subtitle::SetBeginSequenceCallback, &Subtitle::SetEndSequenceCallback})
            set(String());
        ReleaseCurrentLanguageDatabase();
        mDatabases.clear();
        mResources.clear();
        sPrefs.Clear();
        ChorePlayFixture::TearDown();
    }

    static LanguageResource Line(int id, const char* prefix, const char* text) {
        LanguageResource line;
        line.SetId(id);
        line.SetPrefix(String(prefix));
        line.SetText(String(text));
        return line;
    }
    // A database held by the cache under `name`, current or not.
    LanguageDatabase& Database(const char* name) {
        auto* database = new LanguageDatabase;
        mDatabases.emplace_back(mCache->Create(String(name), database, GetMetaClassDescription<LanguageDatabase>()));
        return *database;
    }
    LanguageDatabase& UseDatabase(const char* name) {
        LanguageDatabase& database = Database(name);
        SetLanguageDatabase(String(name));
        return database;
    }
    // "<id>.anm": Glow from 0 to 2 over 2 s.
    void LipSync(int id) {
        auto* anim = new Animation;
        anim->mName = (std::to_string(id) + ".anm").c_str();
        anim->mLength = 2.0f;
        auto* glow = new KeyframedValue<float>;
        glow->mName = "Glow";
        glow->mFlags |= eValueFlag_Property;
        glow->AddKey(0.0f, 0.0f, KeyframedValueInterface::eTangentKnot);
        glow->AddKey(2.0f, 2.0f, KeyframedValueInterface::eTangentKnot);
        anim->AddValue(glow);
        mResources.emplace_back(mCache->Create(anim->mName, anim, GetMetaClassDescription<Animation>()));
    }
    // "<id>.vox" of `seconds`, one packet.
    void Voice(int id, float seconds) {
        auto* data = new VoiceData;
        FillSilentVoice(*data, seconds);
        mResources.emplace_back(mCache->Create(String((std::to_string(id) + ".vox").c_str()), data,
                                               GetMetaClassDescription<VoiceData>()));
    }

    // Ends what a table case played so the next starts as a fresh test would:
    // every controller stopped and gone with the subtitles it owned, the
    // databases and chores released and purged, Glow back at 0 and subtitle ids from 1.
    void EndCase() {
        PlaybackController::StopAll();
        LineFrame();
        PlaybackController::CollectUnreferenced();
        ReleaseCurrentLanguageDatabase();
        // Out of the cache too: the next case makes its own under the same names.
        for (auto* held : {&mChores, &mDatabases}) {
            for (const HandleBase& handle : *held) mCache->Purge(handle.GetObjectName());
            held->clear();
        }
        PropertySet::Resolve(mHero->GetProperties())->SetKeyValue(String("Glow"), 0.0f, true);
        Subtitle::SetNextIDCandidate(1);
        Calls();
    }

    static std::string Calls() {
        const DCArray<String> results = ScriptManager::DoString(String("table.concat(calls, ',')"));
        ScriptManager::DoString(String("calls = {}"));
        return results.GetSize() ? results[0].c_str() : "?";
    }
    // One frame: the chore steps, then the per-frame objects (subtitles, timed text).
    static void LineFrame(float seconds = 0.05f) {
        Frame(seconds);
        Periodic::UpdateAll();
    }
    static void RunFor(float seconds, float step = 0.05f) {
        for (float t = 0.0f; t < seconds - 1e-4f; t += step) LineFrame(step);
    }
    // The live subtitle of that id, or null.
    static Subtitle* SubtitleOf(int id) { return Subtitle::FindByID(id); }

    std::vector<HandleBase> mDatabases;
    std::vector<HandleBase> mResources;
    static inline Handle<PropertySet> sPrefs;
    ScopedSeamFill<decltype(Seams::GetPrefs)> mPrefsSeam{Seams::GetPrefs, [] { return sPrefs; }};
};
