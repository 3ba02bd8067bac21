// Language databases (".langdb") read from arbitrary files: the record count
// can lie, keys can differ from their records' ids or repeat, and handle
// names can be anything. Each input is read through the object cache and made
// the current database; then line handles resolve in it (present, absent,
// negative), a lookup by file runs over its records, every record's checksum
// is taken, and the database is released and purged while a line handle is
// still loaded from it.
//
// The seeds in corpus/language_database are files the engine's writer made
// (each also as "plain_<name>"): an empty database, three records with
// prefixes, markup, both handles and flags, a key that differs from its
// record's id, and a repeated key (the engine's two-record file with the
// second key made the first's). Run with LANGUAGE_DATABASE_WRITE_SEEDS=<folder>
// to write them again.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "anim/Animation.h"
#include "language/LanguageDatabase.h"
#include "media/VoiceData.h"
#include "support/FuzzDataFolder.h"

namespace {

LanguageResource Line(int id, const char* prefix, const char* text) {
    LanguageResource line;
    line.SetId(id);
    line.SetPrefix(String(prefix));
    line.SetText(String(text));
    return line;
}

void WriteSeeds(const std::string& folder) {
    ObjCache cache;
    {
        LanguageDatabase empty;
        FuzzDataFolder::WriteSeedAndPlain("empty.langdb", empty, folder);

        LanguageDatabase three;
        three.mLanguageResources[3] = Line(3, "Ann", "Hi [smile]{aside}there");
        three.mLanguageResources[3].SetAnimation(Handle<Animation>(String("wave.anm")));
        three.mLanguageResources[3].SetVoiceData(Handle<VoiceData>(String("hi.vox")));
        three.mLanguageResources[7] = Line(7, "Bob", "Line\ntwo");
        three.mLanguageResources[7].SetShared(true);
        three.mLanguageResources[7].SetFlags(Flags{LanguageResource::eHideSubtitles | LanguageResource::eIsVoiced});
        three.mLanguageResources[1042] = Line(1042, "", "");
        three.mLanguageResources[1042].SetNoAnim(true);
        FuzzDataFolder::WriteSeedAndPlain("three.langdb", three, folder);

        LanguageDatabase moved;
        moved.mLanguageResources[5] = Line(6, "Cy", "Not mine");
        FuzzDataFolder::WriteSeedAndPlain("moved_key.langdb", moved, folder);

        // Two records of the same length; the second's key is then made the first's.
        LanguageDatabase two;
        two.mLanguageResources[1] = Line(1, "Di", "first");
        two.mLanguageResources[2] = Line(2, "Di", "again");
        FuzzDataFolder::WriteSeedAndPlain("repeated_key.langdb", two, folder);
        const std::filesystem::path plain = std::filesystem::path(folder) / "plain_repeated_key.langdb";
        std::string bytes;
        {
            std::ifstream in(plain, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        const std::string second = std::string("\x02\x00\x00\x00\x02\x00\x00\x00", 8);  // key 2, then mId 2
        const size_t at = bytes.rfind(second);
        if (at == std::string::npos) std::abort();
        bytes[at] = '\x01';
        std::ofstream(plain, std::ios::binary | std::ios::trunc) << bytes;
    }
    cache.Shutdown();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzDataFolder::Start("LANGUAGE_DATABASE_WRITE_SEEDS", &WriteSeeds, &FuzzDataFolder::PrepareEngineTypes);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzDataFolder::WriteInput(data, size, "input.langdb");
    {
        ObjCache cache;
        {
            SetLanguageDatabase(String("input.langdb"));
            Handle<LanguageResource> kept(String("1042.langres"));
            if (auto* database = static_cast<LanguageDatabase*>(LanguageDatabase::GetCurrent().GetHandleObjectPointer())) {
                for (const char* name : {"3.langres", "-7.langres", "99999.langres", "x.langres"}) {
                    const Handle<LanguageResource> line{String(name)};
                    if (LanguageResource* record = static_cast<LanguageResource*>(line.GetHandleObjectPointer()))
                        record->ComputeChecksum();
                }
                for (const char* file : {"", "7", "hi.vox", "wave.anm"}) database->FindResourceByFile(String(file));
                for (auto& [key, record] : database->mLanguageResources) record.ComputeChecksum();
            }
            kept.GetHandleObjectPointer();
            SetLanguageDatabase(String());
            cache.Purge(String("input.langdb"));
            kept.GetHandleObjectPointer();
        }
        cache.Shutdown();
    }
    FuzzDataFolder::RestoreWorkingFolder();
    return 0;
}
