// "aam" files read from arbitrary bytes, then asked every kind of question a
// dialog asks of the project's mapper.
//
// The seeds in corpus/actor_agent_mapper are files the writer made; run with
// AAM_WRITE_SEEDS=<folder> to write them again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "scene/ActorAgentMapper.h"
#include "support/FuzzDataFolder.h"

namespace {

// Stores one mapper as two seeds through the shared helpers. The second call gets only the name,
// so it has to follow the one that is given the mapper.
void WriteSeed(const std::string& name, ActorAgentMapper& mapper, const std::string& folder)
{
    FuzzDataFolder::WriteSeed(name, mapper, folder);
    FuzzDataFolder::WritePlainSeed(name, folder);
}

void WriteSeeds(const std::string& folder)
{
    ActorAgentMapper empty;
    WriteSeed("empty.aam", empty, folder);
    ActorAgentMapper cast;
    cast.mActorAgentMap.SetKeyValue(String("Alice"), String("alice_agent"), true);
    cast.mActorAgentMap.SetKeyValue(String("Bob"), String("bob_agent"), true);
    // The one value that is an int, not a string, so asking for "Count" meets an entry that holds
    // no agent name.
    cast.mActorAgentMap.SetKeyValue(String("Count"), 2, true);
    cast.mActionActors.insert(String("Narrator"));
    WriteSeed("cast.aam", cast, folder);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzDataFolder::MountWithEngine();
    // With the variable set, the process ends after writing and no input is run.
    if (const char* seeds = std::getenv("AAM_WRITE_SEEDS")) {
        WriteSeeds(seeds);
        std::exit(0);
    }
    FuzzDataFolder::RestoreWorkingFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    String input = FuzzDataFolder::WriteInput(data, size);
    {
        // This scope destroys the mapper and the stream before UpdateAll runs.
        ActorAgentMapper mapper;
        MetaStream s;
        if (s.Open(input, MetaStream::eMode_Read)) {
            PerformSerialize(&mapper, GetMetaClassDescription<ActorAgentMapper>(), s);
            // Asked even when the read failed partway. Each name goes to all four queries, so
            // "alice_agent" is also tried as an actor.
            for (const char* name : {"Alice", "alice_agent", "Narrator", "", "Count"}) {
                mapper.ActorToAgent(String(name));
                mapper.AgentToActor(String(name));
                mapper.HasActor(String(name));
                mapper.IsActionActor(String(name));
            }
        }
        // Runs also when the open failed.
        mapper.mActorAgentMap.ClearParents();
    }
    PropertySet::UpdateAll();
    FuzzDataFolder::RestoreWorkingFolder();
    return 0;
}
