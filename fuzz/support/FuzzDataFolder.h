#pragma once
// A temporary game data folder "Pack\\" mounted as the only location, for targets that
// read described objects from files: the input goes in as a file, seeds come out of the
// serialiser. Made once in LLVMFuzzerInitialize and removed at exit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/StartupTypes.h"
#include "core/Console.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaOpIntrinsics.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "platform/PlatformFile.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "resource/ObjCache.h"

class FuzzDataFolder {
public:
    // Creates and mounts the folder (with the given subfolders) and remembers the
    // working folder, which mounting and lookups move.
    static void Mount(std::initializer_list<const char*> subfolders = {})
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vqfuzz_XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        Root() = pattern;
        WorkingFolder() = std::filesystem::current_path();
        std::atexit(Remove);
        std::filesystem::create_directories(Root() / "Pack");
        for (const char* sub : subfolders)
            std::filesystem::create_directories(Root() / "Pack" / sub);
        Pack() = Root().string() + "\\Pack\\";
        FileSystem() = new FileSysBase;
        DirectoryWin32* pack = new DirectoryWin32(String(Pack().c_str()), true);
        FileSystem()->AddRoot(pack, true);
        FileSystem()->SetSpecialDirectory(FileSysBase::kGameDataHome, pack);
    }

    // Mount, and what reading resources needs as after start-up: a console,
    // the value operations, every start-up type described by name, and an
    // object cache kept for the whole run.
    static void MountWithEngine()
    {
        Mount();
        RegisterIntrinsicSerialize();
        PrepareEngineTypes();
        new ObjCache;
    }

    // A console, the conversion and comparison operations, and every start-up type
    // described by name (the `prepare` of Start for targets that read resources).
    static void PrepareEngineTypes()
    {
        ConsoleBase::SetGlobal(new ConsoleBase);
        RegisterIntrinsicConvertFrom();
        RegisterIntrinsicEquivalence();
        DescribeStartupTypes();
    }

    // The start of a target that reads one described object from the input: the folder
    // mounted, the serialisers registered and, when the environment variable
    // `seedsVariable` names a folder, the seeds written there and the process ended.
    // `prepare`, when given, runs before the seeds (a device, class descriptions).
    static void Start(const char* seedsVariable, void (*writeSeeds)(const std::string& folder),
                      void (*prepare)() = nullptr)
    {
        Mount();
        RegisterIntrinsicSerialize();
        if (prepare)
            prepare();
        if (const char* seeds = std::getenv(seedsVariable)) {
            writeSeeds(seeds);
            std::exit(0);
        }
        RestoreWorkingFolder();
    }

    // Reads the fuzzer's input into `object` through the serialiser (the working folder
    // restored afterwards); false when the stream did not open.
    template <class T>
    static bool ReadInput(const uint8_t* data, size_t size, T& object)
    {
        const String input = WriteInput(data, size);
        bool opened = false;
        {
            MetaStream s;
            opened = s.Open(input, MetaStream::eMode_Read);
            if (opened)
                PerformSerialize(&object, GetMetaClassDescription<T>(), s);
        }
        RestoreWorkingFolder();
        return opened;
    }

    // The engine path of a file in the folder.
    static String Path(const std::string& name) { return String((Pack() + name).c_str()); }

    // The fuzzer's input as the file `name` ("input.bin" by default); answers its engine path.
    static String WriteInput(const uint8_t* data, size_t size, const std::string& name = "input.bin")
    {
        PlatformFile file;
        if (!file.Open(Pack() + name, PlatformFile::Access::Write) ||
            file.Write(data, int64_t(size)) != int64_t(size))
            std::abort();
        return Path(name);
    }

    // Writes `object` as the file `name` in the folder through the serialiser.
    template <class T>
    static void WriteObject(const std::string& name, T& object)
    {
        MetaStream s;
        if (!s.Open(Path(name), MetaStream::eMode_Write))
            std::abort();
        PerformSerialize(&object, GetMetaClassDescription<T>(), s);
        if (!s.Close())
            std::abort();
    }

    // Writes `object` as `name` through the serialiser and copies the file into `folder`.
    template <class T>
    static void WriteSeed(const std::string& name, T& object, const std::string& folder)
    {
        WriteObject(name, object);
        std::filesystem::copy_file(Root() / "Pack" / name, std::filesystem::path(folder) / name,
                                   std::filesystem::copy_options::overwrite_existing);
    }

    // WriteSeed, then WritePlainSeed: the seed both as written and unscrambled.
    template <class T>
    static void WriteSeedAndPlain(const std::string& name, T& object, const std::string& folder)
    {
        WriteSeed(name, object, folder);
        WritePlainSeed(name, folder);
    }

    // The seed `name` (already in `folder`) again as "plain_<name>", its section
    // unscrambled, so mutations reach the body instead of the cipher.
    static void WritePlainSeed(const std::string& name, const std::string& folder)
    {
        MetaStream s;
        if (!s.OpenPath(String((std::filesystem::path(folder) / name).string().c_str())))
            std::abort();
        const std::string out = PlainBytes(s);
        PlatformFile file;
        const std::string path = (std::filesystem::path(folder) / ("plain_" + name)).string();
        if (!file.Open(path, PlatformFile::Access::Write) || file.Write(out.data(), int64_t(out.size())) != int64_t(out.size()))
            std::abort();
    }

    // The file open for reading in `s` as a plain file: the plain tag, its version
    // entries and the rest of its bytes, deciphered.
    static std::string PlainBytes(MetaStream& s)
    {
        std::string out;
        PutU32(out, MetaStream::kTagPlain);
        PutU32(out, uint32_t(s.GetVersionInfo().GetSize()));
        for (int i = 0; i < s.GetVersionInfo().GetSize(); ++i) {
            const MetaStream::MetaVersionInfo& info = s.GetVersionInfo()[i];
            PutU32(out, uint32_t(info.mTypeName.size()));
            out.append(info.mTypeName.c_str(), info.mTypeName.size());
            PutU32(out, info.mVersionCrc);
        }
        char byte;
        while (s.GetBytesLeft() > 0 && s.ReadBytes(&byte, 1) == 1)
            out += byte;
        return out;
    }

    // libFuzzer's own files are relative to the working folder.
    static void RestoreWorkingFolder()
    {
        std::error_code ec;
        std::filesystem::current_path(WorkingFolder(), ec);
    }

private:
    static void PutU32(std::string& out, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out += char(v >> (8 * i));
    }
    static std::filesystem::path& Root()
    {
        static std::filesystem::path root;
        return root;
    }
    static std::filesystem::path& WorkingFolder()
    {
        static std::filesystem::path folder;
        return folder;
    }
    static std::string& Pack()
    {
        static std::string pack;
        return pack;
    }
    static FileSysBase*& FileSystem()
    {
        static FileSysBase* fileSystem = nullptr;
        return fileSystem;
    }
    static void Remove()
    {
        std::error_code ec;
        std::filesystem::remove_all(Root(), ec);
    }
};
