// Reading a large serialised resource (50,000 small objects) through MetaStream and
// the default serialiser. The plain read ("NIBM", from the file) against cereal's
// binary archive of an equivalent object graph read from memory (the peer) and from a
// file, against a hand-written direct reader of the engine's own bytes in memory (the
// format's limit) and against memcpy of the same number of bytes. The scrambled read
// against the plain one.
#include <cereal/archives/binary.hpp>
#include <cereal/types/string.hpp>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "RatioReporter.h"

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

// The same object graph for cereal.
struct CerealPoint {
    float x = 0, y = 0;
    template <class A> void serialize(A& archive) { archive(x, y); }
};

struct CerealItem {
    int32_t id = 0;
    std::string name;
    bool visible = false;
    CerealPoint where;
    double weight = 0;
    template <class A> void serialize(A& archive) { archive(id, name, visible, where, weight); }
};

} // namespace

// The unnamed namespace is closed for these two lines because an explicit specialisation must
// stand in a namespace that encloses the primary template, and ahead of any use that would
// instantiate it.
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

// BM_Direct decodes these five fields by hand in this order, and CerealItem carries the same five.
// A member added, dropped or moved here must be changed in both, or the readers no longer do equal
// work.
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

// Each full read checks that the last id seen is kItems - 1, here 49999, so a read that stops
// early aborts instead of giving a fast time.
constexpr int kItems = 50000;

// A mounted folder holding the resource written scrambled and the same stored plain.
struct Fixture {
    std::filesystem::path root;
    std::string pack;
    std::string plainBytes;  // the plain file, in memory
    std::string cerealBytes; // the cereal archive, in memory
    std::string cerealPath;  // and on disk
    FileSysBase fileSys;
    DirectoryWin32* location = nullptr;
    int64_t fileBytes = 0;

    // Writes the scrambled file first, then builds the plain one from it by reading it back, so
    // both hold the same objects. The folder has to be mounted and the intrinsic serialisers
    // registered before the first MetaStream is used.
    Fixture()
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and the
        // string holds the real folder name afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "vqbench_XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        std::filesystem::create_directories(root / "Pack");
        // The backslash form is for the engine's own file classes. The std::filesystem calls use
        // root / "Pack" instead, since a backslash is no separator there on POSIX.
        pack = root.string() + "\\Pack\\";
        location = new DirectoryWin32(String(pack.c_str()), true);
        fileSys.AddRoot(location, true);
        RegisterIntrinsicSerialize();

        MetaStream out;
        if (!out.Open(String((pack + "items.bin").c_str()), MetaStream::eMode_Write))
            std::abort();
        for (int i = 0; i < kItems; ++i) {
            BenchItem item;
            // Item 3, for example, is named "item number 3", is visible, lies at (3, -3) and
            // weighs 1.5. The cereal loop below repeats these formulas, so keep the two in step.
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
        // Taken after Close, when the stream has finished with the file.
        fileBytes = int64_t(std::filesystem::file_size(root / "Pack" / "items.bin"));

        // The same class list and body behind the plain tag.
        MetaStream in;
        if (!in.Open(String((pack + "items.bin").c_str()), MetaStream::eMode_Read))
            std::abort();
        std::string plain = "NIBM";
        auto u32 = [&](uint32_t v) {
            // Lowest byte first: 0x01020304 is appended as 04 03 02 01. DirectReader copies
            // integers in host order, so it matches this on a little-endian machine.
            for (int b = 0; b < 4; ++b)
                plain += char(v >> (8 * b));
        };
        // The header after the tag is a count, then for each class the length of its name, the
        // name without a terminator, and its version CRC. BM_Direct skips it by the same layout.
        u32(uint32_t(in.GetVersionInfo().GetSize()));
        for (const MetaStream::MetaVersionInfo& v : in.GetVersionInfo()) {
            u32(uint32_t(v.mTypeName.size()));
            plain.append(v.mTypeName.c_str(), v.mTypeName.size());
            u32(v.mVersionCrc);
        }
        // Once Open has taken in the class list, the bytes left are the body. An item takes 33
        // bytes plus its name, at most 50 for "item number 49999", so the body stays near 2.5 MB
        // and fits the int length.
        std::string body(size_t(in.GetBytesLeft()), '\0');
        in.ReadBytes(body.data(), int(body.size()));
        plain += body;
        PlatformFile file;
        if (!file.Open(pack + "plain.bin", PlatformFile::Access::Write) ||
            file.Write(plain.data(), int64_t(plain.size())) != int64_t(plain.size()))
            std::abort();
        plainBytes = std::move(plain);

        std::ostringstream cerealOut;
        {
            // cereal expects an output archive to be destroyed before its stream's contents are
            // relied on, hence the inner scope that ends before str() is called.
            cereal::BinaryOutputArchive archive(cerealOut);
            for (int i = 0; i < kItems; ++i) {
                CerealItem item{i, "item number " + std::to_string(i), (i & 1) != 0, {float(i), -float(i)},
                                i * 0.5};
                archive(item);
            }
        }
        cerealBytes = cerealOut.str();
        cerealPath = (root / "Pack" / "items.cereal").string();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before any benchmark opens it.
        std::ofstream(cerealPath, std::ios::binary) << cerealBytes;
    }

    ~Fixture()
    {
        // The root is taken out before it is deleted, because fileSys is destroyed only after this
        // body and would otherwise still hold the pointer.
        fileSys.RemoveRoot(location);
        delete location;
        std::error_code ec;
        // The error_code overload reports a failed removal without throwing, which a destructor
        // must not do.
        std::filesystem::remove_all(root, ec);
    }
};

// Built on the first call and shared by the benchmarks, which call this ahead of their timed loops
// so that the setup is not measured.
Fixture& Get()
{
    static Fixture fixture;
    return fixture;
}

// Opening the stream and reading its class list are part of the timing. One item is reused for all
// 50,000 reads, as in CerealRead and BM_Direct.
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
    // Both resources are counted at the size of the scrambled file, so their byte rates share one
    // base.
    state.SetBytesProcessed(state.iterations() * f.fileBytes);
}

// A stream buffer over bytes already in memory: no copy on construction.
struct MemoryBuffer : std::streambuf {
    MemoryBuffer(const char* data, size_t size)
    {
        // setg takes non-const pointers, but this buffer is only read from. It does not own the
        // bytes, which must outlive it; at their end the default underflow reports end of file.
        char* p = const_cast<char*>(data);
        setg(p, p, p + size);
    }
};

// Needs no check of the stream state, because cereal's binary archive throws when it gets fewer
// bytes than it asked for.
template <class Stream> void CerealRead(benchmark::State& state, Stream& in)
{
    cereal::BinaryInputArchive archive(in);
    CerealItem item;
    for (int i = 0; i < kItems; ++i)
        archive(item);
    if (item.id != kItems - 1)
        std::abort();
    benchmark::DoNotOptimize(item.weight);
    (void)state;
}

void BM_CerealMemory(benchmark::State& state)
{
    Fixture& f = Get();
    for (auto _ : state) {
        MemoryBuffer buffer(f.cerealBytes.data(), f.cerealBytes.size());
        std::istream in(&buffer);
        CerealRead(state, in);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(f.cerealBytes.size()));
}

void BM_CerealFile(benchmark::State& state)
{
    Fixture& f = Get();
    for (auto _ : state) {
        std::ifstream in(f.cerealPath, std::ios::binary);
        CerealRead(state, in);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(f.cerealBytes.size()));
}

// The engine's plain bytes read by hand from memory: what no general reader of this
// format can beat. Knows the layout of BenchItem: id, the name in a length block,
// visible, the point in a length block, weight.
struct DirectReader {
    const uint8_t* at;
    const uint8_t* end;
    // Cleared by the first short read and never set again, so one test after many reads is enough.
    bool ok = true;
    // Copies with memcpy because names of varying length leave the later numbers unaligned. When
    // too few bytes remain it returns zero and does not advance.
    template <class T> T Get()
    {
        T v{};
        if (end - at < ptrdiff_t(sizeof(T))) {
            ok = false;
            return v;
        }
        std::memcpy(&v, at, sizeof(T));
        at += sizeof(T);
        return v;
    }
    // If the length itself cannot be read, n is zero and s becomes empty, with ok already false.
    void GetString(String& s)
    {
        uint32_t n = Get<uint32_t>();
        if (uint32_t(end - at) < n) {
            ok = false;
            return;
        }
        s.assign(reinterpret_cast<const char*>(at), n);
        at += n;
    }
};

void BM_Direct(benchmark::State& state)
{
    Fixture& f = Get();
    for (auto _ : state) {
        DirectReader r{reinterpret_cast<const uint8_t*>(f.plainBytes.data()),
                       reinterpret_cast<const uint8_t*>(f.plainBytes.data() + f.plainBytes.size())};
        r.Get<uint32_t>();
        String typeName;
        // Testing r.ok ends the loop on truncated input, where a large count would otherwise keep
        // it spinning.
        for (uint32_t n = r.Get<uint32_t>(); n > 0 && r.ok; --n) {
            r.GetString(typeName);
            r.Get<uint32_t>();
        }
        BenchItem item;
        for (int i = 0; i < kItems && r.ok; ++i) {
            item.mId = r.Get<int32_t>();
            // The name sits in a length block, so two lengths come before its text: this one for
            // the block, skipped, and the string's own, read by GetString.
            r.Get<uint32_t>();
            r.GetString(item.mName);
            // A bool is stored as a character, so true is the digit '1' and not the value 1.
            item.mbVisible = r.Get<uint8_t>() == '1';
            r.Get<uint32_t>();
            item.mWhere.mX = r.Get<float>();
            item.mWhere.mY = r.Get<float>();
            item.mWeight = r.Get<double>();
        }
        if (!r.ok || item.mId != kItems - 1)
            std::abort();
        benchmark::DoNotOptimize(item.mWeight);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(f.plainBytes.size()));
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
    // Both vectors are filled here, so their pages are already touched when timing starts.
    std::vector<char> from(bytes, 'x'), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        // Makes the compiler treat the copied bytes as observed, so it cannot drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes));
}

} // namespace

BENCHMARK(BM_ReadPlain)->Name("ReadPlain/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CerealMemory)->Name("ReadPlain/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CerealFile)->Name("ReadPlain/peer_cereal_file")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Direct)->Name("ReadPlain/peer_direct")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Name("ReadPlain/peer_memcpy")->Unit(benchmark::kMillisecond);
// The scrambled read against the plain read of the same objects.
BENCHMARK(BM_ReadScrambled)->Name("ReadScrambled/engine")->Unit(benchmark::kMillisecond);
// BM_ReadPlain is registered a second time under this name, so here the plain read is the peer.
BENCHMARK(BM_ReadPlain)->Name("ReadScrambled/peer")->Unit(benchmark::kMillisecond);

RATIO_BENCHMARK_MAIN();
