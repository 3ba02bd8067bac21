#pragma once
// The common part of the six kinds of element a dialog resource holds (dialog,
// branch, item, exchange, line, text): the kind, the authoring tools' unique id,
// a rule, optional own style guides, a background chore and a visibility
// dependency, and the virtual interface through which the resource, the run
// time and the tools walk the trees. Parents list children by id in the owning
// resource's tables; the resource owns every element, and Ptr to one counts
// nothing.
#include <cstdint>
#include <string>

#include "chore/Chore.h"
#include "chore/StyleGuide.h"
#include "core/DArray.h"
#include "core/DCArray.h"
#include "core/Long.h"
#include "core/Ptr.h"
#include "core/Map.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/HandleBase.h"
#include "resource/HandleMeta.h"
#include "resource/PropertySet.h"
#include "scene/Rule.h"

class DialogResource;

namespace DialogUtils {
enum DialogElemT : int32_t {
    eElemLine = 0,
    eElemExchange = 1,
    eElemItem = 2,
    eElemBranch = 3,
    eElemDialog = 4,
    eElemText = 5,
};
// The text of language line `id` in the current database; set answers -1 (no
// database loaded, or an empty text), 0 (no such line) or the id.
int SetLanguageText(int id, const String& text);
String GetLanguageText(int id);
}  // namespace DialogUtils

template <> struct MetaTypeName<DialogUtils::DialogElemT> : MetaNamed<"enum DialogUtils::DialogElemT"> {};

class DialogBase {
public:
    explicit DialogBase(DialogResource* owner = nullptr);
    DialogBase(const DialogBase&) = delete;
    DialogBase& operator=(const DialogBase&) = delete;

    // ---- the virtual interface, in its fixed order ----
    virtual ~DialogBase();
    virtual Handle<PropertySet> GetDefaultProperties() = 0;
    virtual void RemoveAllChildren() {}
    virtual void CollectLangResIDs(DArray<int>& ids, bool linesOnly, bool recurse);
    virtual void CountLangResIDs(Map<int, int>& counts, bool linesOnly, bool recurse);
    virtual const String& GetName();
    // With `resolve`, the owner resolves the style guides of its whole tree.
    virtual void RefreshStyleGuides(int first, int second, bool resolve);
    virtual void PropagateStyleGuides(const Map<String, StyleGuideRef>& inherited);
    virtual bool IsVisible() { return false; }
    virtual bool HasUIDs() { return mUID != 0u; }
    virtual bool MoveInParent(bool towardFront);
    virtual bool MoveChild(int childId, bool towardFront);
    virtual int GetID() = 0;
    virtual void UpdateChildParents() {}
    virtual MetaClassDescription* GetMetaClassDescription();
    virtual void* GetMetaObject() { return this; }

    // Elements live on the engine heap, as the class descriptions make them.
    static void* operator new(size_t size);
    static void operator delete(void* p);

    // The dynamic-type hook of the class descriptions.
    MetaClassDescription* GetClassDescription() { return GetMetaClassDescription(); }
    void* GetObject() { return GetMetaObject(); }

    // Sets rule flag 0x4 and binds the rule to the game-logic properties: every
    // constructor's last step.
    void BindRule();
    // Owner (when this has none), kind, rule, background chore and dependent
    // branch; not the ids, the property sets or the own style guides.
    void CopyBaseFrom(const DialogBase& other);
    // The element whose mUID is mParentUID; null for 0 (no parent) or no owner.
    DialogBase* GetParent();
    Handle<Chore> GetBackgroundChore(bool fallBackToParent);
    bool IsDependentVisBranchVisible();
    void UpdateRuleName();
    void MergeStyleGuides(const Map<String, StyleGuideRef>& inherited, Map<String, StyleGuideRef>& out);
    String GetResourceName() const;
    HandleBase GetResourceHandle() const;
    DCArray<StyleGuideRef>* GetStyleGuides() const { return mpStyleGuides; }
    // Reading gives an element its own list (tests and tools build one the same way).
    DCArray<StyleGuideRef>& MakeStyleGuides();

    // `prefix` and the smallest N from 1 up that `taken` refuses.
    template <class Taken>
    static String UniqueName(const char* prefix, Taken taken) {
        for (int n = 1;; ++n) {
            String name = String(prefix) + String(std::to_string(n).c_str());
            if (!taken(name)) return name;
        }
    }

    static MetaOperationFn SerializeOp;
    static MetaClassDescription* RegisterMetaMembers();

    int32_t mDialogElemType = 0;
    ULong mUID = 0u;
    // Beside the UID: linking a loaded resource's parents touches only these
    // of each element, and its child lists.
    DialogResource* mpResource = nullptr;
    ULong mParentUID = 0u;
    bool mbHasStyleGuides = false;
    PropertySet mVisConditions;
    PropertySet mPostActions;
    Handle<Chore> mhBackgroundChore;
    Rule mRule;
    String mDependentVisBranch;

protected:
    // A child id of `kind` in the owner's tables, or null.
    DialogBase* Child(int kind, int id) const;
    // The language id of `proxy` for the collect and count operations, or none.
    static bool CountsProxy(class LanguageResourceProxy& proxy, bool linesOnly);
    static void CountID(Map<int, int>& counts, int id);
    // The default property sets: the cache's set of `name`; a new empty one
    // registered there under `name`, not purgeable (no file is read or written).
    static Handle<PropertySet> DefaultSet(const char* name);
    // Child lists.
    static int IndexOf(const DArray<int>& list, int id);
    static void EraseAt(DArray<int>& list, int index);
    // Swaps the entry at `index` with its neighbour before (towardFront) or after it.
    static bool SwapToward(DArray<int>& list, int index, bool towardFront);
    static PropertySet* CreateDefaultSet(const char* name);

private:
    DCArray<StyleGuideRef>* mpStyleGuides = nullptr;
};

// Registers each element kind's default property set in the object cache, not
// purgeable: dialog, branch, item, exchange, line.
void RegisterDialogElementClasses();

template <> struct MetaTypeName<DialogBase> : MetaNamed<"class DialogBase"> {};
template <> struct MetaLifecycleOf<DialogBase> : MetaLifecycleIs<MetaLifecycle::NotCreatable> {};
