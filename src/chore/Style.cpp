/*
 * Keeps one looping idle per actor and cross-fades from one to the next. While an animation drives
 * an agent's "Style Idle" property, a key callback turns each new value into a palette class and
 * passes it to SetActorPaletteClass. That function works on a process-wide table, so idles set
 * directly and idles set through properties replace each other. An idle owned by a dialog is left
 * to RestoreStyleIdlesAfterDialog; other property-driven idles end when the driving animation
 * stops. Fading can run callbacks that change the table, so entries are looked up again by actor
 * name.
 */
#include "chore/Style.h"

#include <vector>

#include "anim/Animation.h"
#include "anim/AnimationManager.h"
#include "anim/AnimationValueInterfaceBase.h"
#include "chore/ActingPreferences.h"
#include "chore/Chore.h"
#include "chore/StyleGuide.h"
#include "core/Console.h"
#include "core/Map.h"
#include "core/Seams.h"
#include "resource/ModulePropertySets.h"
#include "resource/PropertySet.h"
#include "scene/ActorAgentMapper.h"
#include "scene/Agent.h"
#include "scene/Node.h"

namespace {

using PC = PlaybackController;
using Status = ActingPaletteClass::PaletteClassStatus;

// Each key string is built on first use, so it does not depend on the order in which static
// objects are set up.
const String& KeyIdlesOn() {
    static const String key("Style Idles On");
    return key;
}
const String& KeyActorName() {
    static const String key("Actor Name");
    return key;
}
const String& KeyIdle() {
    static const String key("Style Idle");
    return key;
}
const String& KeyGuide() {
    static const String key("Style Guide");
    return key;
}

// Shared by the animation and the chore branch of SetActorPaletteClass, so an idle ranks the same
// whichever way it is made.
constexpr int kIdlePriority = -600;

// An entry outlives its idle: FadeOutIdle empties it but leaves it in the table. So an entry with
// a null class is normal and means that the actor has no idle now.
struct IdleEntry {
    Status mStatus;
    // The guide holding mStatus.mpPaletteClass, locked while the entry names it.
    HandleLock<StyleGuide> mhGuide;
};

// The table by actor name. It says when it is gone, so that palette classes
// destroyed after it at exit do not reach into it.
struct IdleTable {
    Map<String, IdleEntry> mEntries;
    bool* mpGone;
    explicit IdleTable(bool* gone) : mpGone(gone) {}
    ~IdleTable() { *mpGone = true; }
};
// A plain bool has no destructor, so it can still be read at exit after the table itself has been
// destroyed.
bool gTableGone = false;
// Null once the table is destroyed, so each caller tests the result before use. The flag is tested
// before the static is touched, or a late call would hand out the dead table.
IdleTable* Table() {
    if (gTableGone) return nullptr;
    static IdleTable table(&gTableGone);
    return &table;
}

// The old idle is told to fade out (and so ends); the entry names no class.
void FadeOutIdle(IdleEntry& entry, float seconds) {
    // The actor name and owner id are not reset, so an entry emptied during a dialog still matches
    // that dialog in RestoreStyleIdlesAfterDialog, which then clears the agent's keys.
    Status& status = entry.mStatus;
    status.mpFadingController = status.mpIdleController;
    status.mpIdleController.Clear();
    // The local Ptr holds the controller for the whole call, even if a callback clears the entry's
    // own pointers.
    if (Ptr<PC> fading = status.mpFadingController) fading->FadeOut(seconds);
    status.mpPaletteClass = nullptr;
    status.mpFadingController.Clear();
    // The guide goes last, after the class pointer is null: letting go of the lock may unload the
    // guide and its classes with it.
    entry.mhGuide = Handle<StyleGuide>();
}

Ptr<Agent> AgentOfActor(const String& actor) {
    const String name = ActorToAgent(actor);
    return name.empty() ? Ptr<Agent>() : FindAgent(name);
}

// Null for a null agent and when the handle resolves to no set, so callers need only one test.
PropertySet* PropertiesOf(Agent* agent) { return agent ? PropertySet::Resolve(agent->GetProperties()) : nullptr; }

// Starts `controller` as a looping idle faded in over `seconds`.
void StartIdle(PC& controller, float seconds) {
    controller.Play();
    controller.FadeIn(seconds);
    controller.SetFlags(PC::eLooping);
}

} // namespace

// True means the request was taken, not that something plays: a null class with nothing to take
// down, or an actor without an agent, also gives true.
bool SetActorPaletteClass(const String& actor, ActingPaletteClass* paletteClass, int ownerDialogID,
                          const HandleBase& guide) {
    IdleTable* table = Table();
    if (!table) return false;
    if (actor.empty()) {
        ConsoleReportf(0, nullptr, "Style idle \"%s\": no actor to switch",
                       paletteClass ? paletteClass->mName.c_str() : "");
        return false;
    }
    const float fade = StyleIdleTransitionTime();
    // A find rather than operator[], so taking down the idle of an actor that never had one adds
    // no entry.
    auto found = table->mEntries.find(actor);
    if (found != table->mEntries.end() && found->second.mStatus.mpPaletteClass) {
        if (found->second.mStatus.mpPaletteClass == paletteClass) return false;
        FadeOutIdle(found->second, fade);
    }
    // With a null class the entry stays behind, emptied by the fade.
    if (!paletteClass) return true;
    // The fade above may have run callbacks that changed the table.
    IdleEntry& entry = table->mEntries[actor];
    Status& status = entry.mStatus;
    if (status.mActorName.empty()) status.mActorName = actor;
    // The entry names the class before the idle is started, so asking for the same class again
    // returns false even when the start below finds no agent or manager.
    status.mpPaletteClass = paletteClass;
    status.mOwnerDialogID = ownerDialogID;
    // Locks the guide by sharing its handle info. With the default empty `guide` nothing is
    // locked, and the caller has to keep the class alive.
    entry.mhGuide = Handle<StyleGuide>(guide.mpHandleObjectInfo);

    AnimOrChore& idle = paletteClass->mIdle;
    // The animation wins: the chore is tried only when the class has no animation that loads.
    if (auto* animation = static_cast<Animation*>(idle.mhAnim.GetHandleObjectPointer())) {
        Ptr<Agent> agent = AgentOfActor(actor);
        if (!agent) {
            ConsoleReportf(0, nullptr, "Style idle \"%s\": actor \"%s\" has no agent", paletteClass->mName.c_str(),
                           actor.c_str());
            return true;
        }
        AnimationManager* manager = AnimationManager::Of(agent.Get(), true);
        if (!manager) return true;
        manager->mpAgent = agent;
        Ptr<PC> controller(new PC);
        status.mpIdleController = controller;
        controller->SetLength(animation->mLength);
        controller->SetPriority(kIdlePriority);
        manager->AddAnimation(controller.Get(), animation, -1);
        controller->mName = idle.GetName();
        StartIdle(*controller, fade);
        return true;
    }
    // Unlike an animation, a chore is played even when the actor has no agent; the remap is then
    // empty.
    if (auto* chore = static_cast<Chore*>(idle.mhChore.GetHandleObjectPointer())) {
        Map<String, String> remap;
        // A chore written for the agent "default" is made to act on this actor's agent. The three
        // usual spellings are entered because each is a separate key of the map.
        if (Ptr<Agent> agent = AgentOfActor(actor))
            for (const char* name : {"default", "Default", "DEFAULT"}) remap[String(name)] = agent->GetName();
        Ptr<PC> controller(new PC);
        status.mpIdleController = controller;
        chore->Play(kIdlePriority, &remap, controller.Get());
        StartIdle(*controller, fade);
    }
    return true;
}

// True says that an entry exists, not that an idle plays: its class may be null. The pointer leads
// into the table and is good only until the entry is erased, as ForgetActorPaletteClass and
// ActingShutdown do.
bool FindActorPaletteClassStatus(const String& actor, ActingPaletteClass::PaletteClassStatus*& status) {
    status = nullptr;
    IdleTable* table = Table();
    if (!table) return false;
    auto found = table->mEntries.find(actor);
    if (found == table->mEntries.end()) return false;
    status = &found->second.mStatus;
    return true;
}

void RestoreStyleIdlesAfterDialog(int dialogID) {
    IdleTable* table = Table();
    if (!table) return;
    const float fade = StyleIdleTransitionTime();
    // Names are collected first, since a fade may run callbacks that change the table while it is
    // being walked.
    std::vector<String> actors;
    for (auto& [actor, entry] : table->mEntries)
        if (entry.mStatus.mOwnerDialogID == dialogID) actors.push_back(actor);
    for (const String& actor : actors) {
        auto found = table->mEntries.find(actor);
        if (found == table->mEntries.end()) continue;
        FadeOutIdle(found->second, fade);
        Ptr<Agent> agent = AgentOfActor(actor);
        if (PropertySet* props = PropertiesOf(agent.Get())) {
            props->SetKeyValue<bool>(KeyIdlesOn(), false, true);
            props->SetKeyValue<String>(KeyIdle(), String(), true);
            props->SetKeyValue<String>(KeyGuide(), String(), true);
        }
    }
}

// The class may be on its way out, so its pointer is only compared here and not read through.
void ForgetActorPaletteClass(const ActingPaletteClass* paletteClass) {
    IdleTable* table = Table();
    if (!table || !paletteClass) return;
    std::vector<String> actors;
    for (auto& [actor, entry] : table->mEntries)
        if (entry.mStatus.mpPaletteClass == paletteClass) actors.push_back(actor);
    if (actors.empty()) return;
    const float fade = StyleIdleTransitionTime();
    for (const String& actor : actors) {
        auto found = table->mEntries.find(actor);
        // The class is compared again because the fade of an earlier actor may have moved this one
        // to another class, which must then stay.
        if (found == table->mEntries.end() || found->second.mStatus.mpPaletteClass != paletteClass) continue;
        // Taken out of the table first: the lock it holds may be what keeps the class.
        IdleEntry entry = std::move(found->second);
        table->mEntries.erase(found);
        FadeOutIdle(entry, fade);
    }
}

void ActingShutdown() {
    // Clearing drops the controllers and the guide locks but keeps the table, so a later switch
    // could fill it again.
    if (IdleTable* table = Table()) table->mEntries.clear();
}

// ---- the style module ----

Style::~Style() {
    // The callbacks hold this object's plain pointer; one left behind would be called on a
    // destroyed Style at the next key change.
    if (PropertySet* props = Properties()) props->RemoveCallbacksOf(this);
}

Style* Style::Of(Agent* agent) {
    // Looks under the same empty name that AttachStyleModule stores the object with; the two must
    // agree.
    Node* node = agent ? agent->GetNode().Get() : nullptr;
    return node ? node->GetObjData<Style>(String(), false) : nullptr;
}

PropertySet* Style::Properties() const { return PropertySet::Resolve(mhProperties); }

void Style::OnAnimationAdded(Ptr<PlaybackController> controller, AnimationValueInterfaceBase* value) {
    PropertySet* props = Properties();
    if (!value || !props) return;
    const bool idle = value->mName == KeyIdle();
    if (!idle && value->mName != KeyGuide()) return;
    // Idle and guide have separate slots, so one animation may drive each at the same time.
    Ptr<PC>& driving = idle ? mpStyleIdleController : mpStyleGuideController;
    if (driving) {
        ConsoleReportf(0, nullptr, "Agent \"%s\": \"%s\" is already driven; a second animation is ignored",
                       mpAgent ? mpAgent->GetName().c_str() : "", value->mName.c_str());
        return;
    }
    driving = controller;
    if (!props->ExistKey(value->mName, true)) props->AddKey(value->mName, GetMetaClassDescription<String>());
    if (idle) {
        props->SetKeyValue<bool>(KeyIdlesOn(), true, true);
        // From here each new value of the key reaches OnStyleIdleChanged, until OnAnimationStopped
        // removes the callback.
        props->AddKeyCallback<String>(KeyIdle(), this, &Style::OnStyleIdleChanged);
    } else {
        props->AddKeyCallback<String>(KeyGuide(), this, &Style::OnStyleGuideChanged);
    }
}

void Style::OnStyleIdleChanged(String value) {
    PropertySet* props = Properties();
    if (!props) return;
    String actor;
    props->GetKeyValue<String>(KeyActorName(), actor, true);
    // A guide name set through "Style Guide" goes before the actor's own: with "tense" set the
    // guide is "tense.style", otherwise the actor "Clerk" gets "Clerk.style".
    const String guideName = (mStyleGuideName.empty() ? actor : mStyleGuideName) + ".style";
    Handle<StyleGuide> guide;
    // No guide named, no actor: no guide, and no name to refuse.
    if (guideName != ".style") guide.SetFromName(guideName, GetMetaClassDescription<StyleGuide>());
    StyleGuide* loaded = static_cast<StyleGuide*>(guide.GetHandleObjectPointer());
    if (!loaded) {
        ConsoleReportf(0, nullptr, "Style guide \"%s\" does not load", guideName.c_str());
        return;
    }
    // A name the guide does not know gives a null class, which takes the current idle down. The
    // owner falls back to -1, which OnAnimationStopped reads as belonging to no dialog.
    SetActorPaletteClass(actor, loaded->FindPaletteClass(value), Seams::DialogManagerCurrentInstanceID.CallOr(-1),
                         guide);
}

// Only remembers the name: the running idle stays until "Style Idle" next changes.
void Style::OnStyleGuideChanged(String value) { mStyleGuideName = value; }

void Style::OnAnimationStopped(PlaybackController* controller) {
    if (!controller) return;
    PropertySet* props = Properties();
    if (controller == mpStyleIdleController.Get()) {
        // Holds the controller to the end of the branch, since clearing the member below could
        // otherwise drop its last reference.
        Ptr<PC> keep = mpStyleIdleController;
        String actor;
        if (props) {
            props->GetKeyValue<String>(KeyActorName(), actor, true);
            // Removed before the key is emptied below, or that write would itself call
            // OnStyleIdleChanged with an empty name.
            props->RemoveKeyCallback(KeyIdle(), Method<Style, String>(this, &Style::OnStyleIdleChanged));
        }
        Status* status = nullptr;
        const bool entry = FindActorPaletteClassStatus(actor, status);
        // An idle owned by dialog 7, say, keeps playing here with its keys as they are. With owner
        // -1 or no entry, the keys are reset and the idle is taken down.
        if (!entry || status->mOwnerDialogID == -1) {
            if (props) {
                props->SetKeyValue<bool>(KeyIdlesOn(), false, true);
                props->SetKeyValue<String>(KeyIdle(), String(), true);
            }
            if (entry) SetActorPaletteClass(actor, nullptr, -1);
        }
        mpStyleIdleController.Clear();
    } else if (controller == mpStyleGuideController.Get()) {
        if (props) {
            props->RemoveKeyCallback(KeyGuide(), Method<Style, String>(this, &Style::OnStyleGuideChanged));
            props->SetKeyValue<String>(KeyGuide(), String(), true);
        }
        mpStyleGuideController.Clear();
    }
}

void Style::NotifyAnimationAdded(Agent* agent, PlaybackController* controller, AnimationValueInterfaceBase* value) {
    if (Style* style = Of(agent)) style->OnAnimationAdded(Ptr<PC>(controller), value);
}

void Style::NotifyAnimationStopped(Agent* agent, PlaybackController* controller) {
    if (Style* style = Of(agent)) style->OnAnimationStopped(controller);
}

MetaClassDescription* Style::RegisterMetaMembers() {
    MetaRegistrar<Style> r;
    return r.Done();
}

void AttachStyleModule(Ptr<Agent> agent, const Handle<PropertySet>& module) {
    PropertySet* props = PropertiesOf(agent.Get());
    Node* node = agent ? agent->GetNode().Get() : nullptr;
    if (!props || !node || !props->HasParent(module, true)) return;
    auto* style = new Style;
    style->mpAgent = agent.Get();
    style->mhProperties = agent->GetProperties();
    node->AddObjData<Style>(style, String());
    String actor;
    props->GetKeyValue<String>(KeyActorName(), actor, true);
    // Filled in only when empty, so a name already in the properties wins.
    if (actor.empty()) props->SetKeyValue<String>(KeyActorName(), AgentToActor(agent->GetName()), true);
}

bool WriteStyleModuleDefaults() {
    // Idles start off and the names empty; the empty actor name is what lets AttachStyleModule
    // fill in each agent's own.
    PropertySet set;
    set.SetKeyValue<bool>(KeyIdlesOn(), false, true);
    set.SetKeyValue<String>(KeyActorName(), String(), true);
    set.SetKeyValue<String>(KeyIdle(), String(), true);
    set.SetKeyValue<String>(KeyGuide(), String(), true);
    return WriteModulePropertySet(GetModuleFileName(AgentModule::Style), set);
}

void RegisterStyleModule() {
    SetModuleAttachPass(AgentModule::Style, &AttachStyleModule);
    // The lambda drops the bool result, so the builder itself returns nothing.
    SetModuleBuilder(ModuleBuilder::Style, [] { WriteStyleModuleDefaults(); });
}
