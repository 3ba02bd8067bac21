#pragma once
// One entry of a branch (enter item, offered item or exit item) or a solo item:
// its exchanges, how the next one is picked, its display text, scripts and flags.
#include "dialog/DialogBase.h"
#include "language/LanguageResourceProxy.h"
#include "meta/EnumBase.h"

class DialogExchange;

class DialogItem : public DialogBase {
public:
    enum PlaybackMode : int32_t {
        eSequentialLooping = 0,
        eSequentialRepeatFinal = 1,
        eSequentialDieOff = 2,
        eShuffleRepeatAll = 3,
        eShuffleRepeatFinal = 4,
        eShuffleDieOff = 5,
        eFirstThenShuffleRepeatRemaining = 6,
    };
    struct EnumPlaybackMode : EnumBase {
        PlaybackMode mVal = eSequentialLooping;
        static MetaClassDescription* RegisterMetaMembers();
    };

    DialogItem();
    // Takes "Default Item Playback Mode" from the preferences (0 without it).
    explicit DialogItem(DialogResource* owner, const String& name = String());
    ~DialogItem() override;

    static int GetElemType() { return DialogUtils::eElemItem; }
    static void CreateDefaultProperties();

    bool ContainsExchange(int id) const;
    DialogExchange* GetExchange(int index) const;
    int IndexOfExchange(const DialogExchange* exchange) const;
    DialogExchange* AddExchange();
    DialogExchange* AddExchangeCopy(const DialogExchange* source);
    void RemoveExchangeAt(int index);
    bool RemoveLastExchange();
    void RemoveAllExchanges();
    bool RemoveExchange(const DialogExchange* exchange);
    bool MoveExchange(const DialogExchange* exchange, bool towardFront);
    void CopyFrom(const DialogItem& other);
    // Each exchange's dump, header included, followed by a blank line.
    void DumpExchanges(String& out);

    Handle<PropertySet> GetDefaultProperties() override;
    void RemoveAllChildren() override { RemoveAllExchanges(); }
    void CollectLangResIDs(DArray<int>& ids, bool linesOnly, bool recurse) override;
    void CountLangResIDs(Map<int, int>& counts, bool linesOnly, bool recurse) override;
    // mName, unless it is generated ("item " and a digit) or empty: then the
    // display text, else the first exchange's display text or first line.
    const String& GetName() override;
    void RefreshStyleGuides(int, int, bool) override {}
    void PropagateStyleGuides(const Map<String, StyleGuideRef>& inherited) override;
    // Whether a run of the item would play now (DialogItemInstance::IsAvailable
    // of a short-lived instance). A test that comes back to this item through
    // dependent branches answers false instead of recursing.
    bool IsVisible() override;
    bool HasUIDs() override;
    bool MoveChild(int childId, bool towardFront) override;
    int GetID() override;
    void UpdateChildParents() override;
    MetaClassDescription* GetMetaClassDescription() override;

    static MetaClassDescription* RegisterMetaMembers();

    DArray<int> mExchanges;
    String mName;
    LanguageResourceProxy mDispTextProxy;
    EnumPlaybackMode mPlaybackMode;
    String mEnterScript;
    String mExitScript;
    int32_t mExitTrigger = 0;
    String mBranchLink;
    bool mbSpoken = true;
    bool mbFallbackModeOn = false;
    int32_t mFallbackInput = 0;
    bool mbResetCurExchangeOnBranchReEntry = false;
    bool mbAllowAutoActing = true;
    bool mbCutscene = false;

};

template <> struct MetaTypeName<DialogItem> : MetaNamed<"class DialogItem"> {};
template <> struct MetaTypeName<Ptr<DialogItem>> : MetaTemplateName<"class Ptr", DialogItem> {};
template <> struct MetaTypeName<DialogItem::EnumPlaybackMode> : MetaNamed<"struct DialogItem::EnumPlaybackMode"> {};
template <> struct MetaTypeName<DialogItem::PlaybackMode> : MetaNamed<"enum DialogItem::PlaybackMode"> {};
template <> struct MetaLifecycleOf<DialogItem> : MetaLifecycleIs<MetaLifecycle::NotCopyable> {};
