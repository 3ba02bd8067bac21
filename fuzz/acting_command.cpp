// Acting commands parsed from arbitrary text (up to 4 KB: a word that fails is
// retried with every later word, so the steps grow with the square of the word
// count), with the default actor CLERK and with none. The project has the
// actors Hero and Clerk ("cast.aam"), an agent "Guard Dog", guides for both
// actors and a mapper that replaces Hero's guide. Each parse is then paired
// with a few fixed commands and its values read in every form.
//
// The seeds in corpus/acting_command are the worked commands; run with
// ACTING_COMMAND_WRITE_SEEDS=<folder> to write them again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "chore/ActingCommand.h"
#include "chore/StyleGuide.h"
#include "core/Seams.h"
#include "resource/PropertySet.h"
#include "scene/ActorAgentMapper.h"
#include "scene/Agent.h"
#include "support/FuzzDataFolder.h"

namespace {

constexpr size_t kMaxInput = 4096;

const char* const kWorkedCommands[] = {
    "Hero look at Clerk", "Hero, look at Guard Dog", "very angry", "Clerk very cross", "pause 2.5",
    "pause 3x", "stop", "stop looking", "stop angry", "look", "Hero very happy", "stop acting slightly sad",
};

Handle<PropertySet> gPrefs;
Ptr<Agent> gDog;

Handle<PropertySet> Prefs() { return gPrefs; }

StyleGuide Guide(std::initializer_list<std::pair<const char*, const char*>> classes)
{
    StyleGuide guide;
    guide.mDefPaletteClassIndex = 0;
    for (const auto& [name, alternate] : classes) {
        ActingPaletteClass* paletteClass = guide.mPaletteClasses.AddElement();
        paletteClass->mName = name;
        if (alternate)
            paletteClass->mAlternateNames.Push(String(alternate));
    }
    return guide;
}

// The project every parse runs against, kept for the whole run.
void Prepare()
{
    FuzzDataFolder::MountWithEngine();
    ActorAgentMapper cast;
    cast.mActorAgentMap.SetKeyValue(String("Hero"), String("hero_agent"), true);
    cast.mActorAgentMap.SetKeyValue(String("Clerk"), String("clerk_agent"), true);
    FuzzDataFolder::WriteObject("cast.aam", cast);
    StyleGuide clerk = Guide({{"neutral", nullptr}, {"angry", "cross"}, {"sad", nullptr}});
    FuzzDataFolder::WriteObject("clerk.style", clerk);
    StyleGuide hero = Guide({{"happy", nullptr}});
    FuzzDataFolder::WriteObject("hero.style", hero);
    StyleGuide heroAlt = Guide({{"Happy", "glad"}, {"sad", nullptr}});
    FuzzDataFolder::WriteObject("hero_alt.style", heroAlt);
    StyleGuideMapper mapper;
    mapper.mStyleGuideMap.Insert(Handle<StyleGuide>(String("hero.style")), Handle<StyleGuide>(String("hero_alt.style")));
    FuzzDataFolder::WriteObject("override.sgm", mapper);

    auto* prefs = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
    gPrefs = Handle<PropertySet>(gpObjCache->Create(String("prefs.prop"), prefs, GetMetaClassDescription<PropertySet>()));
    prefs->SetKeyValue(String("Actor to Agent Map"), String("cast.aam"), true);
    prefs->SetKeyValue(String("Style Guide Override Map"), String("override.sgm"), true);
    Seams::GetPrefs.Fill(&Prefs);
    gDog = Agent::Create(String("Guard Dog"), Ptr<Scene>());
}

void WriteSeeds(const std::string& folder)
{
    int i = 0;
    for (const char* command : kWorkedCommands)
        std::ofstream(std::filesystem::path(folder) / ("command_" + std::to_string(i++) + ".txt"), std::ios::binary)
            << command;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Prepare();
    if (const char* seeds = std::getenv("ACTING_COMMAND_WRITE_SEEDS")) {
        WriteSeeds(seeds);
        std::exit(0);
    }
    FuzzDataFolder::RestoreWorkingFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const String text(reinterpret_cast<const char*>(data), size);
    static const ActingCommand fixed[] = {
        ActingCommand(String("stop"), String("CLERK")),
        ActingCommand(String("stop angry"), String("CLERK")),
        ActingCommand(String("Hero very happy"), String("CLERK")),
        ActingCommand(String("pause 1"), String("HERO")),
    };
    for (const char* actor : {"CLERK", ""}) {
        const ActingCommand command(text, String(actor));
        for (const ActingCommand& other : fixed) {
            command.Matches(other);
            other.Matches(command);
            command.ValuesContainedIn(other);
        }
        String value;
        int whole = 0;
        float number = 0;
        for (const char* key : {"natlangmod", "palclass", "looktarget", "pausetime"}) {
            command.GetValue(String(key), value);
            command.GetIntValue(String(key), whole);
            command.GetFloatValue(String(key), number);
        }
    }
    FuzzDataFolder::RestoreWorkingFolder();
    return 0;
}
