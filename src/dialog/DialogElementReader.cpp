/*
 * Decodes dialog element bodies directly from bytes the stream already holds, in two stages.
 * Usable compares hand-written member tables with the running class descriptions, then the layouts
 * stored in the stream with the running ones. Read puts a Cursor over the bytes, decodes the
 * shared base, then the class's own fields through its Members overload, and checks the cursor's
 * flag once at the end. The stream moves, and the finishing steps run, only after that check
 * passes. The Shape tables and the decoding code describe the same layout twice, so a change to
 * one needs the same change in the other.
 */
#include "dialog/DialogElementReader.h"

#include <cstring>
#include <initializer_list>

#include "core/DArray.h"
#include "core/DCArray.h"
#include "core/Flags.h"
#include "core/List.h"
#include "core/Long.h"
#include "core/Map.h"
#include "dialog/DialogBase.h"
#include "dialog/DialogBranch.h"
#include "dialog/DialogDialog.h"
#include "dialog/DialogExchange.h"
#include "dialog/DialogItem.h"
#include "dialog/DialogLine.h"
#include "dialog/DialogText.h"
#include "language/LanguageDatabase.h"
#include "language/LanguageResourceProxy.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/SerializedVersionInfo.h"
#include "resource/HandleMeta.h"
#include "resource/PropertySet.h"
#include "scene/LogicGroup.h"
#include "scene/Rule.h"

namespace {

// ---- what the reader was written for ----

// One serialised member as the running class describes it.
struct Slot {
    const char* name;
    // Compared by address, so a member must have exactly this class's description to match.
    MetaClassDescription* type;
    // Whether the member sits in its own length block; has to agree with where the decoding code
    // calls Open and Close.
    bool blocked;
};

// A missing entry and an entry without a function both count as the default walk, so comparing
// against MetaOp_SerializeDefault covers a class that installs nothing.
MetaOperation SerializeOf(MetaClassDescription* type) {
    MetaOperationEntry* entry = type->mOperations[eMetaOpSerialize];
    return entry && entry->mpOpFn ? entry->mpOpFn : &MetaOp_SerializeDefault;
}

// The class's serialised members are `slots`, in order, with the blocks the
// generic walk gives them, and its Serialize operation is `op`.
bool Matches(MetaClassDescription* cls, MetaOperation op, std::initializer_list<Slot> slots) {
    // The null test has to come first, because SerializeOf dereferences the description.
    if (!cls || (cls->mFlags & ClassFlag_NotSerialized) || SerializeOf(cls) != op) return false;
    const Slot* want = slots.begin();
    for (MetaMemberDescription* m = cls->mpFirstMember; m; m = m->mpNextMember) {
        MetaClassDescription* type = m->GetTypeDescription();
        // A member whose type has no description cannot be compared, so the class is refused as a
        // whole.
        if (!type) return false;
        // Skipped members use up no slot: they may stand anywhere in the class without disturbing
        // the match.
        if (MetaMemberSkipped(type, m)) continue;
        const bool blocked = MetaMemberBlocked(type, m);
        // Testing for the end of the table first keeps `want` from being dereferenced past it; an
        // extra member in the class fails here.
        if (want == slots.end() || std::strcmp(m->mpName, want->name) != 0 || type != want->type ||
            blocked != want->blocked)
            return false;
        ++want;
    }
    // Catches the opposite case: the class ran out of members while the table still expects some.
    return want == slots.end();
}

// Short name that keeps the member tables below readable.
template <class T>
MetaClassDescription* D() {
    return GetMetaClassDescription<T>();
}

// The value types: each with the operation the reader mirrors.
bool ValuesMatch() {
    // Only the operations are compared here, since the bytes of these types are decoded by hand.
    // If another operation were installed for int, for instance, a plain four-byte read would no
    // longer mirror the generic walk.
    return SerializeOf(D<int>()) == IntrinsicSerializeOperation<int>() &&
           SerializeOf(D<ULong>()) == IntrinsicSerializeOperation<ULong>() &&
           SerializeOf(D<bool>()) == IntrinsicSerializeOperation<bool>() &&
           SerializeOf(D<String>()) == IntrinsicSerializeOperation<String>() &&
           SerializeOf(D<DArray<int>>()) == &MetaRegister<DArray<int>>::Serialize &&
           SerializeOf(D<PropertySet::ParentList>()) == &MetaRegister<PropertySet::ParentList>::Serialize &&
           SerializeOf(D<decltype(LogicGroup::mItems)>()) == &MetaRegister<decltype(LogicGroup::mItems)>::Serialize &&
           SerializeOf(D<DCArray<LogicGroup>>()) == &MetaRegister<DCArray<LogicGroup>>::Serialize &&
           SerializeOf(D<Handle<Chore>>()) == &HandleTypedOps<Chore>::SerializeOp;
}

// The tables list members in the order in which Base, RuleMembers, EmptySet and EmptyGroup read
// them. A member added to one of these classes makes the match fail, and elements then take the
// generic walk until table and decoder both know it.
bool SharedMatch() {
    MetaClassDescription* set = D<PropertySet>();
    MetaClassDescription* group = D<LogicGroup>();
    MetaClassDescription* text = D<String>();
    return ValuesMatch() &&
           Matches(D<DialogBase>(), &DialogBase::SerializeOp,
                   {{"mDialogElemType", D<int>(), false},
                    {"mUID", D<ULong>(), false},
                    {"mVisConditions", set, true},
                    {"mPostActions", set, true},
                    {"mhBackgroundChore", D<Handle<Chore>>(), true},
                    {"mRule", D<Rule>(), true},
                    {"mbHasStyleGuides", D<bool>(), false},
                    {"mDependentVisBranch", text, true}}) &&
           Matches(set, &PropertySet::SerializeOp,
                   {{"mPropertyFlags", D<Flags>(), false}, {"mParentList", D<PropertySet::ParentList>(), true}}) &&
           Matches(D<Flags>(), &MetaOp_SerializeDefault, {{"mFlags", D<int>(), false}}) &&
           Matches(D<Rule>(), &Rule::SerializeOp,
                   {{"mName", text, true},
                    {"mFlags", D<Flags>(), false},
                    {"mConditions", group, true},
                    {"mActions", group, true},
                    {"mConditionalProperties", set, true},
                    {"mActionProperties", set, true},
                    {"mbVersionHasAgents", D<bool>(), false}}) &&
           Matches(group, &LogicGroup::SerializeOp,
                   {{"mOperator", D<int>(), false},
                    {"mItems", D<decltype(LogicGroup::mItems)>(), true},
                    {"mLogicGroups", D<DCArray<LogicGroup>>(), true},
                    {"mGroupOperator", D<int>(), false},
                    {"mType", D<int>(), false},
                    {"mName", text, true}});
}

// Kept apart from SharedMatch because branches and dialogs hold no proxy and should not depend on
// its layout.
bool ProxyMatches() {
    return Matches(D<LanguageResourceProxy>(), &LanguageResourceProxy::MetaOperation_Serialize,
                   {{"mLangID", D<int>(), false}});
}

// The stream holds the running layout of `cls`, as the generic walk requires
// before it plans a read of it.
bool StoresRunningLayout(MetaStream& stream, MetaClassDescription* cls) {
    // Uses the version info already attached to the class when there is one, and asks the class
    // for it otherwise.
    SerializedVersionInfo* info = cls->mpVersionInfo ? cls->mpVersionInfo : cls->GetSerializedVersionInfo();
    MetaStream::MetaVersionInfo* stored = stream.FindVersionInfo(cls);
    // A class the stream has no version entry for counts as a mismatch, the same as a differing
    // checksum.
    return info && stored && stored->mVersionCrc == info->mVersionCrc;
}

// Per element class: its own members, and the classes beside the shared ones
// whose stored layouts the stream must hold.
template <class T>
struct Shape;

// The primary template has no body, so asking Usable about a class without a specialisation fails
// at compile time.
template <>
struct Shape<DialogLine> {
    static bool Match() {
        return ProxyMatches() &&
               Matches(D<DialogLine>(), &DialogLine::SerializeOp,
                       {{"Baseclass_DialogBase", D<DialogBase>(), true},
                        {"mLangResProxy", D<LanguageResourceProxy>(), true}});
    }
    static bool Stored(MetaStream& s) { return StoresRunningLayout(s, D<LanguageResourceProxy>()); }
};

// The playback mode is a small class of its own with one int, which is why its layout is checked
// both in Match and in Stored.
template <>
struct Shape<DialogItem> {
    static bool Match() {
        MetaClassDescription* text = D<String>();
        MetaClassDescription* flag = D<bool>();
        MetaClassDescription* mode = D<DialogItem::EnumPlaybackMode>();
        return ProxyMatches() && Matches(mode, &MetaOp_SerializeDefault, {{"mVal", D<int>(), false}}) &&
               Matches(D<DialogItem>(), &MetaOp_SerializeDefault,
                       {{"Baseclass_DialogBase", D<DialogBase>(), true},
                        {"mExchanges", D<DArray<int>>(), true},
                        {"mName", text, true},
                        {"mDispTextProxy", D<LanguageResourceProxy>(), true},
                        {"mPlaybackMode", mode, true},
                        {"mEnterScript", text, true},
                        {"mExitScript", text, true},
                        {"mExitTrigger", D<int>(), false},
                        {"mBranchLink", text, true},
                        {"mbSpoken", flag, false},
                        {"mbFallbackModeOn", flag, false},
                        {"mFallbackInput", D<int>(), false},
                        {"mbResetCurExchangeOnBranchReEntry", flag, false},
                        {"mbAllowAutoActing", flag, false},
                        {"mbCutscene", flag, false}});
    }
    static bool Stored(MetaStream& s) {
        return StoresRunningLayout(s, D<LanguageResourceProxy>()) &&
               StoresRunningLayout(s, D<DialogItem::EnumPlaybackMode>());
    }
};

// The table accepts any exchange layout with a chore member, but Members takes only a handle that
// names nothing; that is decided per body.
template <>
struct Shape<DialogExchange> {
    static bool Match() {
        MetaClassDescription* text = D<String>();
        return ProxyMatches() && Matches(D<DialogExchange>(), &DialogExchange::SerializeOp,
                                         {{"Baseclass_DialogBase", D<DialogBase>(), true},
                                          {"mLines", D<DArray<int>>(), true},
                                          {"mBranchLink", text, true},
                                          {"mEnterScript", text, true},
                                          {"mExitScript", text, true},
                                          {"mDispTextProxy", D<LanguageResourceProxy>(), true},
                                          {"mExitTrigger", D<int>(), false},
                                          {"mhChore", D<Handle<Chore>>(), true}});
    }
    static bool Stored(MetaStream& s) { return StoresRunningLayout(s, D<LanguageResourceProxy>()); }
};

template <>
struct Shape<DialogBranch> {
    static bool Match() {
        MetaClassDescription* text = D<String>();
        MetaClassDescription* ids = D<DArray<int>>();
        return Matches(D<DialogBranch>(), &DialogBranch::SerializeOp,
                       {{"Baseclass_DialogBase", D<DialogBase>(), true},
                        {"mName", text, true},
                        {"mItems", ids, true},
                        {"mEnterItemID", D<int>(), false},
                        {"mExitItemID", D<int>(), false},
                        {"mEnterItems", ids, true},
                        {"mExitItems", ids, true},
                        {"mEnterScript", text, true},
                        {"mExitScript", text, true},
                        {"mPersistBGChore", D<bool>(), false}});
    }
    // Beyond the shared classes a branch holds just numbers, flags, texts and id lists, whose
    // operations ValuesMatch has compared, so no further stored layout is asked for.
    static bool Stored(MetaStream&) { return true; }
};

template <>
struct Shape<DialogDialog> {
    static bool Match() {
        return Matches(D<DialogDialog>(), &MetaOp_SerializeDefault,
                       {{"Baseclass_DialogBase", D<DialogBase>(), true},
                        {"mName", D<String>(), true},
                        {"mBranches", D<DArray<int>>(), true}});
    }
    static bool Stored(MetaStream&) { return true; }
};

// Same operation as the generic default; the name comes before the proxy, the order Members
// follows.
template <>
struct Shape<DialogText> {
    static bool Match() {
        return ProxyMatches() && Matches(D<DialogText>(), &MetaOp_SerializeDefault,
                                         {{"Baseclass_DialogBase", D<DialogBase>(), true},
                                          {"mName", D<String>(), true},
                                          {"mLangResProxy", D<LanguageResourceProxy>(), true}});
    }
    static bool Stored(MetaStream& s) { return StoresRunningLayout(s, D<LanguageResourceProxy>()); }
};

// ---- decoding ----

// The bytes of one body, read the way the stream would: every length block
// must end inside the one enclosing it and exactly where its content ends.
// Anything else clears `ok`, and the body goes to the generic walk.
struct Cursor {
    const uint8_t* p;
    // End of the innermost open block, not of the buffer. Open narrows it and Close widens it
    // again, so each read is held to the block it belongs to.
    const uint8_t* end;
    // Never set back to true once cleared. The decoding code may therefore carry on after a
    // failure and leave the test to Read.
    bool ok = true;

    // The false it returns becomes 0 in U32, so a failed read yields a harmless zero for the code
    // that continues.
    bool Fail() { return ok = false; }
    uint32_t U32() {
        if (end - p < 4) return Fail();
        // Assembled byte by byte, lowest first, so neither alignment nor the machine's byte order
        // matters: 2C 01 00 00 gives 300.
        const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        p += 4;
        return v;
    }
    bool Bool() {
        if (end - p < 1) return Fail();
        // Flags are stored as a character: '1' is true, and another byte, even one of value 1, is
        // false.
        return *p++ == '1';
    }
    // Opens a length block; answers the enclosing end for Close.
    const uint8_t* Open() {
        // Remembered before the length is read, because the length counts its own four bytes: a
        // block around one int has length 8.
        const uint8_t* at = p;
        const uint8_t* outer = end;
        const uint32_t length = U32();
        // The lower bound also catches a failed U32, which answers 0. On failure `end` stays as it
        // was, so the matching Close does no harm.
        if (length < 4 || length > uint64_t(end - at)) {
            Fail();
            return outer;
        }
        end = at + length;
        return outer;
    }
    void Close(const uint8_t* outer) {
        // Content left unread means the body has a shape the decoder does not know. The outer end
        // is restored even then, which keeps later reads inside the buffer.
        if (p != end) Fail();
        end = outer;
    }
    // A stored count the containers take as none.
    void NoElements() {
        // Read as signed: 0 and 0xFFFFFFFF (-1) pass, 1 fails.
        if (int32_t(U32()) >= 1) Fail();
    }
    // Two blocked containers holding nothing: as nearly always, two blocks of a
    // zero count (checked at once), or any other count below 1.
    void TwoEmptyContainers() {
        static constexpr uint8_t kBothZero[16] = {8, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0};
        // The size is tested first, so the compare cannot read beyond the enclosing block.
        if (end - p >= 16 && std::memcmp(p, kBothZero, 16) == 0) {
            p += 16;
            return;
        }
        // Reached when a count is negative, which still passes, or when the blocks hold something,
        // which fails in NoElements or Close.
        for (int i = 0; i < 2; ++i) {
            const uint8_t* outer = Open();
            NoElements();
            Close(outer);
        }
    }
    // A string; an empty one leaves the text as it was, and the text ends at its
    // first zero byte.
    void Text(String& text) {
        const uint32_t length = U32();
        // A failed U32 gives length 0 and also leaves here, with nothing read.
        if (length == 0 || !ok) return;
        if (length > uint64_t(end - p)) {
            Fail();
            return;
        }
        const char* at = reinterpret_cast<const char*>(p);
        // The full stored length is passed over even when the text is cut short: length 5 with the
        // bytes a, b, 0, c, d gives "ab" and moves on by 5.
        const void* zero = std::memchr(at, 0, length);
        text.assign(at, zero ? size_t(static_cast<const char*>(zero) - at) : size_t(length));
        p += length;
    }
    void BlockText(String& text) {
        const uint8_t* outer = Open();
        Text(text);
        Close(outer);
    }
    // Appends without clearing, so the list must be empty beforehand, as it is in a fresh element.
    // A count below 1 leaves it empty and is no failure.
    void Ids(DArray<int>& list) {
        const uint8_t* outer = Open();
        const int32_t count = int32_t(U32());
        if (count >= 1 && ok) {
            // Checked before Reserve, so a damaged count cannot ask for a huge allocation. The
            // product is taken in 64 bits: in 32 bits a count of 0x40000001 would wrap to 4 and
            // pass.
            if (uint64_t(count) * 4 > uint64_t(end - p)) {
                Fail();
            } else {
                list.Reserve(count);
                for (int32_t i = 0; i < count; ++i) list.Push(int32_t(U32()));
            }
        }
        Close(outer);
    }
    // A handle naming nothing.
    void NoHandle() {
        const uint8_t* outer = Open();
        // Any other value means a chore is named, and resolving one is left to the generic walk.
        if (U32() != 0) Fail();
        Close(outer);
    }
    // A property set with no parents, keys or runtime set.
    void EmptySet(PropertySet& set) {
        // Looks at the flags the set has before the read; a set marked this way is not decoded
        // here.
        if (uint32_t(set.mPropertyFlags.mFlags) & PropertySet::eNotSerialized) Fail();
        const uint8_t* outer = Open();
        // Held aside until the block is closed, because the runtime-set bit is tested on the raw
        // value, before FlagsReadFromFile derives the one that is kept. The whole set takes 24
        // bytes: length, flags and two 8-byte empty containers.
        const uint32_t flags = U32();
        // The parents, then the block of keys.
        TwoEmptyContainers();
        Close(outer);
        if (flags & PropertySet::eHasRuntimeSet) Fail();
        set.mPropertyFlags.mFlags = PropertySet::FlagsReadFromFile(flags);
    }
    // A logic group with no items and no nested groups.
    void EmptyGroup(LogicGroup& group) {
        // With an empty name the group takes 40 bytes: length 4, operator 4, containers 16, group
        // operator 4, type 4 and name block 8.
        const uint8_t* outer = Open();
        const uint32_t op = U32();
        // The items, then the nested groups.
        TwoEmptyContainers();
        const uint32_t groupOp = U32();
        const uint32_t type = U32();
        BlockText(group.mName);
        Close(outer);
        group.mOperator = int32_t(op);
        group.mGroupOperator = int32_t(groupOp);
        group.mType = int32_t(type);
    }
    void RuleMembers(Rule& rule) {
        // As the rule's own operation does: no parent link of a group's item is read.
        rule.mConditions.UnbindProperties();
        rule.mActions.UnbindProperties();
        const uint8_t* outer = Open();
        BlockText(rule.mName);
        // Flags is a class, but it is stored without a block, so its single int is read bare.
        rule.mFlags.mFlags = int(U32());
        EmptyGroup(rule.mConditions);
        EmptyGroup(rule.mActions);
        EmptySet(rule.mConditionalProperties);
        EmptySet(rule.mActionProperties);
        rule.mbVersionHasAgents = Bool();
        Close(outer);
    }
    // Comes first in the body of all six classes. With empty texts it takes 222 bytes, 145 of them
    // the rule, so nearly all of a small element is spent here.
    void Base(DialogBase& base) {
        const uint8_t* outer = Open();
        base.mDialogElemType = int32_t(U32());
        base.mUID = ULong(U32());
        EmptySet(base.mVisConditions);
        EmptySet(base.mPostActions);
        NoHandle();
        RuleMembers(base.mRule);
        // Own style guides follow the members: left to the generic walk.
        base.mbHasStyleGuides = Bool();
        if (base.mbHasStyleGuides) Fail();
        BlockText(base.mDependentVisBranch);
        Close(outer);
    }
    // Reads the id alone. Resolving waits for FinishProxy, so a body refused further on has looked
    // nothing up.
    void Proxy(LanguageResourceProxy& proxy) {
        const uint8_t* outer = Open();
        proxy.mLangID = int32_t(U32());
        Close(outer);
    }
};

// What the operations do after the members, once the body is known to be whole.
void FinishBase(DialogBase& base, MetaStream& stream, Rule::ReadMemo& memo) {
    // Runs only for a body that was accepted, so one handed back to the generic walk leaves the
    // shared memo untouched.
    base.mRule.FinishRead(stream.GetFileName(), &memo);
}
void FinishProxy(LanguageResourceProxy& proxy) { proxy.ResolveFrom(Handle<LanguageDatabase>()); }

// The Members overloads read fields in the order of the class's Shape table, after the base.
// Swapping two fields of the same kind, such as the enter and exit scripts, would not fail: the
// values would quietly land in the wrong members.
void Members(Cursor& c, DialogLine& e) { c.Proxy(e.mLangResProxy); }

void Members(Cursor& c, DialogItem& e) {
    c.Ids(e.mExchanges);
    c.BlockText(e.mName);
    c.Proxy(e.mDispTextProxy);
    // The mode's block is opened by hand because its content is a bare int and not a text or a
    // list.
    const uint8_t* mode = c.Open();
    // Four bytes are read, as the table has mVal as an int, and then cast to the member's own
    // type.
    e.mPlaybackMode.mVal = decltype(e.mPlaybackMode.mVal)(int32_t(c.U32()));
    c.Close(mode);
    c.BlockText(e.mEnterScript);
    c.BlockText(e.mExitScript);
    e.mExitTrigger = int32_t(c.U32());
    c.BlockText(e.mBranchLink);
    // Flags take one byte each with no padding, so the int after these two starts right behind
    // them.
    e.mbSpoken = c.Bool();
    e.mbFallbackModeOn = c.Bool();
    e.mFallbackInput = int32_t(c.U32());
    e.mbResetCurExchangeOnBranchReEntry = c.Bool();
    e.mbAllowAutoActing = c.Bool();
    e.mbCutscene = c.Bool();
}

void Members(Cursor& c, DialogExchange& e) {
    c.Ids(e.mLines);
    c.BlockText(e.mBranchLink);
    c.BlockText(e.mEnterScript);
    c.BlockText(e.mExitScript);
    c.Proxy(e.mDispTextProxy);
    e.mExitTrigger = int32_t(c.U32());
    // Last member, so an exchange that has a chore is decoded up to this point before it is
    // refused.
    c.NoHandle();
}

void Members(Cursor& c, DialogBranch& e) {
    c.BlockText(e.mName);
    c.Ids(e.mItems);
    // Two single ids stand between the lists, unblocked, unlike the lists around them.
    e.mEnterItemID = int32_t(c.U32());
    e.mExitItemID = int32_t(c.U32());
    c.Ids(e.mEnterItems);
    c.Ids(e.mExitItems);
    c.BlockText(e.mEnterScript);
    c.BlockText(e.mExitScript);
    e.mPersistBGChore = c.Bool();
}

void Members(Cursor& c, DialogDialog& e) {
    c.BlockText(e.mName);
    c.Ids(e.mBranches);
}

void Members(Cursor& c, DialogText& e) {
    c.BlockText(e.mName);
    c.Proxy(e.mLangResProxy);
}

void Finish(DialogLine& e, MetaStream&) { FinishProxy(e.mLangResProxy); }
void Finish(DialogItem& e, MetaStream&) { FinishProxy(e.mDispTextProxy); }
void Finish(DialogExchange& e, MetaStream&) {
    FinishProxy(e.mDispTextProxy);
    // Mirrors DialogExchange::SerializeOp, which makes the same call after reading; the two have
    // to stay in step.
    e.MarkRuleRead();
}
void Finish(DialogBranch& e, MetaStream&) { e.FoldLegacyItems(); }
// Nothing to add: a dialog uses the default operation and holds no proxy, and FinishBase has dealt
// with its rule.
void Finish(DialogDialog&, MetaStream&) {}
void Finish(DialogText& e, MetaStream&) { FinishProxy(e.mLangResProxy); }

}  // namespace

template <class T>
bool DialogElementReader::Usable(MetaStream& stream) {
    // Asked on each call, since these depend on the stream and the hook of the moment and not on
    // the class.
    if (!stream.IsReading() || stream.HasFailed() || GetSerializeProgressHook()) return false;
    // The descriptions change only when an operation is installed.
    static bool sChecked = false;
    // The three statics exist once per element class. A change of the generation number forces the
    // tables to be compared again, so an operation installed later is noticed.
    static uint32_t sCheckedGeneration = 0;
    static bool sMatched = false;
    if (!sChecked || sCheckedGeneration != MetaClassDescription::sOperationGeneration) {
        sMatched = SharedMatch() && Shape<T>::Match();
        sCheckedGeneration = MetaClassDescription::sOperationGeneration;
        sChecked = true;
    }
    if (!sMatched) return false;
    // Not cached, because the stored layouts belong to the stream at hand and the next file may
    // differ.
    for (MetaClassDescription* cls : {D<T>(), D<DialogBase>(), D<PropertySet>(), D<Flags>(), D<Rule>(), D<LogicGroup>()})
        if (!StoresRunningLayout(stream, cls)) return false;
    return Shape<T>::Stored(stream);
}

template <class T>
bool DialogElementReader::Read(T& element, MetaStream& stream, Rule::ReadMemo& memo) {
    int32_t count = 0;
    // If only part of the body is buffered, some read runs past `end` and the body is refused like
    // any other that does not fit.
    const uint8_t* bytes = stream.BytesAtHand(count);
    if (!bytes) return false;
    // The bytes may run on into later elements, so nothing requires the cursor to reach the end of
    // the buffer; the members read decide where the body stops.
    Cursor c{bytes, bytes + count};
    c.Base(element);
    Members(c, element);
    if (!c.ok) return false;
    // Moves the stream by exactly what was decoded, e.g. 230 bytes for a line with empty texts:
    // 222 of base and 8 of proxy. Up to here the stream has not moved, which is what lets the
    // caller start again generically.
    stream.PassAtHand(int32_t(c.p - bytes));
    // The base comes first, so a rule has been finished before an exchange marks it as read.
    FinishBase(element, stream, memo);
    Finish(element, stream);
    return true;
}

// The templates are defined in this source file, so other units can link only to the instances
// made here. A new element class needs a Shape, a Members and a Finish overload, and a line below.
#define DIALOG_ELEMENT_READER(T)                                 \
    template bool DialogElementReader::Usable<T>(MetaStream&); \
    template bool DialogElementReader::Read<T>(T&, MetaStream&, Rule::ReadMemo&);
DIALOG_ELEMENT_READER(DialogDialog)
DIALOG_ELEMENT_READER(DialogBranch)
DIALOG_ELEMENT_READER(DialogItem)
DIALOG_ELEMENT_READER(DialogExchange)
DIALOG_ELEMENT_READER(DialogLine)
DIALOG_ELEMENT_READER(DialogText)
#undef DIALOG_ELEMENT_READER
