// Dialog resources (".dlg") read from arbitrary bytes: the six counts can lie,
// ids can repeat or be anything, and the lists can name missing, shared or
// unlisted elements. A read that succeeds must leave a sound resource: every
// element owned by it, held once and listed by a parent that is still there
// (or by its top-level list), and every parent link naming an element. It is
// then saved, and the saved file read again must hold the same ids in every
// table and list; from that second save on, the file is stable byte for byte.
// Each input is also read with every element body taken by the generic
// operations: both reads fail, or both save the same bytes.
//
// The seeds in corpus/dialog_resource are files the engine's writer made (each
// also as "plain_<name>"): an empty resource, one element of each kind, own
// style guides, a legacy branch, orphans (written past the purge, as an older
// writer could leave them) and a tree copied from another resource. Run with
// DIALOG_RESOURCE_WRITE_SEEDS=<folder> to write them again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "dialog/DialogResource.h"
#include "support/FuzzDataFolder.h"

namespace {

constexpr size_t kMaxInput = 1 << 16;
const char* const kName = "input.dlg";

using Bytes = std::vector<uint8_t>;

// ---- seeds ----

// A dialog listed at the top with its START branch, an item and an enter item,
// an exchange and a line, a solo item and a text.
DialogDialog* Tree(DialogResource& r, const char* name) {
    DialogDialog* dialog = nullptr;
    r.mDialogs.Push(r.AddResDialog(&dialog));
    dialog->mName = name;
    dialog->mUID = 0x1001u;
    DialogBranch* start = dialog->GetBranch(0);
    start->mUID = 0x1002u;
    DialogItem* item = start->AddItem();
    item->mUID = 0x1003u;
    start->AddEnterItem()->mUID = 0x1004u;
    DialogExchange* exchange = item->AddExchange();
    exchange->mUID = 0x1005u;
    DialogLine* line = exchange->AddLine();
    line->mUID = 0x1006u;
    line->mLangResProxy.mLangID = 1;
    DialogItem* solo = nullptr;
    r.mSoloItems.Push(r.AddResItem(String("alone"), &solo));
    solo->mUID = 0x1007u;
    DialogText* text = nullptr;
    r.mTexts.Push(r.AddResText(String("title"), &text));
    text->mLangResProxy.mLangID = 2;
    return dialog;
}

StyleGuideRef Guide(const char* name, int paletteClass) {
    StyleGuideRef ref;
    ref.mhStyleGuide = Handle<StyleGuide>(String(name));
    ref.mPaletteClassIndex = paletteClass;
    return ref;
}

// The seed `name` (and its plain copy) in `folder`: the declared members of `r`
// followed by its tables as they stand, what the writer gives minus the purge
// before it.
void WriteUnpurgedSeed(const std::string& name, DialogResource& r, const std::string& folder) {
    Bytes bytes;
    MetaStream s;
    if (!s.OpenMemoryWrite(String(name.c_str()), &bytes)) std::abort();
    MetaOp_SerializeDefault(&r, GetMetaClassDescription<DialogResource>(), nullptr, &s);
    auto section = [&s](auto& table) {
        for (auto& [id, element] : table) s.WriteU32(uint32_t(id));
        for (auto& [id, element] : table) PerformSerialize(element.Get(), element->GetMetaClassDescription(), s);
    };
    for (size_t n : {r.mResDialogs.size(), r.mResBranches.size(), r.mResItems.size(), r.mResExchanges.size(),
                     r.mResLines.size(), r.mResTexts.size()})
        s.WriteU32(uint32_t(n));
    section(r.mResDialogs);
    section(r.mResBranches);
    section(r.mResItems);
    section(r.mResExchanges);
    section(r.mResLines);
    section(r.mResTexts);
    if (!s.Close()) std::abort();
    std::ofstream(std::filesystem::path(folder) / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    FuzzDataFolder::WritePlainSeed(name, folder);
}

void WriteSeeds(const std::string& folder) {
    {
        DialogResource empty;
        FuzzDataFolder::WriteSeedAndPlain("empty.dlg", empty, folder);
    }
    {
        DialogResource every;
        Tree(every, "talk");
        FuzzDataFolder::WriteSeedAndPlain("every_kind.dlg", every, folder);
    }
    {
        DialogResource guides;
        DialogDialog* dialog = Tree(guides, "styled");
        *dialog->MakeStyleGuides().AddElement() = Guide("bob.style", 1);
        DialogItem* item = dialog->GetBranch(0)->GetItemAt(dialog->GetBranch(0)->mItems, 0);
        *item->MakeStyleGuides().AddElement() = Guide("BOB.style", 7);
        *item->GetStyleGuides()->AddElement() = Guide("ann.style", 0);
        FuzzDataFolder::WriteSeedAndPlain("style_guides.dlg", guides, folder);
    }
    {
        // Enter and exit items kept by id, as an older writer did (its purge
        // knew those ids, so the enter item is written too).
        DialogResource legacy;
        DialogBranch* branch = Tree(legacy, "old")->GetBranch(0);
        branch->mEnterItemID = branch->mEnterItems[0];
        branch->mEnterItems = DArray<int>();
        branch->mExitItemID = branch->mItems[0];
        WriteUnpurgedSeed("legacy_branch.dlg", legacy, folder);
    }
    {
        // An unlisted dialog, a branch no dialog lists with its subtree, an
        // unlisted text, and an item listed twice by one branch.
        DialogResource orphans;
        DialogDialog* dialog = Tree(orphans, "kept");
        DialogBranch* start = dialog->GetBranch(0);
        start->mItems.Push(start->mItems[0]);
        orphans.AddResDialog();
        auto* lost = new DialogBranch(&orphans, String("lost"));
        orphans.InsertResBranch(orphans.NextBranchID(), lost);
        lost->AddItem()->AddExchange()->AddLine();
        orphans.AddResText(String("unlisted"));
        WriteUnpurgedSeed("orphans.dlg", orphans, folder);
    }
    {
        DialogResource source;
        Tree(source, "original");
        DialogResource copied;
        Tree(copied, "mine");
        DialogDialog* copy = nullptr;
        copied.mDialogs.Push(copied.AddResDialogCopy(source.GetDialog(0), &copy));
        FuzzDataFolder::WriteSeedAndPlain("copied_tree.dlg", copied, folder);
    }
}

void Prepare() {
    FuzzDataFolder::PrepareEngineTypes();
    new ObjCache;
    RegisterDialogElementClasses();
}

// ---- checks ----

void Check(bool holds) {
    if (!holds) std::abort();
}

using IdSet = std::unordered_set<int>;

void AddAll(IdSet& set, const DArray<int>& list) {
    for (int id : list) set.insert(id);
}

// Every element present, owned by `r` and held once, and listed by `listed`.
template <class T>
void CheckTable(DialogResource& r, const Map<int, Ptr<T>>& table, const IdSet& listed) {
    std::unordered_set<const T*> held;
    for (const auto& [id, element] : table) {
        Check(element.Get() != nullptr);
        Check(element->mpResource == &r);
        Check(held.insert(element.Get()).second);
        Check(listed.count(id) == 1);
        Check(element->mParentUID == 0u || element->GetParent() != nullptr);
    }
}

void CheckSound(DialogResource& r) {
    IdSet listed;
    AddAll(listed, r.mDialogs);
    CheckTable(r, r.mResDialogs, listed);
    listed.clear();
    for (auto& [id, dialog] : r.mResDialogs) AddAll(listed, dialog->mBranches);
    CheckTable(r, r.mResBranches, listed);
    listed.clear();
    for (auto& [id, branch] : r.mResBranches) {
        AddAll(listed, branch->mItems);
        AddAll(listed, branch->mEnterItems);
        AddAll(listed, branch->mExitItems);
    }
    AddAll(listed, r.mSoloItems);
    CheckTable(r, r.mResItems, listed);
    listed.clear();
    for (auto& [id, item] : r.mResItems) AddAll(listed, item->mExchanges);
    CheckTable(r, r.mResExchanges, listed);
    listed.clear();
    for (auto& [id, exchange] : r.mResExchanges) AddAll(listed, exchange->mLines);
    CheckTable(r, r.mResLines, listed);
    listed.clear();
    AddAll(listed, r.mTexts);
    CheckTable(r, r.mResTexts, listed);
}

template <class T>
void CheckSameIds(const Map<int, Ptr<T>>& a, const Map<int, Ptr<T>>& b) {
    Check(a.size() == b.size());
    auto i = a.begin();
    for (auto j = b.begin(); j != b.end(); ++i, ++j) Check(i->first == j->first);
}

void CheckSameList(const DArray<int>& a, const DArray<int>& b) {
    Check(a.GetSize() == b.GetSize());
    for (int i = 0; i < a.GetSize(); ++i) Check(a[i] == b[i]);
}

void CheckSame(const DialogResource& a, const DialogResource& b) {
    CheckSameIds(a.mResDialogs, b.mResDialogs);
    CheckSameIds(a.mResBranches, b.mResBranches);
    CheckSameIds(a.mResItems, b.mResItems);
    CheckSameIds(a.mResExchanges, b.mResExchanges);
    CheckSameIds(a.mResLines, b.mResLines);
    CheckSameIds(a.mResTexts, b.mResTexts);
    CheckSameList(a.mDialogs, b.mDialogs);
    CheckSameList(a.mSoloItems, b.mSoloItems);
    CheckSameList(a.mTexts, b.mTexts);
    for (auto& [id, dialog] : a.mResDialogs) CheckSameList(dialog->mBranches, b.GetResDialog(id)->mBranches);
    for (auto& [id, branch] : a.mResBranches) {
        const DialogBranch* other = b.GetResBranch(id);
        CheckSameList(branch->mItems, other->mItems);
        CheckSameList(branch->mEnterItems, other->mEnterItems);
        CheckSameList(branch->mExitItems, other->mExitItems);
    }
    for (auto& [id, item] : a.mResItems) CheckSameList(item->mExchanges, b.GetResItem(id)->mExchanges);
    for (auto& [id, exchange] : a.mResExchanges) CheckSameList(exchange->mLines, b.GetResExchange(id)->mLines);
}

// ---- reading and writing in memory ----

bool Read(const uint8_t* data, size_t size, DialogResource& r, bool generic = false) {
    DialogResource::SetGenericElementReads(generic);
    MetaStream s;
    const bool open = s.OpenMemory(data, int(size), String(kName));
    if (open) PerformSerialize(&r, GetMetaClassDescription<DialogResource>(), s);
    DialogResource::SetGenericElementReads(false);
    return open && !s.HasFailed();
}

Bytes Write(DialogResource& r) {
    Bytes bytes;
    MetaStream s;
    Check(s.OpenMemoryWrite(String(kName), &bytes));
    PerformSerialize(&r, GetMetaClassDescription<DialogResource>(), s);
    Check(s.Close());
    return bytes;
}

// The writer picks one of three equivalent tags at random; the rest must match.
bool SameBody(const Bytes& a, const Bytes& b) {
    return a.size() == b.size() && a.size() >= 4 && std::equal(a.begin() + 4, a.end(), b.begin() + 4);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzDataFolder::Start("DIALOG_RESOURCE_WRITE_SEEDS", &WriteSeeds, &Prepare);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    {
        DialogResource first, generic;
        const bool read = Read(data, size, first);
        Check(read == Read(data, size, generic, true));
        if (!read) return 0;
        CheckSound(first);
        const Bytes saved = Write(first);
        Check(SameBody(saved, Write(generic)));
        // Saving purges again; a read resource has nothing left to purge.
        CheckSound(first);

        DialogResource second;
        Check(Read(saved.data(), saved.size(), second));
        CheckSound(second);
        CheckSame(first, second);

        const Bytes again = Write(second);
        DialogResource third;
        Check(Read(again.data(), again.size(), third));
        CheckSame(second, third);
        Check(SameBody(Write(third), again));
    }
    PropertySet::UpdateAll();
    return 0;
}
