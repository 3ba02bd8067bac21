/*
 * Looks up and edits the palette classes of style guides, keeps references to a guide with a
 * selected class and palette flags, and redirects guides through a mapper named in the
 * preferences. Guides are reached through LoadedAs, which may load them at that moment and gives
 * null on failure, so a reference is checked again at each use. SetPaletteClassIndex rebuilds the
 * flags from the guide the reference holds, so the guide has to be stored before a class is
 * selected. ApplyStyleGuideMapper and ActorStyleGuide both ask MapStyleGuide for a replacement and
 * test for themselves whether it loads.
 */
#include "chore/StyleGuide.h"

#include "core/Console.h"
#include "core/Seams.h"
#include "resource/PropertySet.h"

namespace {

constexpr const char* kOverrideMapPreference = "Style Guide Override Map";

// The object of a handle when it is of class T and loads (now, if need be).
// A name read from a file may be cached already as another kind of resource.
template <class T>
T* LoadedAs(const HandleBase& handle) {
    // The type is compared before the object is fetched, because the static_cast below checks
    // nothing and would treat another kind of resource as a T.
    if (!handle.mpHandleObjectInfo || handle.GetTypeDescription() != GetMetaClassDescription<T>()) return nullptr;
    return static_cast<T*>(handle.GetHandleObjectPointer());
}

// With three classes 0 to 2 pass while -1 and 3 fail; with an empty list no index passes, so -1
// for "none" needs no test of its own.
bool InRange(int index, const DCArray<ActingPaletteClass>& classes) {
    return index >= 0 && index < classes.GetSize();
}

// Every palette of every class except those named exactly `excluded`.
template <class Fn>
void ForEachPalette(StyleGuide& guide, const String& excluded, Fn fn) {
    // `fn` may change a palette's contents but must not add or remove classes or palettes, as both
    // loops are still walking those arrays.
    for (ActingPaletteClass& paletteClass : guide.mPaletteClasses)
        for (ActingPalette& palette : paletteClass.mPalettes)
            if (excluded.empty() || !(palette.mName == excluded)) fn(palette);
}

} // namespace

// ---- StyleGuide ----

ActingPaletteClass* StyleGuide::FindPaletteClass(const String& name) {
    // Names are tried on all classes before any alternate: if class 0 is "calm" with the alternate
    // "angry" and class 1 is "angry", then "Angry" finds class 1. The result points into
    // mPaletteClasses, so changing that array can leave it dangling.
    for (ActingPaletteClass& paletteClass : mPaletteClasses)
        if (paletteClass.mName.IsEqualNoCase(name)) return &paletteClass;
    for (ActingPaletteClass& paletteClass : mPaletteClasses)
        for (const String& alternate : paletteClass.mAlternateNames)
            if (alternate.IsEqualNoCase(name)) return &paletteClass;
    return nullptr;
}

ActingPaletteClass* StyleGuide::GetDefaultPaletteClass() {
    // Tested on each call, because the setter and stored data can put any number in the index.
    return InRange(mDefPaletteClassIndex, mPaletteClasses) ? &mPaletteClasses[mDefPaletteClassIndex] : nullptr;
}

void StyleGuide::AddAnimationToPalettes(const String& name, const String& excluded) {
    ForEachPalette(*this, excluded, [&](ActingPalette& palette) { palette.AddAnimation(name); });
}

void StyleGuide::RemoveAnimationFromPalettes(const String& name, const String& excluded) {
    ForEachPalette(*this, excluded, [&](ActingPalette& palette) { palette.RemoveAnimation(name); });
}

void StyleGuide::ReplaceAnimationInPalettes(const String& oldName, const String& newName, const String& excluded) {
    ForEachPalette(*this, excluded, [&](ActingPalette& palette) { palette.ReplaceAnimation(oldName, newName); });
}

// A guide's animations load when they are first played: nothing to show or load ahead.
MetaOpResult StyleGuide::MetaOperation_Nothing(void*, MetaClassDescription*, MetaMemberDescription*, void*) {
    return eMetaOpSuccess;
}

MetaClassDescription* StyleGuide::RegisterMetaMembers() {
    MetaRegistrar<StyleGuide> r;
    r.Resource("style", "Style Guide File");
    r.Operation<eMetaOpAddToPanel>("\"MetaOp_AddToPanel\"", &StyleGuide::MetaOperation_Nothing);
    r.Operation<eMetaOpLoadDependantResources>("\"MetaOp_LoadDependantResourcesID\"",
                                               &StyleGuide::MetaOperation_Nothing);
    // Members are registered under names given as strings, so renaming a field does not by itself
    // change its registered name.
    r.Member<&StyleGuide::mDefPaletteClassIndex>("mDefPaletteClassIndex");
    r.Member<&StyleGuide::mPaletteClasses>("mPaletteClasses");
    r.Member<&StyleGuide::mbGeneratesLookAts>("mbGeneratesLookAts");
    return r.Done();
}

// ---- StyleGuideRef ----

void StyleGuideRef::SetStyleGuide(const Handle<StyleGuide>& guide) {
    mhStyleGuide = guide;
    // A guide whose default is -1 still goes through SetPaletteClassIndex, which then selects no
    // class and empties the flags left from the previous guide.
    if (StyleGuide* loaded = LoadedAs<StyleGuide>(mhStyleGuide)) SetPaletteClassIndex(loaded->mDefPaletteClassIndex);
}

void StyleGuideRef::SetPaletteClassIndex(int index) {
    StyleGuide* guide = LoadedAs<StyleGuide>(mhStyleGuide);
    if (!guide) {
        ConsoleReportf(0, nullptr, "Style guide reference: no style guide to select class %d of", index);
        return;
    }
    // Emptied before the range test, so selecting no class also leaves no flags. For a valid class
    // the loop below adds one per palette in order: defaults of on, off, on give three flags,
    // true, false, true.
    mPalettesUsed.mSize = 0;
    if (!InRange(index, guide->mPaletteClasses)) {
        mPaletteClassIndex = -1;
        return;
    }
    mPaletteClassIndex = index;
    for (const ActingPalette& palette : guide->mPaletteClasses[index].mPalettes)
        mPalettesUsed.Push(palette.mbActiveByDefault);
}

bool StyleGuideRef::HasPaletteClass() const {
    StyleGuide* guide = LoadedAs<StyleGuide>(mhStyleGuide);
    // The index is tested against the guide as it is now, since it may be a stored one and the
    // guide may have fewer classes than when it was chosen.
    return guide && InRange(mPaletteClassIndex, guide->mPaletteClasses);
}

ActingPaletteClass* StyleGuideRef::GetPaletteClass() const {
    StyleGuide* guide = LoadedAs<StyleGuide>(mhStyleGuide);
    return guide && InRange(mPaletteClassIndex, guide->mPaletteClasses) ? &guide->mPaletteClasses[mPaletteClassIndex]
                                                                          : nullptr;
}

void StyleGuideRef::ApplyStyleGuideMapper() {
    // An early return below changes nothing and leaves mOverridden false, so a later call tries
    // again, for example once the preferences name a mapper.
    if (mOverridden) return;
    StyleGuide* current = LoadedAs<StyleGuide>(mhStyleGuide);
    if (!current) return;
    const Handle<StyleGuide> replacement = MapStyleGuide(*this);
    StyleGuide* mapped = LoadedAs<StyleGuide>(replacement);
    if (!mapped) return;
    if (!InRange(mPaletteClassIndex, current->mPaletteClasses)) return;

    int index = -1;
    // Default goes to default by role, not by name: with class 2 selected and also the default,
    // and a replacement whose default is 0, class 0 is taken whatever it is called.
    if (mPaletteClassIndex == current->mDefPaletteClassIndex) {
        index = mapped->mDefPaletteClassIndex;
    } else {
        const String& name = current->mPaletteClasses[mPaletteClassIndex].mName;
        // Only main names are compared, not the alternates that FindPaletteClass would also
        // accept.
        for (int i = 0; i < mapped->mPaletteClasses.GetSize(); ++i)
            if (mapped->mPaletteClasses[i].mName.IsEqualNoCase(name)) {
                index = i;
                break;
            }
    }
    // Catches both a replacement without a usable default and a name that was not found. Up to
    // here the reference is untouched.
    if (!InRange(index, mapped->mPaletteClasses)) return;

    // The user's choice of palettes survives when the new class has as many.
    const DArray<bool> saved = mPalettesUsed;
    // Stored first, because SetPaletteClassIndex looks the class up in mhStyleGuide. The old guide
    // may unload now, so `current` must not be used from here on.
    mhStyleGuide = replacement;
    SetPaletteClassIndex(index);
    // Flags are carried over by position: three saved flags fit a class with three palettes, while
    // one with four keeps the defaults just set.
    if (saved.GetSize() == mapped->mPaletteClasses[index].mPalettes.GetSize()) mPalettesUsed = saved;
    mOverridden = true;
}

MetaOpResult StyleGuideRef::MetaOperation_AddToPanel(void*, MetaClassDescription*, MetaMemberDescription*, void*) {
    return eMetaOpSuccess;
}

MetaClassDescription* StyleGuideRef::RegisterMetaMembers() {
    MetaRegistrar<StyleGuideRef> r;
    r.Operation<eMetaOpAddToPanel>("\"MetaOp_AddToPanel\"", &StyleGuideRef::MetaOperation_AddToPanel);
    r.Member<&StyleGuideRef::mhStyleGuide>("mhStyleGuide");
    r.Member<&StyleGuideRef::mPaletteClassIndex>("mPaletteClassIndex");
    r.Member<&StyleGuideRef::mPalettesUsed>("mPalettesUsed");
    r.Member<&StyleGuideRef::mOverridden>("mOverridden");
    return r.Done();
}

// ---- StyleGuideMapper ----

MetaClassDescription* StyleGuideMapper::RegisterMetaMembers() {
    MetaRegistrar<StyleGuideMapper> r;
    r.Resource("sgm", "Style Guide Mapper");
    r.Member<&StyleGuideMapper::mStyleGuideMap>("mStyleGuideMap");
    return r.Done();
}

// The replacement is returned without a test that it loads; callers do that with LoadedAs. Only
// the reference's guide is read, not its class or flags.
Handle<StyleGuide> MapStyleGuide(const StyleGuideRef& ref) {
    PropertySet* prefs = PropertySet::Resolve(Seams::GetPrefs());
    if (!prefs) return Handle<StyleGuide>();
    String name;
    if (!prefs->GetKeyValue<String>(String(kOverrideMapPreference), name, true)) {
        ConsoleReportf(0, nullptr, "The preferences have no \"%s\"", kOverrideMapPreference);
        return Handle<StyleGuide>();
    }
    // Bound afresh each time: a changed preference applies at once.
    Handle<StyleGuideMapper> handle(name);
    StyleGuideMapper* mapper = LoadedAs<StyleGuideMapper>(handle);
    // A mapper that does not load gives no replacement, just as a guide without an entry does.
    if (!mapper) return Handle<StyleGuide>();
    const Handle<StyleGuide>* replacement = mapper->mStyleGuideMap.Find(ref.mhStyleGuide);
    // Returned as a copy, because `replacement` points into the mapper, which the local handle may
    // stop holding when the function ends.
    return replacement ? *replacement : Handle<StyleGuide>();
}

Handle<StyleGuide> ActorStyleGuide(const String& actor) {
    StyleGuideRef ref;
    ref.mhStyleGuide = Handle<StyleGuide>(actor + ".style");
    // The actor's own guide has to load even when the mapper has a replacement for it: "Clerk"
    // gets nothing without "Clerk.style".
    if (!LoadedAs<StyleGuide>(ref.mhStyleGuide)) return Handle<StyleGuide>();
    Handle<StyleGuide> replacement = MapStyleGuide(ref);
    // A null handle from the mapper fails LoadedAs as well, so an unmapped guide and a replacement
    // that does not load both fall back to the actor's own.
    return LoadedAs<StyleGuide>(replacement) ? replacement : ref.mhStyleGuide;
}
