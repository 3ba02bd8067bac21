// Reading a large serialised resource through MetaStream and the default serialiser,
// plain ("NIBM") and scrambled, against memcpy of the same number of bytes: the bound
// no reader can beat.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "platform/PlatformFile.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"

namespace {

struct BenchPoint {
    float mX = 0;
    float mY = 0;
    static MetaClassDescription* RegisterMetaMembers();
};

struct BenchItem {
    int mId = 0;
    String mName;
    bool mbVisible = false;
    BenchPoint mWhere;
    double mWeight = 0;
    static MetaClassDescription* RegisterMetaMembers();
};

} // namespace

template <> struct MetaTypeName<BenchPoint> : MetaNamed<"class BenchPoint"> {};
template <> struct MetaTypeName<BenchItem> : MetaNamed<"class BenchItem"> {};

namespace {

MetaClassDescription* BenchPoint::RegisterMetaMembers()
{
    MetaRegistrar<BenchPoint> r;
    r.Member<&BenchPoint::mX>("mX");
    r.Member<&BenchPoint::mY>("mY");
    return r.Done();
}

MetaClassDescription* BenchItem::RegisterMetaMembers()
{
    MetaRegistrar<BenchItem> r;
    r.Member<&BenchItem::mId>("mId");
    r.Member<&BenchItem::mName>("mName");
    r.Member<&BenchItem::mbVisible>("mbVisible");
    r.Member<&BenchItem::mWhere>("mWhere");
    r.Member<&BenchItem::mWeight>("mWeight");
    return r.Done();
}

constexpr int kItems = 50000;

// A mounted folder holding the resource written scrambled and the same stored plain.
struct Fixture {
    std::filesystem::path root;
    std::string pack;
    FileSysBase fileSys;
    DirectoryWin32* location = nullptr;
    int64_t fileBytes = 0;

    Fixture()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vqbench_XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        std::filesystem::create_directories(root / "Pack");
        pack = root.string() + "\\Pack\\";
        location = new DirectoryWin32(String(pack.c_str()), true);
        fileSys.AddRoot(location, true);
        RegisterIntrinsicSerialize();

        MetaStream out;
        if (!out.Open(String((pack + "items.bin").c_str()), MetaStream::eMode_Write))
            std::abort();
        for (int i = 0; i < kItems; ++i) {
            BenchItem item;
            item.mId = i;
            item.mName = ("item number " + std::to_string(i)).c_str();
            item.mbVisible = (i & 1) != 0;
            item.mWhere.mX = float(i);
            item.mWhere.mY = -float(i);
            item.mWeight = i * 0.5;
            PerformSerialize(&item, GetMetaClassDescription<BenchItem>(), out);
        }
        if (!out.Close())
            std::abort();
        fileBytes = int64_t(std::filesystem::file_size(root / "Pack" / "items.bin"));

        // The same class list and body behind the plain tag.
        MetaStream in;
        if (!in.Open(String((pack + "items.bin").c_str()), MetaStream::eMode_Read))
            std::abort();
        std::string plain = "NIBM";
        auto u32 = [&](uint32_t v) {
            for (int b = 0; b < 4; ++b)
                plain += char(v >> (8 * b));
        };
        u32(uint32_t(in.GetVersionInfo().GetSize()));
        for (const MetaStream::MetaVersionInfo& v : in.GetVersionInfo()) {
            u32(uint32_t(v.mTypeName.size()));
            plain.append(v.mTypeName.c_str(), v.mTypeName.size());
            u32(v.mVersionCrc);
        }
        std::string body(size_t(in.GetBytesLeft()), '\0');
        in.ReadBytes(body.data(), int(body.size()));
        plain += body;
        PlatformFile file;
        if (!file.Open(pack + "plain.bin", PlatformFile::Access::Write) ||
            file.Write(plain.data(), int64_t(plain.size())) != int64_t(plain.size()))
            std::abort();
    }

    ~Fixture()
    {
        fileSys.RemoveRoot(location);
        delete location;
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

Fixture& Get()
{
    static Fixture fixture;
    return fixture;
}

void ReadResource(benchmark::State& state, const char* name)
{
    Fixture& f = Get();
    String path((f.pack + name).c_str());
    MetaClassDescription* description = GetMetaClassDescription<BenchItem>();
    for (auto _ : state) {
        MetaStream in;
        if (!in.Open(path, MetaStream::eMode_Read))
            std::abort();
        BenchItem item;
        for (int i = 0; i < kItems; ++i)
            PerformSerialize(&item, description, in);
        if (in.HasFailed() || item.mId != kItems - 1)
            std::abort();
        benchmark::DoNotOptimize(item.mWeight);
    }
    state.SetBytesProcessed(state.iterations() * f.fileBytes);
}

void BM_ReadScrambled(benchmark::State& state)
{
    ReadResource(state, "items.bin");
}

void BM_ReadPlain(benchmark::State& state)
{
    ReadResource(state, "plain.bin");
}

// The physical bound: the same bytes copied once, already in memory.
void BM_Memcpy(benchmark::State& state)
{
    size_t bytes = size_t(Get().fileBytes);
    std::vector<char> from(bytes, 'x'), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes));
}

BENCHMARK(BM_ReadScrambled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

} // namespace
