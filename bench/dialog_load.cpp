// Reading a dialog resource of 50,000 elements (300 dialogs of 4 branches of
// 10 items, each item one exchange of 2 lines, and 500 texts) from memory
// through MetaStream, its body stored plain, against cereal's binary archive
// of the same graph read into plain structs (the peer): six id-keyed maps of
// records holding the same names, child lists, scripts, flags and language ids.
//
// The peer skips what the engine's read does beyond decoding: the class list
// and its checksums, a length word before every member block, each element
// made through its class description (its property sets bound to the default
// sets in the object cache, its rule bound to the game-logic properties), the
// stored counts checked against the bytes left, the orphan purge, the parent
// links walked down from every dialog and solo item, and every element's rule
// named after the resource. Its property sets and rules are empty maps.
#include <cereal/archives/binary.hpp>
#include <cereal/types/map.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>

#include <cstdlib>
#include <map>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "PlainStream.h"
#include "RatioReporter.h"

#include "app/StartupTypes.h"
#include "core/Console.h"
#include "dialog/DialogResource.h"
#include "meta/MetaOpIntrinsics.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "resource/ObjCache.h"

namespace {

constexpr int kDialogs = 300;
constexpr int kBranchesPerDialog = 4;
constexpr int kItemsPerBranch = 10;
constexpr int kLinesPerExchange = 2;
constexpr int kTexts = 500;
// An item brings itself, one exchange and two lines, so 4 elements; a branch 1 + 10 * 4 = 41; a
// dialog 1 + 4 * 41 = 165. 300 dialogs make 49,500, and the 500 texts bring the total to 50,000.
constexpr int kElements =
    kDialogs * (1 + kBranchesPerDialog * (1 + kItemsPerBranch * (2 + kLinesPerExchange))) + kTexts;
static_assert(kElements == 50000);

// ---- the peer's graph ----

using PeerSet = std::map<std::string, std::string>;

// The part common to all six element records. One serialize function serves both writing and
// reading, and the binary archive stores no member names, so the order of the arguments is the
// format.
struct PeerBase {
    int32_t type = 0;
    uint32_t uid = 0;
    PeerSet visConditions, postActions;
    std::string backgroundChore;
    std::string ruleName;
    int32_t ruleFlags = 0;
    PeerSet ruleConditions, ruleActions;
    bool hasStyleGuides = false;
    std::string dependentVisBranch;
    template <class A> void serialize(A& a) {
        a(type, uid, visConditions, postActions, backgroundChore, ruleName, ruleFlags, ruleConditions, ruleActions,
          hasStyleGuides, dependentVisBranch);
    }
};

struct PeerDialog {
    PeerBase base;
    std::string name;
    // Children are listed by id, not by pointer; the records themselves sit in PeerResource's maps
    // under those ids.
    std::vector<int32_t> branches;
    template <class A> void serialize(A& a) { a(base, name, branches); }
};

// Peer() fills this record by position, as it does the other element records, so the members must
// stay in the order of its braces. Neighbours of one type, such as the two scripts or the two item
// ids, would swap without a compile error.
struct PeerBranch {
    PeerBase base;
    std::string name;
    std::vector<int32_t> items;
    int32_t enterItemID = 0, exitItemID = 0;
    std::vector<int32_t> enterItems, exitItems;
    std::string enterScript, exitScript;
    bool persistBGChore = false;
    template <class A> void serialize(A& a) {
        a(base, name, items, enterItemID, exitItemID, enterItems, exitItems, enterScript, exitScript, persistBGChore);
    }
};

// The largest record, and 12,000 of them are read: 300 dialogs * 4 branches * 10 items.
struct PeerItem {
    PeerBase base;
    std::vector<int32_t> exchanges;
    std::string name;
    int32_t dispText = 0, playbackMode = 0;
    std::string enterScript, exitScript;
    int32_t exitTrigger = 0;
    std::string branchLink;
    bool spoken = false, fallbackModeOn = false;
    int32_t fallbackInput = 0;
    bool resetOnReEntry = false, allowAutoActing = false, cutscene = false;
    template <class A> void serialize(A& a) {
        a(base, exchanges, name, dispText, playbackMode, enterScript, exitScript, exitTrigger, branchLink, spoken,
          fallbackModeOn, fallbackInput, resetOnReEntry, allowAutoActing, cutscene);
    }
};

struct PeerExchange {
    PeerBase base;
    std::vector<int32_t> lines;
    std::string branchLink, enterScript, exitScript;
    int32_t dispText = 0, exitTrigger = 0;
    std::string chore;
    template <class A> void serialize(A& a) { a(base, lines, branchLink, enterScript, exitScript, dispText, exitTrigger, chore); }
};

struct PeerLine {
    PeerBase base;
    int32_t langID = 0;
    template <class A> void serialize(A& a) { a(base, langID); }
};

struct PeerText {
    PeerBase base;
    std::string name;
    int32_t langID = 0;
    template <class A> void serialize(A& a) { a(base, name, langID); }
};

// The root of the peer's graph: the id counters, the top-level id lists and one map for each kind
// of element. Reading it rebuilds all six maps, so the peer pays for node allocation and key order
// too.
struct PeerResource {
    int32_t nextIDs[7] = {};
    std::vector<int32_t> dialogs, soloItems, texts;
    int32_t projectID = 0;
    std::string resourcePath;
    std::map<int32_t, PeerDialog> resDialogs;
    std::map<int32_t, PeerBranch> resBranches;
    std::map<int32_t, PeerItem> resItems;
    std::map<int32_t, PeerExchange> resExchanges;
    std::map<int32_t, PeerLine> resLines;
    std::map<int32_t, PeerText> resTexts;
    template <class A> void serialize(A& a) {
        a(nextIDs, dialogs, soloItems, texts, projectID, resourcePath, resDialogs, resBranches, resItems, resExchanges,
          resLines, resTexts);
    }
};

// Takes the length from the String rather than searching for a terminator.
std::string Str(const String& s) { return std::string(s.c_str(), s.size()); }
std::vector<int32_t> List(const DArray<int>& list) { return std::vector<int32_t>(list.begin(), list.end()); }

// Copies the common members of an engine element. The four property maps are left empty, so each
// costs the archive only its stored count of zero.
PeerBase Base(const DialogBase& e) {
    PeerBase b;
    b.type = e.mDialogElemType;
    b.uid = uint32_t(e.mUID);
    b.backgroundChore = Str(e.mhBackgroundChore.GetObjectName());
    b.ruleName = Str(e.mRule.mName);
    b.ruleFlags = int32_t(uint32_t(e.mRule.mFlags.mFlags));
    b.hasStyleGuides = e.mbHasStyleGuides;
    b.dependentVisBranch = Str(e.mDependentVisBranch);
    return b;
}

// Turns the filled engine resource into the peer's structs, keeping every map key, so the id lists
// copied here still name the right records. It runs during set-up only and is not timed.
PeerResource Peer(const DialogResource& r) {
    PeerResource p;
    // The slots follow the order dialog, branch, item, exchange, line, text, chore.
    p.nextIDs[0] = r.miNextDialogID;
    p.nextIDs[1] = r.miNextBranchID;
    p.nextIDs[2] = r.miNextItemID;
    p.nextIDs[3] = r.miNextExchangeID;
    p.nextIDs[4] = r.miNextLineID;
    p.nextIDs[5] = r.miNextTextID;
    p.nextIDs[6] = r.miNextChoreID;
    p.dialogs = List(r.mDialogs);
    p.soloItems = List(r.mSoloItems);
    p.texts = List(r.mTexts);
    p.projectID = r.mProjectID;
    p.resourcePath = Str(r.mResourcePath);
    for (const auto& [id, d] : r.mResDialogs) p.resDialogs[id] = {Base(*d), Str(d->mName), List(d->mBranches)};
    for (const auto& [id, b] : r.mResBranches)
        p.resBranches[id] = {Base(*b), Str(b->mName), List(b->mItems), b->mEnterItemID, b->mExitItemID,
                             List(b->mEnterItems), List(b->mExitItems), Str(b->mEnterScript), Str(b->mExitScript),
                             b->mPersistBGChore};
    // Values are given by position and must follow PeerItem's members. The three bools at the end
    // and the integers side by side would change places silently if the order were altered.
    for (const auto& [id, i] : r.mResItems)
        p.resItems[id] = {Base(*i),         List(i->mExchanges),  Str(i->mName),
                          i->mDispTextProxy.GetID(), int32_t(i->mPlaybackMode.mVal), Str(i->mEnterScript),
                          Str(i->mExitScript), i->mExitTrigger,   Str(i->mBranchLink),
                          i->mbSpoken,      i->mbFallbackModeOn,  i->mFallbackInput,
                          i->mbResetCurExchangeOnBranchReEntry,   i->mbAllowAutoActing,
                          i->mbCutscene};
    for (const auto& [id, e] : r.mResExchanges)
        p.resExchanges[id] = {Base(*e),          List(e->mLines),           Str(e->mBranchLink),
                              Str(e->mEnterScript), Str(e->mExitScript),   e->mDispTextProxy.GetID(),
                              e->mExitTrigger,   Str(e->mhChore.GetObjectName())};
    for (const auto& [id, l] : r.mResLines) p.resLines[id] = {Base(*l), l->mLangResProxy.GetID()};
    for (const auto& [id, t] : r.mResTexts) p.resTexts[id] = {Base(*t), Str(t->mName), t->mLangResProxy.GetID()};
    return p;
}

// ---- the resource ----

void Fill(DialogResource& r) {
    // Each element gets its own uid, counted up from 0x1000 in creation order. Language ids start
    // at 1 and go to items, lines and texts: 12,000 + 24,000 + 500, so the last one is 36,500.
    uint32_t uid = 0x1000;
    int langID = 1;
    for (int d = 0; d < kDialogs; ++d) {
        DialogDialog* dialog = nullptr;
        // AddResDialog returns the new id for the top-level list and hands back the element
        // through its argument, so both are available from a single call.
        r.mDialogs.Push(r.AddResDialog(&dialog));
        dialog->mName = ("dialog " + std::to_string(d)).c_str();
        dialog->mUID = uid++;
        // Starts at 1 because a new dialog already has one branch: three more make the four that
        // the next loop fetches as 0 to 3. Starting at 0 would add 300 branches and fail the
        // element count in Setup.
        for (int b = 1; b < kBranchesPerDialog; ++b) dialog->AddBranch();
        for (int b = 0; b < kBranchesPerDialog; ++b) {
            DialogBranch* branch = dialog->GetBranch(b);
            branch->mUID = uid++;
            branch->mEnterScript = "OnEnterBranch";
            for (int i = 0; i < kItemsPerBranch; ++i) {
                DialogItem* item = branch->AddItem();
                item->mUID = uid++;
                item->mDispTextProxy.SetID(langID++);
                DialogExchange* exchange = item->AddExchange();
                exchange->mUID = uid++;
                exchange->mEnterScript = "OnExchange";
                for (int l = 0; l < kLinesPerExchange; ++l) {
                    DialogLine* line = exchange->AddLine();
                    line->mUID = uid++;
                    line->mLangResProxy.SetID(langID++);
                }
            }
        }
    }
    for (int t = 0; t < kTexts; ++t) {
        DialogText* text = nullptr;
        r.mTexts.Push(r.AddResText(String(("text " + std::to_string(t)).c_str()), &text));
        text->mUID = uid++;
        text->mLangResProxy.SetID(langID++);
    }
}

// Counts the records in the six maps, not the entries of the child lists, so an element missing
// from its map is noticed. Set-up and every timed read compare the result with kElements.
size_t Elements(const DialogResource& r) {
    return r.mResDialogs.size() + r.mResBranches.size() + r.mResItems.size() + r.mResExchanges.size() +
           r.mResLines.size() + r.mResTexts.size();
}

// Holds the console and the object cache for as long as the benchmarks run, along with the same
// resource in three encoded forms: the engine's plain and scrambled streams and cereal's archive.
struct Setup {
    ConsoleBase console;
    ObjCache cache;
    std::vector<uint8_t> plain;
    std::vector<uint8_t> scrambled;
    std::string cerealBytes;

    Setup() {
        // The console, the intrinsic operations and the class descriptions are put in place before
        // the resource is made, since its elements are created and serialized through those
        // descriptions.
        ConsoleBase::SetGlobal(&console);
        RegisterIntrinsicSerialize();
        RegisterIntrinsicConvertFrom();
        RegisterIntrinsicEquivalence();
        DescribeStartupTypes();
        RegisterDialogElementClasses();
        // Local to the constructor: once the three byte forms are made the graph is freed, and the
        // benchmarks work from the bytes alone.
        DialogResource r;
        Fill(r);
        if (Elements(r) != size_t(kElements)) std::abort();
        // The scrambled bytes come before the plain ones in the argument list. Both are vectors of
        // the same type, so swapping them would compile and exchange the two benchmarks' inputs.
        WriteStreamBytes(r, "bench.dlg", scrambled, plain);

        std::ostringstream cerealOut;
        {
            // The inner scope destroys the archive before the string is taken, because a cereal
            // archive is only certain to have finished its output once it is destroyed.
            cereal::BinaryOutputArchive archive(cerealOut);
            PeerResource peer = Peer(r);
            archive(peer);
        }
        cerealBytes = cerealOut.str();
    }
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

// The timed read for both engine forms; only the bytes differ. Resource and stream are made anew
// in each pass, so freeing 50,000 elements is timed along with reading them, as it is on the
// peer's side.
void ReadDialogs(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    for (auto _ : state) {
        DialogResource r;
        MetaStream in;
        // The bytes outlive the read, as the peer's do: both read them where they lie.
        if (!in.OpenMemoryInPlace(bytes.data(), int(bytes.size()), String("bench.dlg"))) std::abort();
        PerformSerialize(&r, GetMetaClassDescription<DialogResource>(), in);
        // The count is checked as well as the stream's state, so a read that ends early without
        // reporting failure still stops the run.
        if (in.HasFailed() || Elements(r) != size_t(kElements)) std::abort();
        benchmark::DoNotOptimize(r.mResLines.size());
    }
    // The rate is based on this form's own size. The peer does the same with its archive, so where
    // the sizes differ it is the times that compare the two, not the bytes per second.
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}

void BM_ReadPlain(benchmark::State& state) { ReadDialogs(state, TheSetup().plain); }
void BM_ReadScrambled(benchmark::State& state) { ReadDialogs(state, TheSetup().scrambled); }

// A stream buffer over bytes already in memory: no copy on construction.
struct MemoryBuffer : std::streambuf {
    // setg takes non-const pointers, hence the cast; only the get area is set, so nothing writes
    // through them. At its end the base class reports end of file, since there is no refill.
    MemoryBuffer(const char* data, size_t size) {
        char* p = const_cast<char*>(data);
        setg(p, p, p + size);
    }
};

void BM_Cereal(benchmark::State& state) {
    const std::string& bytes = TheSetup().cerealBytes;
    for (auto _ : state) {
        // A buffer, stream and archive are made in each pass so that every read starts at the
        // first byte.
        MemoryBuffer buffer(bytes.data(), bytes.size());
        std::istream in(&buffer);
        cereal::BinaryInputArchive archive(in);
        PeerResource r;
        // cereal throws when the stream runs out early, so a short archive cannot pass as a
        // complete read.
        archive(r);
        const size_t elements = r.resDialogs.size() + r.resBranches.size() + r.resItems.size() +
                                r.resExchanges.size() + r.resLines.size() + r.resTexts.size();
        if (elements != size_t(kElements)) std::abort();
        benchmark::DoNotOptimize(r.resLines.size());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}

} // namespace

BENCHMARK(BM_ReadPlain)->Name("ReadDialogs/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cereal)->Name("ReadDialogs/peer")->Unit(benchmark::kMillisecond);
// The scrambled body against the plain one.
BENCHMARK(BM_ReadScrambled)->Name("ReadScrambledDialogs/engine")->Unit(benchmark::kMillisecond);
// The plain read is registered a second time under the scrambled name, as the other side of that
// pair: the ratio then shows what the scrambling adds.
BENCHMARK(BM_ReadPlain)->Name("ReadScrambledDialogs/peer")->Unit(benchmark::kMillisecond);

RATIO_BENCHMARK_MAIN();
