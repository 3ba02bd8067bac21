// "imap" files read from arbitrary bytes, then used as a running game uses a
// mapper: activated, handed events matching its mappings, edited and copied.
//
// The seeds in corpus/input_mapper are files the writer made; run with
// IMAP_WRITE_SEEDS=<folder> to write them again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/InputMapper.h"
#include "support/FuzzDataFolder.h"

namespace {

void WriteSeed(const std::string& name, InputMapper& mapper, const std::string& folder)
{
    FuzzDataFolder::WriteSeed(name, mapper, folder);
    FuzzDataFolder::WritePlainSeed(name, folder);
}

void WriteSeeds(const std::string& folder)
{
    InputMapper empty;
    empty.mName = "empty.imap";
    WriteSeed("empty.imap", empty, folder);
    InputMapper keys;
    keys.mName = "keys.imap";
    keys.AddMapping(65, 0, String("OnKeyA"));
    keys.AddMapping(65, 1, String());
    keys.AddMapping(eInputCode_MouseLeftButton, 0, String("OnClick_<AGENT>"));
    keys.AddMapping(eInputCode_MouseRollover, 1, String("OnLeave(agent)"));
    keys.AddMapping(-7, 123456, String("Odd"));
    WriteSeed("keys.imap", keys, folder);
}

void Ignore(const InputMapper::RawEvent&) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzDataFolder::Start("IMAP_WRITE_SEEDS", &WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InputMapper mapper;
    if (!FuzzDataFolder::ReadInput(data, size, mapper))
        return 0;
    InputMapper::SetInputEnabled(true);
    mapper.SetActive(true);
    mapper.AddMappingCallback(0, InputMapper::Callback(&Ignore));
    InputMapper::UpdateAll();
    for (int i = 0; i < mapper.GetMappingCount() && i < 64; ++i) {
        const InputMapper::EventMapping& mapping = *mapper.GetMapping(i);
        InputMapper::QueueRawEvent(mapping.mInputCode, mapping.mEvent, 0.5f, 0.5f, nullptr);
        GetInputCodeName(mapping.mInputCode);
    }
    InputMapper::UpdateAll();
    MetaClassDescription* description = GetMetaClassDescription<InputMapper>();
    if (void* copy = description->New()) {
        description->Destroy(copy);
        description->CopyConstruct(copy, &mapper);
        description->Delete(copy);
    }
    // A file may hold up to a million mappings: edits near the end, and one
    // removal from the middle, keep each input's work linear.
    mapper.RemoveMapping(mapper.GetMappingCount() / 2);
    for (int n = 0; n < 32 && mapper.GetMappingCount() > 0; ++n) {
        const int i = mapper.GetMappingCount() - 1 - n % 3;
        const InputMapper::EventMapping* mapping = mapper.GetMapping(i);
        mapper.SetMappingScriptFunction(i, mapping ? mapping->mScriptFunction + "(x)" : String("y"));
        mapper.RemoveMapping(i);
    }
    InputMapper::DeactivateAll();
    InputMapper::SetInputEnabled(false);
    return 0;
}
