#pragma once
// Acting palettes: the gestures (animations or chores) automatic acting
// scatters over a character's time line, with the timing rules for doing so;
// and palette classes, which group palettes under the name of a mood or style
// an actor can be in. Classes live in style guides (StyleGuide.h).
//
// Both are plain values: copies are deep, and a palette's copy carries its
// played flags and last pick, so it continues the same cycle of picks.
#include "anim/AnimOrChore.h"
#include "anim/PlaybackController.h"
#include "core/DArray.h"
#include "core/DCArray.h"
#include "core/Map.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/TRange.h"
#include "meta/EnumBase.h"
#include "meta/MetaClassDescription_Typed.h"

class ActingPalette;
class ActingPaletteClass;
template <> struct MetaTypeName<ActingPalette> : MetaNamed<"class ActingPalette"> {};
template <> struct MetaTypeName<ActingPaletteClass> : MetaNamed<"class ActingPaletteClass"> {};

class ActingPalette {
public:
    enum ActiveDuring : int { eAlways = 1, eTalking = 2, eListening = 3 };
    struct EnumActiveDuring : EnumBase {
        ActiveDuring mVal;
        static MetaClassDescription* RegisterMetaMembers();
    };

    // The first-gesture delay comes from the talking pair of preferences
    // ({0, 0} for a bound, or both, the preferences do not give).
    ActingPalette();

    // Some entry refers to an animation or chore that exists (loading it).
    bool HasAnimations() const;
    // One cleared played flag per entry.
    void ResetPlayed();
    // The index of the next gesture: each entry once per cycle in random order
    // (the engine's shared sequence), a new cycle never starting with the entry
    // that ended the last one (given two or more). -1 for a palette without
    // entries. The caller marks the pick with MarkPlayed.
    int PickAnimationIndex();
    void MarkPlayed(int index);

    // Appends an entry bound by the name (its extension chooses animation or
    // chore) with a cleared played flag.
    void AddAnimation(const String& name);
    // The first entry of that name goes, with its played flag.
    void RemoveAnimation(const String& name);
    // The first entry of the old name is bound to the new name instead.
    void ReplaceAnimation(const String& oldName, const String& newName);
    // Index of the first entry of the same name, -1 when none.
    int FindAnimation(const AnimOrChore& entry) const;
    // Reads the delay pair of preferences of that kind (eAlways, eTalking,
    // eListening) into mFirstActionDelayRange; a bound without its key, and any
    // other kind, stay as they are.
    void ApplyDefaultInitialDelay(int kind);

    DCArray<AnimOrChore>& GetAnimsOrChores() { return mAnimsOrChores; }
    const DCArray<AnimOrChore>& GetAnimsOrChores() const { return mAnimsOrChores; }

    static MetaOperationFn MetaOperation_AddToPanel;
    static MetaOperationFn MetaOperation_LoadDependantResources;
    static MetaClassDescription* RegisterMetaMembers();

    String mName{"please enter palette name"};
    // Given to every chore resource automatic acting makes from this palette.
    int mPriority = 30;
    // The palette's first flag in a StyleGuideRef's mPalettesUsed.
    bool mbActiveByDefault = true;
    EnumActiveDuring mActiveDuring{{}, eTalking};
    // Seconds; -1 leaves the chore's default.
    float mAnimFadeInOut = -1.0f;
    float mAnimPreDelay = -1.0f;
    float mAnimPostDelay = -1.0f;
    // Seconds between consecutive gestures.
    TRange<float> mTimeBetweenActions{2.0f, 10.0f};
    // Time-scale factor of each gesture.
    TRange<float> mScaleRange{1.0f, 1.0f};
    // Seconds before the first gesture of a stretch.
    TRange<float> mFirstActionDelayRange;
    DCArray<AnimOrChore> mAnimsOrChores;
    // The resource groups of every gesture track auto-acting makes from this palette.
    Map<String, float> mPaletteResourceGroups;

    // Run time only, never described: one played flag per entry once
    // ResetPlayed has run, and the entry picked last.
    DArray<bool> mPlayed;
    int mLastPicked = -1;
};

class ActingPaletteClass {
public:
    // One actor's entry of the style-idle table (Style.h).
    struct PaletteClassStatus {
        String mActorName;
        // The class whose idle the actor plays; null for none. Compared, never owned.
        ActingPaletteClass* mpPaletteClass = nullptr;
        Ptr<PlaybackController> mpIdleController;
        // Holds the old idle while it is told to fade out.
        Ptr<PlaybackController> mpFadingController;
        // The dialog instance current when the idle was set; -1 for none.
        int mOwnerDialogID = -1;
    };

    ActingPaletteClass() = default;
    ActingPaletteClass(const ActingPaletteClass&) = default;
    ActingPaletteClass& operator=(const ActingPaletteClass&) = default;
    // Actors idling in this very class fade out and lose their entries.
    ~ActingPaletteClass();

    // Some palette has animations.
    bool HasAnimations() const;

    DCArray<String>& GetKeywords() { return mKeywords; }
    DCArray<ActingPalette>& GetPalettes() { return mPalettes; }
    const DCArray<ActingPalette>& GetPalettes() const { return mPalettes; }
    DCArray<String>& GetAlternateNames() { return mAlternateNames; }

    static MetaOperationFn MetaOperation_Nothing;
    static MetaClassDescription* RegisterMetaMembers();

    String mName{"please enter class name"};
    // Stored and copied; no lookup consults them.
    DCArray<String> mKeywords;
    DCArray<ActingPalette> mPalettes;
    // Further names lookups find the class by.
    DCArray<String> mAlternateNames;
    // Looped while the class is an actor's style idle.
    AnimOrChore mIdle;
};

template <> struct MetaTypeName<ActingPalette::ActiveDuring> : MetaNamed<"enum ActingPalette::ActiveDuring"> {};
template <> struct MetaTypeName<ActingPalette::EnumActiveDuring> : MetaNamed<"struct ActingPalette::EnumActiveDuring"> {};
