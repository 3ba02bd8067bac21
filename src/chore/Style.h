#pragma once
// Style idles: the looping animation (or chore) an actor plays while it stands
// in a mood, the idle of one palette class of a style guide. A process-wide
// table keeps, per actor, the class it idles in and the idle's controller.
//
// The style module ("module_style.prop") switches idles from agent
// properties: while an animation drives "Style Idle" (and, optionally, "Style
// Guide"), each new value switches the actor's idle to the class of that name.
// An idle switched while a dialog instance runs belongs to that dialog and is
// taken down when the instance ends.
#include "anim/PlaybackController.h"
#include "chore/ActingPalette.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/HandleBase.h"

class Agent;
class AnimationValueInterfaceBase;
class PropertySet;

// Switches the actor's idle to `paletteClass` (null takes it down): the old
// idle fades out and the new one fades in over "Style Idle Transition Time",
// looping at priority -600 on the actor's agent. `guide`, the guide holding
// the class, stays locked while the actor's entry names the class. False when
// the actor already idles in that class, and for an empty actor (reported),
// which no agent can act.
bool SetActorPaletteClass(const String& actor, ActingPaletteClass* paletteClass, int ownerDialogID,
                          const HandleBase& guide = HandleBase());
// The actor's entry of the table.
bool FindActorPaletteClassStatus(const String& actor, ActingPaletteClass::PaletteClassStatus*& status);
// The dialog instance `dialogID` ended: the idles it owned fade out and their
// agents' style keys are cleared.
void RestoreStyleIdlesAfterDialog(int dialogID);
// A class going away: every actor idling in it fades out and loses its entry.
void ForgetActorPaletteClass(const ActingPaletteClass* paletteClass);
// Shutdown: the table is emptied without fades, so that the controller
// collection that follows deletes the idle controllers.
void ActingShutdown();

// The style module's per-agent object, owned by the agent's node under the
// empty name.
class Style {
public:
    Style() = default;
    Style(const Style&) = delete;
    Style& operator=(const Style&) = delete;
    // Lets go of the agent's key callbacks still naming it.
    ~Style();

    static Style* Of(Agent* agent);

    // The animation manager's notices: a value flagged for the style module
    // started on the agent, one of the agent's controllers stopped.
    void OnAnimationAdded(Ptr<PlaybackController> controller, AnimationValueInterfaceBase* value);
    void OnAnimationStopped(PlaybackController* controller);
    void OnStyleIdleChanged(String value);
    void OnStyleGuideChanged(String value);

    // The seams' fills: the agent's Style, when it has one, is told.
    static void NotifyAnimationAdded(Agent* agent, PlaybackController* controller, AnimationValueInterfaceBase* value);
    static void NotifyAnimationStopped(Agent* agent, PlaybackController* controller);

    static MetaClassDescription* RegisterMetaMembers();

    Agent* mpAgent = nullptr;
    Ptr<PlaybackController> mpStyleIdleController;
    Ptr<PlaybackController> mpStyleGuideController;
    String mStyleGuideName;

private:
    friend void AttachStyleModule(Ptr<Agent> agent, const Handle<PropertySet>& module);
    PropertySet* Properties() const;
    // The agent's property set, held so its callbacks can be removed whatever
    // goes first.
    Handle<PropertySet> mhProperties;
};

// The module's attach pass: an agent whose properties derive from the module
// set gets a Style, and an empty "Actor Name" the actor the actor-to-agent
// mapping gives for the agent.
void AttachStyleModule(Ptr<Agent> agent, const Handle<PropertySet>& module);
// Writes "module_style.prop" with the module's four keys and their defaults;
// false when it could not be written.
bool WriteStyleModuleDefaults();
// Gives the module registry the style module's attach pass and file writer.
void RegisterStyleModule();

template <> struct MetaTypeName<Style> : MetaNamed<"class Style"> {};
