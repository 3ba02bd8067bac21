// Style guides (".style") and style-guide mappers (".sgm") read from arbitrary
// bytes. The input is read as a guide: every class is looked up by its name and
// its alternate names, and a palette of each class picks gestures. Then, through
// the object cache, a reference selects each class of the input guide and is
// mapped by the fixture mapper (input -> fixture guide), and a reference to each
// class of the fixture guide is mapped by the input read as a mapper.
//
// The folder holds "fixture.style" and "fixture.sgm". The seeds in
// corpus/style_guide are files the writer made; run with
// STYLE_GUIDE_WRITE_SEEDS=<folder> to write them again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "chore/StyleGuide.h"
#include "core/Random.h"
#include "core/Seams.h"
#include "resource/ObjCache.h"
#include "resource/PropertySet.h"
#include "support/FuzzDataFolder.h"

namespace {

Handle<PropertySet> gPrefs;

Handle<PropertySet> Prefs() { return gPrefs; }

void SetMapper(const char* name)
{
    if (PropertySet* prefs = PropertySet::Resolve(gPrefs))
        prefs->SetKeyValue(String("Style Guide Override Map"), String(name), true);
}

ActingPaletteClass Class(const char* name, std::initializer_list<bool> palettes, const char* alternate = nullptr)
{
    ActingPaletteClass paletteClass;
    paletteClass.mName = name;
    for (bool active : palettes) {
        ActingPalette palette;
        palette.mName = active ? "gestures" : "idle";
        palette.mbActiveByDefault = active;
        palette.AddAnimation(String("wave.anm"));
        palette.AddAnimation(String("shrug.chore"));
        palette.mPaletteResourceGroups.Insert(String("arms"), 0.5f);
        paletteClass.mPalettes.Push(palette);
    }
    if (alternate)
        paletteClass.mAlternateNames.Push(String(alternate));
    return paletteClass;
}

StyleGuide FixtureGuide()
{
    StyleGuide guide;
    guide.mDefPaletteClassIndex = 0;
    guide.mPaletteClasses.Push(Class("calm", {true, false}));
    guide.mPaletteClasses.Push(Class("angry", {true}, "cross"));
    return guide;
}

StyleGuideMapper Mapper(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    StyleGuideMapper mapper;
    for (const auto& [from, to] : entries)
        mapper.mStyleGuideMap.Insert(Handle<StyleGuide>(String(from)), Handle<StyleGuide>(String(to)));
    return mapper;
}

void WriteFixtures()
{
    ObjCache cache;
    StyleGuide guide = FixtureGuide();
    FuzzDataFolder::WriteObject("fixture.style", guide);
    StyleGuideMapper mapper = Mapper({{"input.style", "fixture.style"}});
    FuzzDataFolder::WriteObject("fixture.sgm", mapper);
    mapper.mStyleGuideMap.clear();
    cache.Shutdown();
}

void WriteSeeds(const std::string& folder)
{
    ObjCache cache;
    StyleGuide hero;
    hero.mDefPaletteClassIndex = 1;
    hero.mbGeneratesLookAts = false;
    hero.mPaletteClasses.Push(Class("Angry", {false, true}, "mad"));
    hero.mPaletteClasses.Push(Class("calm", {true, false}));
    hero.mPaletteClasses[0].mKeywords.Push(String("temper"));
    hero.mPaletteClasses[0].mIdle.SetName(String("angry_idle.anm"));
    hero.mPaletteClasses[0].mPalettes[0].mActiveDuring.mVal = ActingPalette::eListening;
    FuzzDataFolder::WriteSeed("hero.style", hero, folder);
    FuzzDataFolder::WritePlainSeed("hero.style", folder);

    StyleGuideMapper mapper = Mapper({{"fixture.style", "input.style"}, {"input.style", "fixture.style"}});
    FuzzDataFolder::WriteSeed("cast.sgm", mapper, folder);
    FuzzDataFolder::WritePlainSeed("cast.sgm", folder);
    mapper.mStyleGuideMap.clear();
    hero.mPaletteClasses.Clear();
    cache.Shutdown();
}

void Prepare()
{
    ConsoleBase::SetGlobal(new ConsoleBase);
    RegisterIntrinsicConvertFrom();
    RegisterIntrinsicEquivalence();
    DescribeStartupTypes();
    Seams::GetPrefs.Fill(&Prefs);
    WriteFixtures();
}

// Each class of the guide behind `guideName` selected in turn and mapped.
void MapEveryClass(const char* guideName)
{
    const Handle<StyleGuide> handle{String(guideName)};
    auto* guide = static_cast<StyleGuide*>(handle.GetHandleObjectPointer());
    if (!guide || handle.GetTypeDescription() != GetMetaClassDescription<StyleGuide>())
        return;
    const int classes = guide->mPaletteClasses.GetSize();
    for (int i = -1; i <= classes && i < 64; ++i) {
        StyleGuideRef ref;
        ref.SetStyleGuide(handle);
        ref.SetPaletteClassIndex(i);
        ref.HasPaletteClass();
        ref.GetPaletteClass();
        MapStyleGuide(ref);
        ref.ApplyStyleGuideMapper();
        ref.GetPaletteClass();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzDataFolder::Start("STYLE_GUIDE_WRITE_SEEDS", &WriteSeeds, &Prepare);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzDataFolder::WriteInput(data, size, "input.style");
    FuzzDataFolder::WriteInput(data, size, "input.sgm");
    {
        ObjCache cache;
        auto* prefs = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
        gPrefs = Handle<PropertySet>(cache.Create(String("prefs.prop"), prefs, GetMetaClassDescription<PropertySet>()));
        {
            StyleGuide guide;
            MetaStream s;
            if (s.Open(FuzzDataFolder::Path("input.style"), MetaStream::eMode_Read)) {
                PerformSerialize(&guide, GetMetaClassDescription<StyleGuide>(), s);
                guide.GetDefaultPaletteClass();
                for (ActingPaletteClass& paletteClass : guide.mPaletteClasses) {
                    guide.FindPaletteClass(paletteClass.mName);
                    for (const String& alternate : paletteClass.mAlternateNames)
                        guide.FindPaletteClass(alternate);
                    for (ActingPalette& palette : paletteClass.mPalettes) {
                        EngineSeedRand(uint32_t(size));
                        for (int pick = 0; pick < 4; ++pick)
                            palette.MarkPlayed(palette.PickAnimationIndex());
                    }
                }
            }
        }
        SetMapper("fixture.sgm");
        MapEveryClass("input.style");
        SetMapper("input.sgm");
        MapEveryClass("fixture.style");
        gPrefs = Handle<PropertySet>();
        PropertySet::UpdateAll();
        cache.Shutdown();
        PropertySet::UpdateAll();
    }
    FuzzDataFolder::RestoreWorkingFolder();
    return 0;
}
