// The dialog resource's tool operations: free names and pastes, the language
// ids its elements use, the numbered line export, the project copy and the
// project-wide reports.
#include "core/Console.h"
#include "dialog/DialogProjectRoots.h"
#include "dialog/DialogResource.h"
#include "dialog/DialogToolPrefs.h"
#include "language/LanguageDatabase.h"
#include "language/LanguageResourceProxy.h"
#include "language/SQLTextDatabase.h"
#include "resource/FileSysBase.h"

namespace {
// The row number of the line export, shared by every resource.
int gExportRowNumber = 10;

LanguageDatabase* CurrentDatabase() { return LanguageDatabase::LoadCurrent(); }

// Each push is seen by the scan for the next id, so repeats inside `found` collapse too: {5} with
// {7, 5, 7} found becomes {5, 7}. First-seen order is kept. The scan is linear, so the cost grows
// with the square of the distinct ids.
void AppendNew(DCArray<int>& ids, const DArray<int>& found) {
    for (int id : found) {
        bool held = false;
        for (int i = 0; i < ids.GetSize() && !held; ++i) held = ids[i] == id;
        if (!held) ids.Push(id);
    }
}

// The proxies inside `element`, through its class's typed collection.
template <class Fn>
void ForEachProxy(DialogBase* element, Fn fn) {
    // The element's own class description and object address drive the walk, so the proxies that a
    // derived class declares are reached through a DialogBase pointer. The pointers found lead
    // into the element and hold only as long as it does. `fn` runs after the walk has ended, so it
    // may change the proxies.
    MetaCollectTypedInfo info;
    info.mpWanted = GetMetaClassDescription<LanguageResourceProxy>();
    PerformMetaOperation(element->GetObject(), element->GetClassDescription(), nullptr, eMetaOpCollectTyped,
                         &MetaOp_CollectTypedDefault, &info);
    for (void* proxy : info.mFound) fn(*static_cast<LanguageResourceProxy*>(proxy));
}

// Each mounted ".dlg" file, in name order, that loads.
template <class Fn>
void ForEachProjectDialog(Fn fn) {
    // Without a file system nothing is visited, and the reports built on this come back unchanged.
    FileSysBase* files = FileSysBase::Get();
    if (!files) return;
    Set<String> names;
    files->ListFiles(names, String("*.*"));
    for (const String& name : names) {
        // The listing takes all names, so the extension test here is what selects dialog files; it
        // ignores case, and "A.DLG" counts as well.
        if (!name.GetExtension().IsEqualNoCase(String("dlg"))) continue;
        Handle<DialogResource> handle;
        handle.SetFromName(name.GetFileName(), GetMetaClassDescription<DialogResource>());
        if (DialogResource* resource = static_cast<DialogResource*>(handle.GetHandleObjectPointer()))
            fn(name, *resource);
    }
}
}  // namespace

// ---- free names and pastes ----

DialogDialog* DialogResource::CreateDialog() {
    // Only dialogs in mDialogs can block a name; one that sits in the table without being listed
    // does not. The test ignores case and passes over ids that have no element.
    const String name = DialogBase::UniqueName("dialog ", [&](const String& n) {
        for (int id : mDialogs)
            if (DialogDialog* d = GetResDialog(id); d && d->mName.IsEqualNoCase(n)) return true;
        return false;
    });
    DialogDialog* dialog = nullptr;
    // AddResDialog only fills the table. Without the push onto mDialogs nothing would list the
    // dialog, and the purge before the next write would remove it.
    mDialogs.Push(AddResDialog(&dialog));
    dialog->mName = name;
    return dialog;
}

DialogItem* DialogResource::CreateSoloItem() {
    // The name is settled before the item exists, so the search sees just the items already
    // listed, and AddResItem can take the finished name.
    const String name = DialogBase::UniqueName("item ", [&](const String& n) {
        for (int id : mSoloItems)
            if (DialogItem* i = GetResItem(id); i && i->mName.IsEqualNoCase(n)) return true;
        return false;
    });
    DialogItem* item = nullptr;
    mSoloItems.Push(AddResItem(name, &item));
    return item;
}

DialogText* DialogResource::CreateText() {
    const String name = DialogBase::UniqueName("text ", [&](const String& n) {
        for (int id : mTexts)
            if (DialogText* t = GetResText(id); t && t->mName.IsEqualNoCase(n)) return true;
        return false;
    });
    DialogText* text = nullptr;
    // As with dialogs and items, this listing is what keeps the new text from being purged as an
    // orphan.
    mTexts.Push(AddResText(name, &text));
    return text;
}

namespace {
// `base`, or `base` followed by the smallest number from 1 up, that `taken` refuses.
template <class Taken>
String PastedName(const String& base, Taken taken) {
    // A free name is kept as it is. Otherwise the number goes directly behind it: with "Door" and
    // "Door1" taken the result is "Door2", while pasting "Door1" itself gives "Door11".
    if (!taken(base)) return base;
    return DialogBase::UniqueName(base.c_str(), taken);
}
}  // namespace

DialogDialog* DialogResource::PasteDialog(const DialogDialog* source) {
    if (!source) return nullptr;
    // Chosen before the copy joins mDialogs, so that the copy cannot count as a holder of its own
    // name.
    const String name = PastedName(source->mName, [&](const String& n) { return FindDialog(n) != nullptr; });
    DialogDialog* copy = nullptr;
    mDialogs.Push(AddResDialogCopy(source, &copy));
    // Replaces the name the copy was made with; only the copied dialog itself is renamed here, not
    // the branches and items under it.
    copy->mName = name;
    return copy;
}

DialogItem* DialogResource::PasteSoloItem(const DialogItem* source) {
    if (!source) return nullptr;
    String name = source->mName;
    // With the key off the source's name is kept even when a listed item already has it, so solo
    // item names need not be unique and a search by name cannot tell such items apart.
    if (DialogToolFlag(DialogToolKeys::kPostfixSoloItems))
        name = PastedName(name, [&](const String& n) { return FindSoloItem(n, false) != nullptr; });
    DialogItem* copy = nullptr;
    mSoloItems.Push(AddResItemCopy(source, &copy));
    copy->mName = name;
    return copy;
}

DialogText* DialogResource::PasteText(const DialogText* source) {
    if (!source) return nullptr;
    String name = source->mName;
    if (DialogToolFlag(DialogToolKeys::kPostfixTextItems))
        name = PastedName(name, [&](const String& n) { return FindTextByName(n) != nullptr; });
    DialogText* copy = nullptr;
    mTexts.Push(AddResTextCopy(source, &copy));
    copy->mName = name;
    return copy;
}

// ---- language ids ----

void DialogResource::CollectLanguageResourceIDs(DCArray<int>& ids, bool linesOnly) {
    // `ids` is added to and not cleared, which lets the project report pass one array through many
    // resources. The walk goes over the tables, so elements that no parent lists contribute as
    // well.
    ForEachElement([&](DialogBase* element) {
        DArray<int> found;
        element->CollectLangResIDs(found, linesOnly, false);
        AppendNew(ids, found);
    });
}

void DialogResource::CountLanguageResourceRefs(Map<int, int>& counts) {
    // Adds to what `counts` already holds; a caller that wants this resource alone passes an empty
    // map.
    ForEachElement([&](DialogBase* element) { element->CountLangResIDs(counts, false, false); });
}

int DialogResource::CountLanguageResourceUses(int id) {
    // Each of the six calls counts all ids of its table and then reads one entry. To ask about
    // many ids, fill one map with CountLanguageResourceRefs instead of calling this in a loop.
    return CountLangResUsesInDialogs(id) + CountLangResUsesInBranches(id) + CountLangResUsesInItems(id) +
           CountLangResUsesInExchanges(id) + CountLangResUsesInLines(id) + CountLangResUsesInTexts(id);
}

bool DialogResource::MarkLanguageResourcesShared() {
    DCArray<int> ids;
    CollectLanguageResourceIDs(ids, false);
    LanguageDatabase* database = CurrentDatabase();
    // Tested before the first record is touched, so a false result means that nothing was marked.
    if (!database) {
        ConsoleReportf(0, nullptr, "Dialog resource %s: no current language database to mark lines shared in",
                       mObjectName.c_str());
        return false;
    }
    for (int i = 0; i < ids.GetSize(); ++i) {
        if (Ptr<LanguageResource> record = database->GetResource(ids[i]))
            record->SetShared(true);
        else
            ConsoleReportf(0, nullptr, "Dialog resource %s: the language database has no line %d", mObjectName.c_str(),
                           ids[i]);
    }
    // True says that a database was there, not that each id had a record: missing ones are
    // reported above and skipped.
    return true;
}

void DialogResource::DetachLanguageResources() {
    ForEachElement([](DialogBase* element) {
        ForEachProxy(element, [](LanguageResourceProxy& proxy) { proxy.DetachFromDatabase(); });
    });
}

void DialogResource::RemapLanguageResourceID(int oldId, int newId) {
    ForEachElement([&](DialogBase* element) {
        ForEachProxy(element, [&](LanguageResourceProxy& proxy) {
            // Only the proxies change, not the database. If other proxies already use `newId`, the
            // two groups merge and a reverse call cannot part them. Remaps also chain: 1 to 2
            // followed by 2 to 3 leaves both groups on 3.
            if (proxy.mLangID == oldId) proxy.mLangID = newId;
        });
    });
}

void DialogResource::CollectTypedInElements(MetaCollectTypedInfo& collector) {
    // The walk over the resource covers its declared members; the element tables are stored apart
    // from those, so the elements need the second walk below. Both add to the same collector,
    // whose mpWanted the caller has set.
    PerformMetaOperation(this, GetMetaClassDescription<DialogResource>(), nullptr, eMetaOpCollectTyped,
                         &MetaOp_CollectTypedDefault, &collector);
    ForEachElement([&](DialogBase* element) {
        PerformMetaOperation(element->GetObject(), element->GetClassDescription(), nullptr, eMetaOpCollectTyped,
                             &MetaOp_CollectTypedDefault, &collector);
    });
}

void DialogResource::CollectExchangeChoreNames(Set<String>& names) {
    for (const auto& [id, exchange] : mResExchanges)
        if (exchange && !exchange->mhChore.GetObjectName().empty()) names.insert(exchange->mhChore.GetObjectName());
}

// ---- line export ----

void DialogResource::ExportLineRows(DCArray<String>& rows, const LineExportOptions& options) {
    // The counter outlives the call, so it is reset here. ExportItemLineRows called by itself
    // carries on from the last number used.
    gExportRowNumber = 10;
    for (int dialogId : mDialogs) {
        DialogDialog* dialog = GetResDialog(dialogId);
        if (!dialog) continue;
        for (int branchId : dialog->mBranches) {
            DialogBranch* branch = GetResBranch(branchId);
            if (!branch) continue;
            // Rows follow the order enter items, items, exit items within a branch, with solo
            // items after all dialogs. An id without an element gives a null item, which
            // ExportItemLineRows ignores.
            for (const DArray<int>* list : {&branch->mEnterItems, &branch->mItems, &branch->mExitItems})
                for (int itemId : *list) ExportItemLineRows(rows, GetResItem(itemId), options);
        }
    }
    for (int itemId : mSoloItems) ExportItemLineRows(rows, GetResItem(itemId), options);
}

void DialogResource::ExportItemLineRows(DCArray<String>& rows, DialogItem* item, const LineExportOptions& options) {
    if (!item) return;
    for (int exchangeId : item->mExchanges) {
        DialogExchange* exchange = GetResExchange(exchangeId);
        if (!exchange) continue;
        for (int lineId : exchange->mLines) {
            DialogLine* line = GetResLine(lineId);
            if (!line) continue;
            String row;
            line->WriteExportRow(row, gExportRowNumber, 6, &options);
            // Leaving before the counter moves keeps the numbering free of gaps: of three lines
            // whose second gives an empty row, the others become 000010 and 000020.
            if (row.empty()) continue;
            rows.Push(row);
            gExportRowNumber += 10;
        }
    }
}

// ---- project copy ----

bool DialogResource::CopyToCurrentProject(DCArray<String>& conflicts) {
    const int targetProject = DialogProjectRoots::TargetProject();
    const int sourceProject = mProjectID;
    Handle<LanguageDatabase> current = LanguageDatabase::GetCurrent();
    LanguageDatabase* database = static_cast<LanguageDatabase*>(current.GetHandleObjectPointer());
    // Both failures return before the project selection is changed.
    if (!database || !database->ConnectTextDatabase()) return false;

    // The records would be dropped here and the source project's reloaded from
    // the text database; there is none to reload them from, so the one local
    // database serves as source and target both, and keeps every record.
    SQLTextDatabase::SetProjectID(sourceProject);
    database->LoadTextDatabaseRecords();
    DCArray<int> ids;
    CollectLanguageResourceIDs(ids, false);
    // Held by value, so the list keeps the source's content whatever the target load and the
    // writes further down do to the records. Ids without a record are left out.
    DCArray<LanguageResource> copies;
    for (int i = 0; i < ids.GetSize(); ++i)
        if (Ptr<LanguageResource> record = database->GetResource(ids[i])) copies.Push(*record);

    SQLTextDatabase::SetProjectID(targetProject);
    DialogProjectRoots::TargetSelected();
    // Fetched again through the handle, because the pointer taken before the project switch need
    // not still be the loaded database.
    database = static_cast<LanguageDatabase*>(current.GetHandleObjectPointer());
    // A database that can no longer be loaded is a failure, not a finished copy.
    if (!database) return false;
    database->LoadTextDatabaseRecords();

    MetaCollectTypedInfo chores;
    chores.mpWanted = GetMetaClassDescription<Handle<Chore>>();
    CollectTypedInElements(chores);
    const String sourceRoot = DialogProjectRoots::SourceRoot(sourceProject);
    const String targetRoot = DialogProjectRoots::TargetRoot(targetProject);
    // Chore files need both roots. When one is empty they are skipped, but the language records
    // below are still handled.
    if (!sourceRoot.empty() && !targetRoot.empty()) {
        for (void* found : chores.mFound) {
            const String& name = static_cast<Handle<Chore>*>(found)->GetObjectName();
            if (!name.empty()) CopyDialogAssetFile(name, String("\\Chores"), sourceRoot, targetRoot);
        }
    }

    for (int i = 0; i < copies.GetSize(); ++i) {
        const LanguageResource& copy = copies[i];
        if (Ptr<LanguageResource> taken = database->GetResource(copy.GetId())) {
            // The prefix and text reported are those of the line already in the target, not of the
            // one being copied, for example "1200:\tBOB:\tHello". A line in conflict is left as it
            // was, and its files are not copied.
            conflicts.Push(String::FromInt(copy.GetId()) + ":\t" + taken->GetPrefix() + ":\t" + taken->GetText());
            continue;
        }
        // Committing a proxy to the text database keeps its id: there is no
        // database to hand out another, so nothing is renumbered.
        LanguageResourceProxy proxy;
        proxy.SetPrefix(copy.GetPrefix());
        proxy.SetText(copy.GetText());
        proxy.SetNoAnim(copy.GetNoAnim());
        proxy.SetFlags(copy.GetFlags());
        // Voice and animation go to the proxy only when their handles yield an object; the record
        // found below is given both handles without that test.
        if (copy.GetVoiceData().GetHandleObjectPointer()) proxy.SetVoiceData(copy.GetVoiceData());
        if (copy.GetAnimation().GetHandleObjectPointer()) proxy.SetAnimation(copy.GetAnimation());
        proxy.SetID(copy.GetId());
        const int newId = proxy.GetID();
        if (Ptr<LanguageResource> record = database->GetResource(newId)) {
            record->SetAnimation(copy.GetAnimation());
            record->SetVoiceData(copy.GetVoiceData());
            record->SetNoAnim(copy.GetNoAnim());
            record->SetFlags(copy.GetFlags());
        }
        if (newId != copy.GetId()) {
            // Makes this resource's elements follow a line that came back under another id. The
            // file copy below is then passed over for that line.
            RemapLanguageResourceID(copy.GetId(), newId);
            continue;
        }
        if (!targetRoot.empty()) CopyLanguageResourceFiles(copy, sourceRoot, targetRoot);
    }

    if (FileSysBase* files = FileSysBase::Get()) files->SelectSpecialDirectory(FileSysBase::kGameDataHome);
    database->SaveTextDatabaseRecords();
    // Conflicts do not make the result false, so a caller has to look at `conflicts` to learn
    // whether all lines came over.
    return true;
}

// ---- project-wide reports ----

void CollectProjectLanguageResourceIDs(DCArray<int>& ids, bool linesOnly) {
    // One array runs through all the files, so an id used in several of them appears once, at the
    // place where it was first met.
    ForEachProjectDialog([&](const String&, DialogResource& resource) { resource.CollectLanguageResourceIDs(ids, linesOnly); });
}

void CountProjectLanguageResourceRefs(Map<int, int>& counts) {
    ForEachProjectDialog([&](const String&, DialogResource& resource) { resource.CountLanguageResourceRefs(counts); });
}

void CollectLanguageResourceIDsByDialogFile(Map<String, DCArray<int>>& byFile, bool linesOnly) {
    ForEachProjectDialog([&](const String& name, DialogResource& resource) {
        // Indexing creates the entry, so a file that loads but uses no ids still appears, with an
        // empty array. Repeats are dropped per file only: an id shared by two files is listed
        // under both.
        resource.CollectLanguageResourceIDs(byFile[name], linesOnly);
    });
}
