#include "dialog/DialogResource.h"

#include <algorithm>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/Console.h"
#include "core/Seams.h"
#include "dialog/DialogElementReader.h"
#include "language/TextMarkup.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "resource/HandleMeta.h"
#include "script/ScriptConversions.h"

namespace {

constexpr const char* kChannel = "Dialog System";
// The least an element body takes: the length word of its first member's block.
constexpr uint32_t kLeastBodyBytes = 4;

// Ids gathered from child lists, sorted once and then merged with a table
// (which iterates in ascending id): no hashing and no node per id.
using IdList = std::vector<int>;

void AddAll(IdList& ids, const DArray<int>& list) { ids.insert(ids.end(), list.begin(), list.end()); }

// A table's present elements in ascending id, searched by binary search over
// contiguous ids, with a mark per element.
struct TableIndex {
    std::vector<int> ids;
    std::vector<DialogBase*> elements;
    std::vector<char> marked;

    template <class T>
    explicit TableIndex(const Map<int, Ptr<T>>& table) {
        ids.reserve(table.size());
        elements.reserve(table.size());
        for (const auto& [id, element] : table)
            if (element) {
                ids.push_back(id);
                elements.push_back(element.Get());
            }
        marked.assign(ids.size(), 0);
    }
    TableIndex() = default;

    // The position of `id`, or -1 when the table holds no element under it.
    int Find(int id) const {
        auto at = std::lower_bound(ids.begin(), ids.end(), id);
        return at != ids.end() && *at == id ? int(at - ids.begin()) : -1;
    }
    // False when the element at `at` was marked already.
    bool Mark(int at) {
        if (marked[size_t(at)]) return false;
        marked[size_t(at)] = 1;
        return true;
    }
};

void EraseAll(DArray<int>& list, int id) {
    int kept = 0;
    for (int i = 0; i < list.GetSize(); ++i)
        if (list[i] != id) list[kept++] = list[i];
    list.mSize = kept;
}

template <class T>
void DeleteTable(Map<int, Ptr<T>>& table) {
    for (auto& [id, element] : table) delete element.Get();
    table.clear();
}

// What the purge says of an element: its name, a line its text, an exchange nothing.
String Describe(DialogBase& element, int kind) {
    switch (kind) {
    case DialogUtils::eElemLine: return static_cast<DialogLine&>(element).mLangResProxy.GetText();
    case DialogUtils::eElemExchange: return String();
    default: return element.GetName();
    }
}

// The ids an element lists, added to the list of their kind; with `listers`,
// the element's UID beside each.
void AddListed(IdList* listed, std::vector<uint32_t>* listers, int kind, const DArray<int>& list, uint32_t uid) {
    AddAll(listed[kind], list);
    if (listers) listers[kind].insert(listers[kind].end(), size_t(list.GetSize()), uid);
}
void AddListed(IdList* listed, const DialogDialog& dialog, std::vector<uint32_t>* listers = nullptr) {
    AddListed(listed, listers, DialogUtils::eElemBranch, dialog.mBranches, dialog.mUID);
}
void AddListed(IdList* listed, const DialogBranch& branch, std::vector<uint32_t>* listers = nullptr) {
    AddListed(listed, listers, DialogUtils::eElemItem, branch.mItems, branch.mUID);
    AddListed(listed, listers, DialogUtils::eElemItem, branch.mEnterItems, branch.mUID);
    AddListed(listed, listers, DialogUtils::eElemItem, branch.mExitItems, branch.mUID);
}
void AddListed(IdList* listed, const DialogItem& item, std::vector<uint32_t>* listers = nullptr) {
    AddListed(listed, listers, DialogUtils::eElemExchange, item.mExchanges, item.mUID);
}
void AddListed(IdList* listed, const DialogExchange& exchange, std::vector<uint32_t>* listers = nullptr) {
    AddListed(listed, listers, DialogUtils::eElemLine, exchange.mLines, exchange.mUID);
}
void AddListed(IdList*, const DialogLine&, std::vector<uint32_t>* = nullptr) {}
void AddListed(IdList*, const DialogText&, std::vector<uint32_t>* = nullptr) {}

template <class T>
constexpr int KindOf() {
    if constexpr (std::is_same_v<T, DialogDialog>) return DialogUtils::eElemDialog;
    else if constexpr (std::is_same_v<T, DialogBranch>) return DialogUtils::eElemBranch;
    else if constexpr (std::is_same_v<T, DialogItem>) return DialogUtils::eElemItem;
    else if constexpr (std::is_same_v<T, DialogExchange>) return DialogUtils::eElemExchange;
    else if constexpr (std::is_same_v<T, DialogLine>) return DialogUtils::eElemLine;
    else return DialogUtils::eElemText;
}

// Who lists each id of one kind, by the lists read before that kind's section
// (parents are stored before their children): (id, lister's UID), by id.
class Listers {
public:
    // False when some id is listed more than once: which lister is its parent
    // is then for the walk from the top to say.
    bool Prepare(const IdList& ids, const std::vector<uint32_t>& uids) {
        mPairs.clear();
        mPairs.reserve(ids.size());
        for (size_t i = 0; i < ids.size(); ++i) mPairs.emplace_back(ids[i], uids[i]);
        if (!std::is_sorted(mPairs.begin(), mPairs.end())) std::sort(mPairs.begin(), mPairs.end());
        for (size_t i = 1; i < mPairs.size(); ++i)
            if (mPairs[i].first == mPairs[i - 1].first) return false;
        return true;
    }
    // The UID of the element that lists `id`, or null. Sections come in
    // ascending id, so the next pair is tried first.
    const uint32_t* Find(int id) {
        if (mNext < mPairs.size() && mPairs[mNext].first == id) return &mPairs[mNext++].second;
        auto at = std::lower_bound(mPairs.begin(), mPairs.end(), id,
                                   [](const std::pair<int, uint32_t>& pair, int key) { return pair.first < key; });
        if (at == mPairs.end() || at->first != id) return nullptr;
        mNext = size_t(at - mPairs.begin()) + 1;
        return &at->second;
    }

private:
    std::vector<std::pair<int, uint32_t>> mPairs;
    size_t mNext = 0;
};

const char* KindName(int kind) {
    static const char* const kNames[] = {"line", "exchange", "item", "branch", "dialog", "text"};
    return kNames[kind];
}

const char* RemovalName(int kind) {
    static const char* const kNames[] = {"RemoveResLine", "RemoveResExchange", "RemoveResItem",
                                         "RemoveResBranch", "RemoveResDialog", "RemoveResText"};
    return kNames[kind];
}

}  // namespace

DialogResource::~DialogResource() { DeleteAllElements(); }

// ---- ids ----


int DialogResource::NextChoreID() {
    miNextChoreID = miNextChoreID == 0x7FFFFFFF ? 1 : miNextChoreID + 1;
    return miNextChoreID;
}

// ---- adding and copying ----

int DialogResource::AddResDialog(DialogDialog** out) {
    const int id = NextDialogID();
    auto* dialog = new DialogDialog(this);
    InsertResDialog(id, dialog);
    if (out) *out = dialog;
    return id;
}

int DialogResource::AddResItem(const String& name, DialogItem** out) {
    const int id = NextItemID();
    auto* item = new DialogItem(this, name);
    InsertResItem(id, item);
    if (out) *out = item;
    return id;
}

int DialogResource::AddResText(const String& name, DialogText** out) {
    const int id = NextTextID();
    auto* text = new DialogText(this, name);
    InsertResText(id, text);
    if (out) *out = text;
    return id;
}

template <class T>
int DialogResource::AddCopy(int32_t& counter, Map<int, Ptr<T>>& table, const T* source, T** out) {
    const int id = NextID(counter, table);
    T* element = new T(this);
    Insert(table, id, element);
    if (source) element->CopyFrom(*source);
    if (out) *out = element;
    return id;
}

int DialogResource::AddResDialogCopy(const DialogDialog* source, DialogDialog** out) {
    return AddCopy(miNextDialogID, mResDialogs, source, out);
}
int DialogResource::AddResBranchCopy(const DialogBranch* source, DialogBranch** out) {
    return AddCopy(miNextBranchID, mResBranches, source, out);
}
int DialogResource::AddResItemCopy(const DialogItem* source, DialogItem** out) {
    return AddCopy(miNextItemID, mResItems, source, out);
}
int DialogResource::AddResExchangeCopy(const DialogExchange* source, DialogExchange** out) {
    return AddCopy(miNextExchangeID, mResExchanges, source, out);
}
int DialogResource::AddResLineCopy(const DialogLine* source, DialogLine** out) {
    return AddCopy(miNextLineID, mResLines, source, out);
}
int DialogResource::AddResTextCopy(const DialogText* source, DialogText** out) {
    return AddCopy(miNextTextID, mResTexts, source, out);
}

// ---- lookup ----



DialogDialog* DialogResource::FindDialog(const String& name) const {
    for (int id : mDialogs)
        if (DialogDialog* dialog = GetResDialog(id); dialog && dialog->mName.IsEqualNoCase(name)) return dialog;
    return nullptr;
}

DialogItem* DialogResource::FindSoloItem(const String& name, bool checkVisibility) const {
    for (int id : mSoloItems) {
        DialogItem* item = GetResItem(id);
        if (item && item->mName.IsEqualNoCase(name) && (!checkVisibility || item->IsVisible())) return item;
    }
    return nullptr;
}

DialogText* DialogResource::FindTextByName(const String& name) const {
    for (int id : mTexts)
        if (DialogText* text = GetResText(id); text && text->mName.IsEqualNoCase(name)) return text;
    return nullptr;
}

DialogBase* DialogResource::FindElementByUID(uint32_t uid) const {
    if (DialogBase* e = FindDialogByUID(uid)) return e;
    if (DialogBase* e = FindBranchByUID(uid)) return e;
    if (DialogBase* e = FindItemByUID(uid)) return e;
    if (DialogBase* e = FindExchangeByUID(uid)) return e;
    if (DialogBase* e = FindLineByUID(uid)) return e;
    return FindTextByUID(uid);
}

// ---- reordering ----

namespace {
bool MoveInList(DArray<int>& list, int id, bool towardFront) {
    if (id == 0) return false;
    for (int i = 0; i < list.GetSize(); ++i) {
        if (list[i] != id) continue;
        const int j = towardFront ? i - 1 : i + 1;
        if (j < 0 || j >= list.GetSize()) return false;
        std::swap(list[i], list[j]);
        return true;
    }
    return false;
}
}  // namespace

bool DialogResource::MoveDialog(const DialogDialog* dialog, bool towardFront) {
    return MoveInList(mDialogs, GetResDialogID(dialog), towardFront);
}
bool DialogResource::MoveSoloItem(const DialogItem* item, bool towardFront) {
    return MoveInList(mSoloItems, GetResItemID(item), towardFront);
}
bool DialogResource::MoveText(const DialogText* text, bool towardFront) {
    return MoveInList(mTexts, GetResTextID(text), towardFront);
}

bool DialogResource::MoveTopLevelElement(uint32_t uid, bool towardFront) {
    if (DialogDialog* dialog = FindDialogByUID(uid)) return MoveDialog(dialog, towardFront);
    if (DialogItem* item = FindItemByUID(uid)) return MoveSoloItem(item, towardFront);
    if (DialogText* text = FindTextByUID(uid)) return MoveText(text, towardFront);
    return false;
}

// ---- removal ----

template <class T>
void DialogResource::Remove(Map<int, Ptr<T>>& table, int id, DArray<int>* list) {
    if (Ptr<T>* found = table.Find(id)) {
        T* element = found->Get();
        table.Remove(id);
        if (element) {
            element->RemoveAllChildren();
            delete element;
        }
    }
    if (list) EraseAll(*list, id);
}

void DialogResource::RemoveResDialog(int id) { Remove(mResDialogs, id, &mDialogs); }
void DialogResource::RemoveResBranch(int id) { Remove(mResBranches, id, nullptr); }
void DialogResource::RemoveResItem(int id) { Remove(mResItems, id, &mSoloItems); }
void DialogResource::RemoveResExchange(int id) { Remove(mResExchanges, id, nullptr); }
void DialogResource::RemoveResLine(int id) { Remove(mResLines, id, nullptr); }
void DialogResource::RemoveResText(int id) { Remove(mResTexts, id, &mTexts); }

void DialogResource::RemoveDialogByName(const String& name) {
    if (DialogDialog* dialog = FindDialog(name)) RemoveResDialog(GetResDialogID(dialog));
}
void DialogResource::RemoveDialogByUID(uint32_t uid) {
    if (DialogDialog* dialog = FindDialogByUID(uid)) RemoveResDialog(GetResDialogID(dialog));
}
void DialogResource::RemoveSoloItemByName(const String& name) {
    if (DialogItem* item = FindSoloItem(name, false)) RemoveResItem(GetResItemID(item));
}
void DialogResource::RemoveItemByUID(uint32_t uid) {
    if (DialogItem* item = FindItemByUID(uid)) RemoveResItem(GetResItemID(item));
}
void DialogResource::RemoveTextByName(const String& name) {
    if (DialogText* text = FindTextByName(name)) RemoveResText(GetResTextID(text));
}

void DialogResource::DeleteAllElements() {
    DeleteTable(mResDialogs);
    DeleteTable(mResBranches);
    DeleteTable(mResItems);
    DeleteTable(mResExchanges);
    DeleteTable(mResLines);
    DeleteTable(mResTexts);
}

namespace {
// Removes, with a report each, the elements of `table` whose ids `listed` lacks,
// in ascending id. The listed ids are gathered once per step and sorted, then
// merged with the table, so the step is linear in the elements and the list
// entries (past the sort).
// True when it removed any.
template <class T, class Removal>
bool PurgeKind(DialogResource& resource, Map<int, Ptr<T>>& table, int kind, IdList& listed, Removal remove) {
    std::sort(listed.begin(), listed.end());
    std::vector<int> orphans;
    auto next = listed.begin();
    for (const auto& [id, element] : table) {
        while (next != listed.end() && *next < id) ++next;
        if (next == listed.end() || *next != id) orphans.push_back(id);
    }
    for (int id : orphans) {
        const Ptr<T>* held = table.Find(id);
        T* element = held ? held->Get() : nullptr;
        if (!element) {
            (resource.*remove)(id);
            continue;
        }
        if (kind == DialogUtils::eElemExchange)
            ConsoleReportf(0, kChannel, "Dialog resource %s: removing an orphaned exchange",
                           resource.GetObjectName().c_str());
        else
            ConsoleReportf(0, kChannel, "Dialog resource %s: removing orphaned %s \"%s\"",
                           resource.GetObjectName().c_str(), KindName(kind), Describe(*element, kind).c_str());
        (resource.*remove)(id);
    }
    return !orphans.empty();
}

// The ids the remaining elements of `table` list, added to `listed`.
template <class T>
void GatherListed(const Map<int, Ptr<T>>& table, IdList* listed) {
    for (const auto& [id, element] : table)
        if (element) AddListed(listed, *element);
}
}  // namespace

void DialogResource::PurgeOrphans() { PurgeOrphans(nullptr); }

bool DialogResource::PurgeOrphans(std::vector<int>* read) {
    // A removal edits the lists of the elements that remain: from then on each
    // step gathers what is listed from the tables.
    bool removed = false;
    IdList gathered[6];
    auto listed = [&](int kind, const auto& parents) -> IdList& {
        if (read && !removed) return read[kind];
        GatherListed(parents, gathered);
        return gathered[kind];
    };

    IdList& dialogs = gathered[DialogUtils::eElemDialog];
    AddAll(dialogs, mDialogs);
    removed |= PurgeKind(*this, mResDialogs, DialogUtils::eElemDialog, dialogs, &DialogResource::RemoveResDialog);

    removed |= PurgeKind(*this, mResBranches, DialogUtils::eElemBranch, listed(DialogUtils::eElemBranch, mResDialogs),
                         &DialogResource::RemoveResBranch);

    IdList& items = listed(DialogUtils::eElemItem, mResBranches);
    AddAll(items, mSoloItems);
    removed |= PurgeKind(*this, mResItems, DialogUtils::eElemItem, items, &DialogResource::RemoveResItem);

    removed |= PurgeKind(*this, mResExchanges, DialogUtils::eElemExchange,
                         listed(DialogUtils::eElemExchange, mResItems), &DialogResource::RemoveResExchange);

    removed |= PurgeKind(*this, mResLines, DialogUtils::eElemLine, listed(DialogUtils::eElemLine, mResExchanges),
                         &DialogResource::RemoveResLine);

    IdList& texts = gathered[DialogUtils::eElemText];
    AddAll(texts, mTexts);
    removed |= PurgeKind(*this, mResTexts, DialogUtils::eElemText, texts, &DialogResource::RemoveResText);
    return removed;
}

void DialogResource::ClearParentUIDs() {
    ForEachElement([](DialogBase* element) { element->mParentUID = 0u; });
}

// ---- unique ids ----

template <class Fn>
void DialogResource::ForEachWithoutOwnUID(std::unordered_set<uint32_t>& held, Fn fn) const {
    ForEachElement([&](DialogBase* element) {
        const uint32_t uid = uint32_t(element->mUID);
        if (uid == 0u || !held.insert(uid).second) fn(element);
    });
}

int DialogResource::CountElementsWithoutOwnUID() const {
    std::unordered_set<uint32_t> held;
    int count = 0;
    ForEachWithoutOwnUID(held, [&](DialogBase*) { ++count; });
    return count;
}

int DialogResource::AssignUIDs() {
    std::unordered_set<uint32_t> held;
    std::vector<DialogBase*> unnamed;
    ForEachWithoutOwnUID(held, [&](DialogBase* element) { unnamed.push_back(element); });
    uint32_t next = 0;
    for (uint32_t uid : held) next = std::max(next, uid);
    for (DialogBase* element : unnamed) {
        // Counting up from the highest held; 0 and held ones only past the top.
        do ++next;
        while (next == 0u || held.count(next));
        element->mUID = next;
    }
    if (!unnamed.empty()) {
        ClearParentUIDs();
        LinkParents();
    }
    return int(unnamed.size());
}

// ---- parent links ----

void DialogResource::LinkParents() {
    // Each element is linked once, from the first parent that lists it; a file
    // whose lists share children would otherwise make the walk multiply.
    TableIndex index[6];
    index[DialogUtils::eElemDialog] = TableIndex(mResDialogs);
    index[DialogUtils::eElemBranch] = TableIndex(mResBranches);
    index[DialogUtils::eElemItem] = TableIndex(mResItems);
    index[DialogUtils::eElemExchange] = TableIndex(mResExchanges);
    index[DialogUtils::eElemLine] = TableIndex(mResLines);
    std::vector<std::pair<int, DialogBase*>> stack;
    std::vector<int> found;
    auto visit = [&](DialogBase& parent, int kind, const DArray<int>& list) {
        TableIndex& children = index[kind];
        // The children are far apart in memory: all of a list's are asked for
        // before the first is written, so their fetches overlap.
        found.clear();
        for (int id : list) {
            const int at = children.Find(id);
            found.push_back(at);
            if (at < 0) continue;
            DialogBase* child = children.elements[size_t(at)];
            __builtin_prefetch(&child->mParentUID, 1);
            if (kind != DialogUtils::eElemLine) __builtin_prefetch(child + 1);
        }
        for (size_t i = 0; i < found.size(); ++i) {
            const int at = found[i];
            const int id = list[int(i)];
            if (at < 0) continue;
            if (!children.Mark(at)) {
                ConsoleReportf(0, kChannel, "Error in %s: resource %s references %s w/ id: %d in multiple places",
                               RemovalName(kind), mObjectName.c_str(), KindName(kind), id);
                continue;
            }
            DialogBase* child = children.elements[size_t(at)];
            child->mParentUID = parent.mUID;
            stack.emplace_back(kind, child);
        }
    };
    auto walk = [&](int kind, DialogBase* top) {
        stack.emplace_back(kind, top);
        while (!stack.empty()) {
            auto [k, element] = stack.back();
            stack.pop_back();
            switch (k) {
            case DialogUtils::eElemDialog:
                visit(*element, DialogUtils::eElemBranch, static_cast<DialogDialog*>(element)->mBranches);
                break;
            case DialogUtils::eElemBranch: {
                auto* branch = static_cast<DialogBranch*>(element);
                visit(*element, DialogUtils::eElemItem, branch->mItems);
                visit(*element, DialogUtils::eElemItem, branch->mEnterItems);
                visit(*element, DialogUtils::eElemItem, branch->mExitItems);
                break;
            }
            case DialogUtils::eElemItem:
                visit(*element, DialogUtils::eElemExchange, static_cast<DialogItem*>(element)->mExchanges);
                break;
            case DialogUtils::eElemExchange:
                visit(*element, DialogUtils::eElemLine, static_cast<DialogExchange*>(element)->mLines);
                break;
            default: break;
            }
        }
    };
    TableIndex& dialogs = index[DialogUtils::eElemDialog];
    for (int id : mDialogs)
        if (const int at = dialogs.Find(id); at >= 0 && dialogs.Mark(at))
            walk(DialogUtils::eElemDialog, dialogs.elements[size_t(at)]);
    // A solo item a branch lists is linked already.
    TableIndex& items = index[DialogUtils::eElemItem];
    for (int id : mSoloItems)
        if (const int at = items.Find(id); at >= 0 && items.Mark(at))
            walk(DialogUtils::eElemItem, items.elements[size_t(at)]);
}

// ---- style guides ----

void DialogResource::ResolveStyleGuides() {
    for (int id : mDialogs)
        if (DialogDialog* dialog = GetResDialog(id)) dialog->PropagateStyleGuides(Map<String, StyleGuideRef>());
    for (int id : mSoloItems)
        if (DialogItem* item = GetResItem(id)) item->PropagateStyleGuides(Map<String, StyleGuideRef>());
}

void DialogResource::RefreshStyleGuides(int first, int second) {
    ResolveStyleGuides();
    for (int id : mDialogs)
        if (DialogDialog* dialog = GetResDialog(id)) dialog->RefreshStyleGuides(first, second, false);
    for (int id : mSoloItems)
        if (DialogItem* item = GetResItem(id)) item->RefreshStyleGuides(first, second, false);
}

// ---- file form ----

template <class T>
void DialogResource::WriteSection(MetaStream& stream, Map<int, Ptr<T>>& table) {
    for (const auto& [id, element] : table) stream.WriteU32(uint32_t(id));
    for (const auto& [id, element] : table)
        PerformSerialize(element.Get(), element->GetMetaClassDescription(), stream);
}

struct DialogResource::ReadState {
    // Each indexed by kind (DialogUtils::DialogElemT).
    // The ids of the elements whose rule is to be named.
    IdList ruled[6];
    // The ids listed of each kind, and beside each the UID of the element listing it.
    IdList listed[6];
    std::vector<uint32_t> listers[6];
    // Whether every element read has the parent link the walk from the top would
    // give it: no id listed twice.
    bool linked = true;
};

template <class T>
bool DialogResource::ReadSection(MetaStream& stream, Map<int, Ptr<T>>& table, int32_t count, const char* kind,
                                 ReadState& state) {
    if (stream.HasFailed() || !stream.CheckCount(uint32_t(count), 4)) return false;
    std::vector<int> ids(static_cast<size_t>(count));
    for (int& id : ids) id = int32_t(stream.ReadU32());
    if (stream.HasFailed() || !stream.CheckCount(uint32_t(count), kLeastBodyBytes)) return false;
    constexpr int kKind = KindOf<T>();
    // Each element takes its parent's UID as it is read, from the one list that
    // names it.
    Listers listers;
    if (!listers.Prepare(state.listed[kKind], state.listers[kKind])) state.linked = false;
    MetaClassDescription* cls = ::GetMetaClassDescription<T>();
    // Decided for the whole section: the common bodies are decoded directly, any
    // other goes through the generic operations into an element made afresh.
    const bool direct = !sGenericElementReads && DialogElementReader::Usable<T>(stream);
    Rule::ReadMemo ruleMemo;
    for (int id : ids) {
        T* element = new T;
        if (!direct || !DialogElementReader::Read(*element, stream, ruleMemo)) {
            if (direct) {
                delete element;
                element = new T;
            }
            PerformSerialize(element, cls, stream);
        }
        if (stream.HasFailed()) {
            delete element;
            return false;
        }
        element->mpResource = this;
        // A second element under one id would replace the first and lose it.
        if (table.Find(id)) {
            ConsoleReportf(0, kChannel, "Dialog resource %s: a second %s under id %d is dropped", mObjectName.c_str(),
                           kind, id);
            delete element;
            continue;
        }
        Insert(table, id, element);
        AddListed(state.listed, *element, state.listers);
        if (const uint32_t* parent = listers.Find(id)) element->mParentUID = *parent;
        // An empty rule without a name keeps its empty name: only the others are
        // named once the resource is whole.
        if (!element->mRule.IsEmpty() || !element->mRule.mName.empty()) state.ruled[kKind].push_back(id);
    }
    return true;
}

void DialogResource::Serialize(MetaStream& stream) {
    MetaClassDescription* cls = ::GetMetaClassDescription<DialogResource>();
    if (stream.IsWriting()) {
        PurgeOrphans();
        mObjectName = stream.GetFileName().GetFileName();
        MetaOp_SerializeDefault(this, cls, nullptr, &stream);
        // Lines are stored without conditions and actions.
        for (auto& [id, line] : mResLines) line->mRule.ResetLogicGroups();
        for (size_t n : {mResDialogs.size(), mResBranches.size(), mResItems.size(), mResExchanges.size(),
                         mResLines.size(), mResTexts.size()})
            stream.WriteU32(uint32_t(n));
        WriteSection(stream, mResDialogs);
        WriteSection(stream, mResBranches);
        WriteSection(stream, mResItems);
        WriteSection(stream, mResExchanges);
        WriteSection(stream, mResLines);
        WriteSection(stream, mResTexts);
        return;
    }

    mObjectName = stream.GetFileName().GetFileName();
    DeleteAllElements();
    mDialogs = DArray<int>();
    mSoloItems = DArray<int>();
    mTexts = DArray<int>();
    MetaOp_SerializeDefault(this, cls, nullptr, &stream);
    int32_t counts[6] = {};
    for (int32_t& count : counts) count = int32_t(stream.ReadU32());
    if (stream.HasFailed()) return;
    for (int32_t count : counts)
        if (count < 0) {
            ConsoleReportf(0, kChannel, "Dialog resource %s: a negative count of elements (%d)", mObjectName.c_str(),
                           int(count));
            stream.SetFailed("a negative count of dialog elements");
            return;
        }
    ReadState state;
    if (!ReadSection(stream, mResDialogs, counts[0], "dialog", state) ||
        !ReadSection(stream, mResBranches, counts[1], "branch", state) ||
        !ReadSection(stream, mResItems, counts[2], "item", state) ||
        !ReadSection(stream, mResExchanges, counts[3], "exchange", state) ||
        !ReadSection(stream, mResLines, counts[4], "line", state) ||
        !ReadSection(stream, mResTexts, counts[5], "text", state)) {
        if (!stream.HasFailed()) stream.SetFailed("a dialog element section");
        ClearParentUIDs();
        return;
    }
    // With an orphan gone or a child listed twice, the links taken during the
    // read are not the walk's: it makes them all again.
    if (PurgeOrphans(state.listed) || !state.linked) {
        ClearParentUIDs();
        LinkParents();
    }
    // A rule that holds something is named after its element, which may take its
    // name from its children, and an empty one loses its name: kind by kind, in
    // ascending id, the survivors of the purge.
    auto name = [](auto& table, std::vector<int>& ids) {
        std::sort(ids.begin(), ids.end());
        for (int id : ids)
            if (const auto* held = table.Find(id)) (*held)->UpdateRuleName();
    };
    name(mResDialogs, state.ruled[DialogUtils::eElemDialog]);
    name(mResBranches, state.ruled[DialogUtils::eElemBranch]);
    name(mResItems, state.ruled[DialogUtils::eElemItem]);
    name(mResExchanges, state.ruled[DialogUtils::eElemExchange]);
    name(mResLines, state.ruled[DialogUtils::eElemLine]);
    name(mResTexts, state.ruled[DialogUtils::eElemText]);
}

MetaOpResult DialogResource::MetaOperation_SetObjectName(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                         void* userData) {
    if (userData) static_cast<DialogResource*>(object)->mObjectName = *static_cast<const String*>(userData);
    return eMetaOpSuccess;
}

MetaClassDescription* DialogResource::RegisterMetaMembers() {
    MetaRegistrar<DialogResource> r;
    ScriptManager::AddHandleKeyType<DialogResource>(); // a dialog key takes a dialog's script table
    r.Resource("dlg", "Dialog File");
    r.Operation<eMetaOpSetObjectName>("\"MetaOp_SetObjectNameID\"", &DialogResource::MetaOperation_SetObjectName);
    r.Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &MetaOp_SerializeThroughMember<DialogResource>);
    r.Member<&DialogResource::miNextDialogID>("miNextDialogID");
    r.Member<&DialogResource::miNextBranchID>("miNextBranchID");
    r.Member<&DialogResource::miNextItemID>("miNextItemID");
    r.Member<&DialogResource::miNextExchangeID>("miNextExchangeID");
    r.Member<&DialogResource::miNextLineID>("miNextLineID");
    r.Member<&DialogResource::miNextTextID>("miNextTextID");
    r.Member<&DialogResource::miNextChoreID>("miNextChoreID");
    r.Member<&DialogResource::mDialogs>("mDialogs");
    r.Member<&DialogResource::mSoloItems>("mSoloItems");
    r.Member<&DialogResource::mTexts>("mTexts");
    r.Member<&DialogResource::mProjectID>("mProjectID");
    r.Member<&DialogResource::mResourcePath>("mResourcePath");
    r.Member<&DialogResource::mResDialogs>("mResDialogs", MemberFlag_NotSerialized);
    r.Member<&DialogResource::mResBranches>("mResBranches", MemberFlag_NotSerialized);
    r.Member<&DialogResource::mResItems>("mResItems", MemberFlag_NotSerialized);
    r.Member<&DialogResource::mResExchanges>("mResExchanges", MemberFlag_NotSerialized);
    r.Member<&DialogResource::mResLines>("mResLines", MemberFlag_NotSerialized);
    r.Member<&DialogResource::mResTexts>("mResTexts", MemberFlag_NotSerialized);
    // The element classes a dialog file holds are known by name before one is read.
    DescribeTypes<DialogBase, DialogDialog, DialogBranch, DialogItem, DialogItem::EnumPlaybackMode, DialogExchange,
                  DialogLine, DialogText>();
    return r.Done();
}

// ---- dialog texts ----

bool DialogResourceText(const HandleBase& handle, const String& name, String& out) {
    if (handle.GetTypeDescription() != ::GetMetaClassDescription<DialogResource>()) return false;
    auto* resource = static_cast<DialogResource*>(handle.GetHandleObjectPointer());
    if (!resource) return false;
    DialogText* text = resource->FindTextByName(name);
    if (!text) return false;
    out = text->GetLangResProxy()->GetText();
    StripMarkup(out);
    return true;
}

void LocalizeDiscMessage(String& title, String& message) {
    PropertySet* prefs = PropertySet::Resolve(Seams::GetPrefs.CallOr(Handle<PropertySet>()));
    Handle<DialogResource> resource;
    if (!prefs || !prefs->GetKeyValue<Handle<DialogResource>>(String("ROM Error Dialog Resource"), resource, true))
        return;
    if (!resource.GetHandleObjectPointer()) return;
    String text;
    if (DialogResourceText(resource, title, text)) title = text;
    if (DialogResourceText(resource, message, text)) message = text;
}
