// Style idles: the per-actor idle table and its switch, the style module's
// object and callbacks on an agent, dialogs owning idles, guides going away
// under idling actors, and the idles a chore preloads.
#include "ChorePlayFixture.h"
#include "chore/ActingPreferences.h"
#include "chore/Style.h"
#include "chore/StyleGuide.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "scene/ActorAgentMapper.h"

namespace {

class StyleIdleTest : public ChorePlayFixture {
protected:
    void SetUp() override {
        // The module folder is there before the game data home is mounted,
        // as in a game's data.
        mTemp.MakeFolder("Pack/Properties/Modules");
        ChorePlayFixture::SetUp();
        sPrefs = MakeSet("prefs.prop");
        auto* cast = new ActorAgentMapper;
        cast->mActorAgentMap.SetKeyValue(String("Ann"), String("Hero"), true);
        cast->mActorAgentMap.SetKeyValue(String("Bob"), String("Nobody"), true);
        mCast = HandleBase(mCache->Create(String("cast.aam"), cast, GetMetaClassDescription<ActorAgentMapper>()));
        Of(sPrefs).SetKeyValue(String("Actor to Agent Map"), String("cast.aam"), true);

        // The module's own file, as its writer makes it.
        ASSERT_TRUE(WriteStyleModuleDefaults());
        mStyle = GetModuleHandle(AgentModule::Style);
        mStyle.mpHandleObjectInfo->Revert(String((Home() + "Properties\\Modules\\module_style.prop").c_str()));
        ASSERT_NE(PropertySet::Resolve(mStyle), nullptr);
        Handle<PropertySet> props(mHero->GetProperties());
        Of(props).AddParent(mStyle);
        mHero->SetProperties(props);

        auto* calm = new Animation;
        calm->mName = "calm.anm";
        calm->mLength = 3.0f;
        mCalm = Handle<Animation>(mCache->Create(String("calm.anm"), calm, GetMetaClassDescription<Animation>()));
        Chore& brood = NewChore("brood.chore", 2.0f);
        Track(brood, "wave.anm");
        AgentOf(brood, "default", {0});
        mGuide = MakeGuide("Ann.style");
    }
    void TearDown() override {
        ActingShutdown();
        mGuide.Clear();
        mCalm.Clear();
        mCast.Clear();
        mStyle.Clear();
        sPrefs.Clear();
        ChorePlayFixture::TearDown();
    }

    // A guide with the classes angry (idle wave.anm), calm (calm.anm), brood
    // (brood.chore, for "default") and plain (no idle).
    Handle<StyleGuide> MakeGuide(const char* name) {
        auto* guide = new StyleGuide;
        for (const char* c : {"angry", "calm", "brood", "plain"}) {
            ActingPaletteClass paletteClass;
            paletteClass.mName = c;
            guide->mPaletteClasses.Push(paletteClass);
        }
        guide->mPaletteClasses[0].mIdle.SetName(String("wave.anm"));
        guide->mPaletteClasses[1].mIdle.SetName(String("calm.anm"));
        guide->mPaletteClasses[2].mIdle.SetName(String("brood.chore"));
        return Handle<StyleGuide>(mCache->Create(String(name), guide, GetMetaClassDescription<StyleGuide>()));
    }
    ActingPaletteClass* Class(const char* name) { return mGuide->FindPaletteClass(String(name)); }
    static ActingPaletteClass::PaletteClassStatus* Status(const char* actor) {
        ActingPaletteClass::PaletteClassStatus* status = nullptr;
        FindActorPaletteClassStatus(String(actor), status);
        return status;
    }
    PropertySet& HeroProps() { return *PropertySet::Resolve(mHero->GetProperties()); }
    String Key(const char* key) {
        String value;
        HeroProps().GetKeyValue<String>(String(key), value, true);
        return value;
    }
    bool IdlesOn() {
        bool on = false;
        HeroProps().GetKeyValue<bool>(String("Style Idles On"), on, true);
        return on;
    }
    // A chore keying Hero's "Style Idle" to `idle` at 0, 2 s long.
    Chore& Mood(const char* name, const char* idle) {
        Chore& chore = NewChore(name, 2.0f);
        ChoreAgent& hero = AgentOf(chore, "Hero", {});
        chore.SetAgentPropertyKey(hero, String("Style Idle"), String(idle), 0.0f, 0x1020);
        return chore;
    }
    static int ReportCount() { return int(Reports().size()); }

    static Handle<PropertySet> Prefs() { return sPrefs; }
    static inline Handle<PropertySet> sPrefs;
    ScopedSeamFill<decltype(Seams::GetPrefs)> mPrefsSeam{Seams::GetPrefs, &Prefs};
    HandleBase mCast;
    Handle<PropertySet> mStyle;
    Handle<Animation> mCalm;
    Handle<StyleGuide> mGuide;
};

TEST_F(StyleIdleTest, TheModuleFileAndItsAttachPass) {
    PropertySet& module = *PropertySet::Resolve(mStyle);
    bool on = true;
    EXPECT_TRUE(module.GetKeyValue<bool>(String("Style Idles On"), on, false));
    EXPECT_FALSE(on);
    for (const char* key : {"Actor Name", "Style Idle", "Style Guide"}) {
        String value("x");
        EXPECT_TRUE(module.GetKeyValue<String>(String(key), value, false)) << key;
        EXPECT_TRUE(value.empty()) << key;
    }
    Set<String> names;
    module.GetKeyNames(names, false);
    EXPECT_EQ(names.size(), 4u);
    // Hero's actor comes from the mapping; a name already set is kept.
    ASSERT_NE(Style::Of(mHero), nullptr);
    EXPECT_EQ(Key("Actor Name"), String("Ann"));
    Agent* clerk = MakeAgent("Clerk", false);
    Handle<PropertySet> props(clerk->GetProperties());
    Of(props).AddParent(mStyle);
    Of(props).SetKeyValue(String("Actor Name"), String("Bob"), true);
    clerk->SetProperties(props);
    ASSERT_NE(Style::Of(clerk), nullptr);
    String actor;
    Of(props).GetKeyValue<String>(String("Actor Name"), actor, true);
    EXPECT_EQ(actor, String("Bob"));
    EXPECT_EQ(Style::Of(MakeAgent("Plain", false)), nullptr);
}

TEST_F(StyleIdleTest, SwitchingFadesTheOldIdleOutAndTheNewInLooping) {
    Of(sPrefs).SetKeyValue(String("Style Idle Transition Time"), 0.25f, true);
    EXPECT_TRUE(SetActorPaletteClass(String("Ann"), Class("angry"), -1));
    Ptr<PC> angry = Status("Ann")->mpIdleController;
    ASSERT_TRUE(angry);
    EXPECT_EQ(angry->mPriority, -600);
    EXPECT_TRUE(angry->HasFlags(PC::eLooping) && angry->HasFlags(PC::eFadingIn));
    EXPECT_TRUE(angry->IsPlaying());
    EXPECT_FALSE(SetActorPaletteClass(String("Ann"), Class("angry"), -1)) << "already idling";
    EXPECT_EQ(Status("Ann")->mpIdleController, angry);
    EXPECT_FALSE(angry->HasFlags(PC::eFadingOut));
    Frame(0.02f);
    Frame(0.1f); // faded partly in: there is something to fade out

    EXPECT_TRUE(SetActorPaletteClass(String("Ann"), Class("calm"), -1));
    Ptr<PC> calm = Status("Ann")->mpIdleController;
    ASSERT_TRUE(calm);
    EXPECT_NE(calm, angry);
    EXPECT_TRUE(angry->HasFlags(PC::eFadingOut));
    EXPECT_TRUE(calm->HasFlags(PC::eLooping) && calm->HasFlags(PC::eFadingIn));
    Frame(0.02f);
    Frame(0.2f);
    EXPECT_TRUE(angry->IsPlaying());
    Frame(0.1f);
    Frame(0.02f); // the completed fade ends it at the next update
    EXPECT_FALSE(angry->IsPlaying()) << "faded out over the preference's 0.25 s";
    EXPECT_TRUE(calm->IsPlaying());
    Frame(5.0f);
    EXPECT_TRUE(calm->IsPlaying()) << "looping past its 3 s";

    // The chore idle written for "default" plays on Ann's agent.
    EXPECT_TRUE(SetActorPaletteClass(String("Ann"), Class("brood"), -1));
    ChoreInst* brood = InstanceOf(Status("Ann")->mpIdleController.Get());
    ASSERT_NE(brood, nullptr);
    EXPECT_NE(brood->FindAgentInst(mHero), nullptr);
    EXPECT_EQ(Status("Ann")->mpIdleController->mPriority, -600);

    // A class without idle is recorded and plays nothing; null takes the idle down.
    EXPECT_TRUE(SetActorPaletteClass(String("Ann"), Class("plain"), -1));
    EXPECT_EQ(Status("Ann")->mpPaletteClass, Class("plain"));
    EXPECT_FALSE(Status("Ann")->mpIdleController);
    EXPECT_TRUE(SetActorPaletteClass(String("Ann"), nullptr, -1));
    EXPECT_EQ(Status("Ann")->mpPaletteClass, nullptr);

    // An actor without agent records the class, reported; the same again is false.
    const int before = ReportCount();
    EXPECT_TRUE(SetActorPaletteClass(String("Bob"), Class("angry"), -1));
    EXPECT_GT(ReportCount(), before);
    EXPECT_EQ(Status("Bob")->mpPaletteClass, Class("angry"));
    EXPECT_FALSE(Status("Bob")->mpIdleController);
    EXPECT_FALSE(SetActorPaletteClass(String("Bob"), Class("angry"), -1));
    // An empty actor switches nothing.
    EXPECT_FALSE(SetActorPaletteClass(String(), Class("angry"), -1));
    EXPECT_EQ(Status(""), nullptr);
}

int sDialog = -1;
int CurrentDialog() { return sDialog; }

TEST_F(StyleIdleTest, AChoreKeyingStyleIdleSwitchesAndItsEndOrTheDialogsTakesItDown) {
    ScopedSeamFill<decltype(Seams::DialogManagerCurrentInstanceID)> dialog(Seams::DialogManagerCurrentInstanceID,
                                                                           &CurrentDialog);
    Chore& mood = Mood("mood.chore", "angry");
    Chore& other = Mood("other.chore", "angry");
    for (int owner : {-1, 7}) {
        SCOPED_TRACE(owner);
        sDialog = owner;
        Ptr<PC> controller = Play(mood);
        Frame(0.02f);
        Frame(0.1f);
        ASSERT_NE(Status("Ann"), nullptr);
        EXPECT_EQ(Status("Ann")->mpPaletteClass, Class("angry"));
        EXPECT_EQ(Status("Ann")->mOwnerDialogID, owner);
        EXPECT_TRUE(IdlesOn());
        Ptr<PC> idle = Status("Ann")->mpIdleController;
        ASSERT_TRUE(idle);

        // A second driver is ignored, and so is its end: the idle it would
        // take down if it counted stays. (It keys the same class, as the
        // key's value is mixed from both.)
        const int before = ReportCount();
        Ptr<PC> second = Play(other);
        Frame(0.1f);
        EXPECT_GT(ReportCount(), before);
        second->FireStopped();
        Frame(0.1f);
        EXPECT_EQ(Status("Ann")->mpPaletteClass, Class("angry"));
        EXPECT_EQ(Status("Ann")->mpIdleController, idle);
        EXPECT_FALSE(idle->HasFlags(PC::eFadingOut));
        EXPECT_TRUE(IdlesOn());
        EXPECT_EQ(Style::Of(mHero)->mpStyleIdleController, controller);

        sDialog = -1;
        controller->FireStopped();
        Frame(0.1f);
        if (owner == -1) {
            EXPECT_FALSE(IdlesOn());
            EXPECT_TRUE(Key("Style Idle").empty());
            EXPECT_EQ(Status("Ann")->mpPaletteClass, nullptr);
            EXPECT_TRUE(idle->HasFlags(PC::eFadingOut));
        } else {
            EXPECT_EQ(Status("Ann")->mpPaletteClass, Class("angry")) << "the dialog owns it";
            EXPECT_FALSE(idle->HasFlags(PC::eFadingOut));
            RestoreStyleIdlesAfterDialog(6);
            EXPECT_EQ(Status("Ann")->mpPaletteClass, Class("angry"));
            RestoreStyleIdlesAfterDialog(7);
            EXPECT_EQ(Status("Ann")->mpPaletteClass, nullptr);
            EXPECT_TRUE(idle->HasFlags(PC::eFadingOut));
            EXPECT_FALSE(IdlesOn());
            EXPECT_TRUE(Key("Style Idle").empty());
        }
        EXPECT_FALSE(Style::Of(mHero)->mpStyleIdleController);
        controller.Clear();
        second.Clear();
        Frame(1.0f);
    }
}

TEST_F(StyleIdleTest, AGuideGoingAwayLeavesNoActorOnItsClasses) {
    // Purged while Ann idles in one of its classes: the entry's lock keeps it.
    ASSERT_TRUE(SetActorPaletteClass(String("Ann"), Class("angry"), -1, mGuide));
    Ptr<PC> angry = Status("Ann")->mpIdleController;
    Frame(0.02f);
    Frame(0.1f); // faded partly in
    mCache->Purge(String("Ann.style"));
    mGuide = MakeGuide("Ann.style"); // reloaded
    EXPECT_TRUE(SetActorPaletteClass(String("Ann"), Class("angry"), -1, mGuide)) << "another class now";
    EXPECT_TRUE(angry->HasFlags(PC::eFadingOut));
    Frame(0.02f);
    Frame(0.1f);

    // Edited: every actor in a class that goes fades out and loses its entry.
    for (const char* actor : {"Ann", "Bob"}) ASSERT_TRUE(SetActorPaletteClass(String(actor), Class("calm"), -1, mGuide));
    Ptr<PC> calm = Status("Ann")->mpIdleController;
    Frame(0.02f);
    Frame(0.1f);
    mGuide->mPaletteClasses.Clear();
    EXPECT_EQ(Status("Ann"), nullptr);
    EXPECT_EQ(Status("Bob"), nullptr);
    EXPECT_TRUE(calm->HasFlags(PC::eFadingOut));
    Frame(0.4f);
    EXPECT_TRUE(calm->IsPlaying()) << "0.5 s without the preference";
    Frame(0.2f);
    Frame(0.02f);
    EXPECT_FALSE(calm->IsPlaying());
}

TEST_F(StyleIdleTest, ChoresPreloadTheIdlesTheirGuideKeysName) {
    // Cy's guide and its idle only on disk.
    auto write = [&](const char* name, auto& object) {
        MetaStream out;
        ASSERT_TRUE(out.Open(String((Home() + name).c_str()), MetaStream::eMode_Write));
        PerformSerialize(&object, GetMetaClassDescription<std::remove_reference_t<decltype(object)>>(), out);
        ASSERT_TRUE(out.Close());
    };
    Animation breath;
    breath.mLength = 1.0f;
    write("breath.anm", breath);
    StyleGuide cy;
    ActingPaletteClass sulk;
    sulk.mName = "sulk";
    sulk.mIdle.SetName(String("breath.anm"));
    cy.mPaletteClasses.Push(sulk);
    write("Cy.style", cy);

    Handle<Animation> idle;
    idle.SetFromName(String("breath.anm"), GetMetaClassDescription<Animation>());
    Chore& unguided = Mood("unguided.chore", "sulk");
    unguided.LoadDependentResources();
    EXPECT_FALSE(idle.IsLoaded()) << "the actor's own guide is not assumed";
    Chore& guided = Mood("guided.chore", "sulk");
    guided.SetAgentPropertyKey(*guided.GetAgent(0), String("Style Guide"), String("Cy"), 0.0f, 0x1020);
    Ptr<PC> controller = Play(guided);
    EXPECT_TRUE(idle.IsLoaded());
}

// Auto-acting keys the guide's name and the class its reference selects;
// played, those keys switch the actor's idle.
TEST_F(StyleIdleTest, AnAutoActedChoresStyleKeysStartTheIdle) {
    Chore& chore = NewChore("acted.chore", 2.0f);
    Track(chore, "wave.anm").AddBlock(0.0f, 0.0f, KeyframedValueInterface::eTangentKnot, 0, 0, 2.0f);
    AgentOf(chore, "Hero", {0});
    StyleGuideRef& ref = chore.GetStyleGuideRefs()[String("Hero")];
    ref.SetStyleGuide(mGuide);
    ref.SetPaletteClassIndex(0);
    chore.AutoAct(String());
    ASSERT_NE(chore.GetAgent(0)->GetAgentResource(false), nullptr);
    ASSERT_NE(chore.GetAgent(0)->GetAgentResource(false)->FindControlValue(String("Style Idle")), nullptr);

    Ptr<PC> controller = Play(chore);
    Frame(0.02f);
    Frame(0.1f);
    ASSERT_NE(Status("Ann"), nullptr);
    EXPECT_EQ(Status("Ann")->mpPaletteClass, Class("angry"));
    EXPECT_TRUE(Status("Ann")->mpIdleController);
    EXPECT_TRUE(IdlesOn());
    // The guide's key, in the cache's case, names the guide the idle came from.
    EXPECT_TRUE(Style::Of(mHero)->mStyleGuideName.IsEqualNoCase(String("Ann")));
}

TEST_F(StyleIdleTest, ShutdownLeavesNoIdleController) {
    ASSERT_TRUE(SetActorPaletteClass(String("Ann"), Class("angry"), -1, mGuide));
    ASSERT_TRUE(SetActorPaletteClass(String("Clara"), Class("brood"), -1, mGuide));
    PC::StopAll();
    PC::CollectUnreferenced();
    EXPECT_GT(PC::GetCount(), 0) << "the table holds them";
    ActingShutdown();
    PC::CollectUnreferenced();
    EXPECT_EQ(PC::GetCount(), 0);
    EXPECT_EQ(Status("Ann"), nullptr);
}

} // namespace
