#pragma once
// Style guides (".style"): the acting vocabulary of one actor, its palette
// classes in their significant order and which is the default. By convention
// an actor's guide is the resource named after the actor with the extension
// "style".
//
// A style-guide reference (StyleGuideRef) is what chores and dialog elements
// store to say which guide an actor acts with, in which class, and with which
// of the class's palettes.
//
// A style-guide mapper (".sgm") substitutes guides globally: the preference
// "Style Guide Override Map" names the project's mapper, found again on every
// lookup, and references are redirected to the guides it gives once each
// (StyleGuideRef::ApplyStyleGuideMapper).
#include "chore/ActingPalette.h"
#include "core/DArray.h"
#include "core/DCArray.h"
#include "core/Map.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/HandleBase.h"
#include "resource/HandleMeta.h"

class StyleGuide;
class StyleGuideRef;
class StyleGuideMapper;
template <> struct MetaTypeName<StyleGuide> : MetaNamed<"class StyleGuide"> {};
template <> struct MetaTypeName<StyleGuideRef> : MetaNamed<"class StyleGuideRef"> {};
template <> struct MetaTypeName<StyleGuideMapper> : MetaNamed<"class StyleGuideMapper"> {};

class StyleGuide {
public:
    // The first class whose name equals `name` ignoring case; failing that, the
    // first class one of whose alternate names does; else null.
    ActingPaletteClass* FindPaletteClass(const String& name);
    // The class at mDefPaletteClassIndex, null when that lies outside the list.
    ActingPaletteClass* GetDefaultPaletteClass();
    void SetDefaultPaletteClassIndex(int index) { mDefPaletteClassIndex = index; }

    // Editing: over every palette of every class, in order, except those named
    // exactly `excluded` (an empty name excludes nothing), the palette's own
    // AddAnimation, RemoveAnimation or ReplaceAnimation.
    void AddAnimationToPalettes(const String& name, const String& excluded);
    void RemoveAnimationFromPalettes(const String& name, const String& excluded);
    void ReplaceAnimationInPalettes(const String& oldName, const String& newName, const String& excluded);

    static MetaOperationFn MetaOperation_Nothing;
    static MetaClassDescription* RegisterMetaMembers();

    // -1 for none.
    int mDefPaletteClassIndex = -1;
    DCArray<ActingPaletteClass> mPaletteClasses;
    // Stored with the guide; acting does not read it.
    bool mbGeneratesLookAts = true;
};

class StyleGuideRef {
public:
    const Handle<StyleGuide>& GetStyleGuideHandle() const { return mhStyleGuide; }
    // Stores the handle and, when the guide loads, selects its default class;
    // a guide that does not load leaves class and flags as they were.
    void SetStyleGuide(const Handle<StyleGuide>& guide);
    // Selects a class of the guide: the flags become its palettes' "active by
    // default" values; an index outside the list selects none (-1). Without a
    // guide that loads it is reported and nothing changes.
    void SetPaletteClassIndex(int index);
    // A guide that loads (now, if need be) and a class of it selected.
    bool HasPaletteClass() const;
    ActingPaletteClass* GetPaletteClass() const;
    // Redirects the reference to the guide the project's mapper gives, once:
    // the default class goes to the replacement's default, another class to
    // the replacement's first class of the same name in any letter case; the
    // palette flags survive when the new class has as many palettes. Afterwards
    // mOverridden is set. A guide the mapper does not map changes nothing.
    void ApplyStyleGuideMapper();

    static MetaOperationFn MetaOperation_AddToPanel;
    static MetaClassDescription* RegisterMetaMembers();

    Handle<StyleGuide> mhStyleGuide;
    int mPaletteClassIndex = -1;
    // One flag per palette of the selected class: the palette takes part.
    DArray<bool> mPalettesUsed;
    // The mapper has been applied (stored, so a saved reference is not mapped again).
    bool mOverridden = false;
};

class StyleGuideMapper {
public:
    static MetaClassDescription* RegisterMetaMembers();

    // Guide -> replacement, ordered by the guides' names.
    Map<Handle<StyleGuide>, Handle<StyleGuide>> mStyleGuideMap;
};

// The guide the project's mapper ("Style Guide Override Map") gives for the
// reference's guide; a null handle without preferences, key, mapper or entry.
Handle<StyleGuide> MapStyleGuide(const StyleGuideRef& ref);

// The guide acting commands use for an actor: "<actor>.style" when it loads,
// or the mapper's replacement for it when that loads too; a null handle when
// the actor's own guide does not load.
Handle<StyleGuide> ActorStyleGuide(const String& actor);
