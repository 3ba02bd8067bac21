// Element bodies read directly (DialogElementReader) and through the generic
// operations must give the same resource, and fail alike.
#include <functional>
#include <sstream>
#include <string>

#include "DialogFixture.h"
#include "dialog/DialogElementReader.h"

namespace {

class DialogElementReads : public DialogFixture {
protected:
    // The read switch and the progress hook are global and would outlive a test that leaves them
    // set, changing how later tests read. They are reset before the base fixture takes down its
    // own state.
    void TearDown() override {
        DialogResource::SetGenericElementReads(false);
        SetSerializeProgressHook(nullptr);
        DialogFixture::TearDown();
    }

    // The resource `bytes` hold, read one way; null when the read fails. Plain
    // files are read where they lie, as a load from memory does.
    static std::unique_ptr<DialogResource> ReadWay(const Bytes& bytes, bool generic) {
        DialogResource::SetGenericElementReads(generic);
        auto resource = std::make_unique<DialogResource>();
        MetaStream stream;
        // The stream reads the caller's bytes where they lie, so they must stay alive and
        // unchanged until the read is over.
        const bool open = stream.OpenMemoryInPlace(bytes.data(), int(bytes.size()), String("test.dlg"));
        if (open) PerformSerialize(resource.get(), GetMetaClassDescription<DialogResource>(), stream);
        // Reset before either return, so a failed read cannot leave the generic way switched on.
        DialogResource::SetGenericElementReads(false);
        if (!open || stream.HasFailed()) return nullptr;
        return resource;
    }

    // Swaps the random tag for the plain one and puts the section's content behind it, so the same
    // resource can be read in both forms.
    static Bytes PlainOf(const Bytes& bytes) {
        const std::string plain = U32(MetaStream::kTagPlain) + SectionOf(std::string(bytes.begin(), bytes.end()));
        return Bytes(plain.begin(), plain.end());
    }

    // What a read sets beyond the file form: links, rule names and bindings,
    // runtime state sets, resolved texts.
    static std::string RunTime(DialogResource& r) {
        // The state is written as text because the two resources hold different pointers. Parents
        // appear as UIDs, and the owner only as whether it is this very resource.
        std::ostringstream out;
        auto each = [&](const char* kind, auto& table) {
            for (auto& [id, element] : table) {
                auto& e = element;  // a plain variable: clang 14 names no structured binding in a requires-expression
                Rule& rule = e->mRule;
                out << kind << id << " parent " << uint32_t(e->mParentUID) << " owner " << (e->mpResource == &r)
                    << " rule '" << Str(rule.mName) << "' " << rule.mFlags.mFlags << " state '"
                    << Str(rule.GetStateProperties().GetObjectName()) << "' active " << rule.IsActive() << " logic '"
                    << Str(rule.GetLogicProperties().GetObjectName()) << "' guides "
                    << (e->GetStyleGuides() ? e->GetStyleGuides()->GetSize() : -1);
                for (LogicGroup* group : {&rule.mConditions, &rule.mActions})
                    for (auto& [key, item] : group->mItems) out << " item '" << Str(key) << "' " << item.mParentList.size();
                // Decided at compile time for each table, so element types without a language
                // proxy still compile and simply print no text.
                if constexpr (requires { e->mLangResProxy; }) out << " text '" << Str(e->mLangResProxy.GetText()) << "'";
                out << "\n";
            }
        };
        each("dialog", r.mResDialogs);
        each("branch", r.mResBranches);
        each("item", r.mResItems);
        each("exchange", r.mResExchanges);
        each("line", r.mResLines);
        each("text", r.mResTexts);
        return out.str();
    }

    // Both ways fail, or both succeed with the same run-time state and the same
    // file written back (past the tag, which the writer picks at random).
    void ExpectSameBothWays(const Bytes& bytes, const std::string& label) {
        auto generic = ReadWay(bytes, true);
        auto direct = ReadWay(bytes, false);
        // A failed assertion leaves only this helper, so the caller's loop goes on with its next
        // input. When both reads fail, that counts as agreement.
        ASSERT_EQ(generic == nullptr, direct == nullptr) << label;
        if (!generic) return;
        EXPECT_EQ(RunTime(*direct), RunTime(*generic)) << label;
        const Bytes a = Write(*generic), b = Write(*direct);
        // The sizes are compared first because std::equal takes its length from the first range
        // and would run past a shorter second one. The first four bytes are the tag.
        EXPECT_TRUE(a.size() == b.size() && std::equal(a.begin() + 4, a.end(), b.begin() + 4)) << label;
    }

};

StyleGuideRef Guide(const char* name) {
    StyleGuideRef ref;
    ref.mhStyleGuide = Handle<StyleGuide>(String(name));
    return ref;
}

// Relies on the tree listing its dialog first, with START as that dialog's first branch.
DialogBranch* StartOf(DialogResource& r) { return r.GetDialog(0)->GetBranch(0); }
DialogItem* ItemOf(DialogResource& r) { return StartOf(r)->GetItemAt(StartOf(r)->mItems, 0); }

// Each resource holds a tree of every kind; the case changes what it says.
const struct {
    const char* name;
    // Runs on a fresh tree before the UIDs are given out and the file is written, so elements
    // added here are numbered too.
    std::function<void(DialogResource&)> change;
} kCases[] = {
    {"every kind", [](DialogResource&) {}},
    {"legacy branch",
     [](DialogResource& r) {
         DialogBranch* branch = StartOf(r);
         // The id must be taken before the next statement empties the list. The branch then names
         // its enter item only through the single id, and its exit id points at an ordinary item.
         branch->mEnterItemID = branch->mEnterItems[0];
         branch->mEnterItems = DArray<int>();
         branch->mExitItemID = branch->mItems[0];
     }},
    {"element property sets",
     [](DialogResource& r) {
         ItemOf(r)->mVisConditions.SetKeyValue<int>(String("seen"), 3, true);
         r.GetDialog(0)->mPostActions.SetKeyValue<bool>(String("done"), true, true);
     }},
    {"rule conditions",
     [](DialogResource& r) {
         // Both groups get an entry, since the run-time dump walks conditions and actions alike.
         Rule& rule = ItemOf(r)->mRule;
         rule.mConditions.GetItem(String("door"), true)->SetKeyValue<bool>(String("open"), true, true);
         rule.mActions.GetItem(String(), true)->SetKeyValue<int>(String("count"), 2, true);
         rule.mConditionalProperties.SetKeyValue<int>(String("x"), 1, true);
     }},
    {"rule name and flags",
     [](DialogResource& r) {
         r.GetDialog(0)->mRule.mName = "talk rule";
         r.GetDialog(0)->mRule.ToggleDeactivateAfterPerform();
         StartOf(r)->mRule.mName = "start.rule";
     }},
    {"own style guides",
     [](DialogResource& r) {
         *r.GetDialog(0)->MakeStyleGuides().AddElement() = Guide("bob.style");
         *ItemOf(r)->MakeStyleGuides().AddElement() = Guide("ann.style");
     }},
    {"chores",
     [](DialogResource& r) {
         ItemOf(r)->mhBackgroundChore = Handle<Chore>(String("room.chore"));
         r.GetResExchange(ItemOf(r)->mExchanges[0])->mhChore = Handle<Chore>(String("talk.chore"));
     }},
    {"dependent visibility and texts",
     [](DialogResource& r) {
         ItemOf(r)->mDependentVisBranch = "START";
         ItemOf(r)->mbSpoken = false;
         // These texts come on top of the one in the tree, so the text table holds several
         // entries.
         for (int i = 0; i < 3; ++i) r.CreateText()->mLangResProxy.mLangID = 1;
     }},
    {"many items across buffer pieces",
     [](DialogResource& r) {
         // Each round adds an item, an exchange and a line, so the file grows by 300 elements.
         for (int i = 0; i < 100; ++i) StartOf(r)->AddItem()->AddExchange()->AddLine()->mLangResProxy.mLangID = 1;
     }},
};

TEST_F(DialogElementReads, DirectAndGenericReadsGiveTheSameResource) {
    for (const auto& c : kCases) {
        DialogResource r;
        Tree(r);
        c.change(r);
        // UIDs, so that the parent links the reads make can be told apart.
        uint32_t uid = 0x100u;
        // The counter runs on across the tables, so no two elements share a UID and a link to the
        // wrong parent shows in the dump.
        auto number = [&](auto& table) {
            for (auto& [id, e] : table) e->mUID = uid++;
        };
        number(r.mResDialogs);
        number(r.mResBranches);
        number(r.mResItems);
        number(r.mResExchanges);
        number(r.mResLines);
        number(r.mResTexts);
        // Written once, after the numbering, so both forms below hold the same content.
        const Bytes bytes = Write(r);
        ExpectSameBothWays(bytes, std::string(c.name) + " scrambled");
        ExpectSameBothWays(PlainOf(bytes), std::string(c.name) + " plain");
    }
}

TEST_F(DialogElementReads, DamagedFilesFailOrLoadAlike) {
    DialogResource r;
    Tree(r);
    ItemOf(r)->mVisConditions.SetKeyValue<int>(String("seen"), 3, true);
    const Bytes plain = PlainOf(Write(r));
    // The cuts start after the four tag bytes, so the file is still recognised as plain and the
    // damage falls in its content. Every length from 4 up to one byte short of the whole is tried.
    for (size_t cut = 4; cut < plain.size(); ++cut)
        ExpectSameBothWays(Bytes(plain.begin(), plain.begin() + long(cut)), "cut at " + std::to_string(cut));
    // Flipping the lowest bit changes a value by one, while the top bit can turn a count or length
    // huge or negative. A damaged file may still load; the two ways only have to agree.
    for (size_t at = 4; at < plain.size(); ++at)
        for (uint8_t flip : {0x01, 0x80}) {
            // A fresh copy each time, so exactly one byte differs from the good file.
            Bytes damaged = plain;
            damaged[at] ^= flip;
            ExpectSameBothWays(damaged, "byte " + std::to_string(at) + " ^ " + std::to_string(flip));
        }
}

// The direct reader takes the common bodies, and leaves the rest (and every
// stream a progress hook watches) to the generic operations.
TEST_F(DialogElementReads, OnlyCommonBodiesOfKnownLayoutsAreReadDirectly) {
    // Wraps a single line's body behind the members of an empty resource, which gives a
    // well-formed stream with nothing else to read.
    auto bodyOf = [&](DialogLine& line) {
        DialogResource header;
        return PlainOf(Craft(header, [&](MetaStream& s) { Body(s, line); }));
    };
    auto direct = [&](const Bytes& bytes) {
        MetaStream s;
        EXPECT_TRUE(s.OpenMemoryInPlace(bytes.data(), int(bytes.size()), String("test.dlg")));
        DialogResource header;
        // The header members come first in the file, so they must be read off before the stream
        // stands at the line's body.
        MetaOp_SerializeDefault(&header, GetMetaClassDescription<DialogResource>(), nullptr, &s);
        DialogLine line;
        Rule::ReadMemo memo;
        // Usable is asked first and a refusal skips the read. True also needs the id 5 to arrive,
        // so a read that succeeds with wrong content does not pass.
        return DialogElementReader::Usable<DialogLine>(s) && DialogElementReader::Read(line, s, memo) &&
               line.mLangResProxy.mLangID == 5;
    };
    DialogLine common;
    common.mLangResProxy.mLangID = 5;
    EXPECT_TRUE(direct(bodyOf(common)));

    // Same id as the common line; the one key in its property set is all that makes the direct
    // reader decline.
    DialogLine keyed;
    keyed.mLangResProxy.mLangID = 5;
    keyed.mVisConditions.SetKeyValue<int>(String("seen"), 3, true);
    EXPECT_FALSE(direct(bodyOf(keyed)));

    // Another operation installed for a member's type, then the one mirrored again.
    MetaClassDescription* set = GetMetaClassDescription<PropertySet>();
    MetaOperationEntry* mirrored = set->mOperations[eMetaOpSerialize];
    // It forwards to the very operation it replaces, so the refusal below comes from a different
    // entry being installed, not from different behaviour.
    MetaOperationEntry wrapped{eMetaOpSerialize, "wrapped", [](void* o, MetaClassDescription* c,
                                                               MetaMemberDescription* m, void* u) {
                                   return PropertySet::SerializeOp(o, c, m, u);
                               }};
    // The entry lives on this function's stack while the class description is shared, so the
    // earlier one must be put back before the test ends. The check in between is an EXPECT, which
    // does not leave the function early.
    set->InstallOperation(&wrapped);
    EXPECT_FALSE(direct(bodyOf(common)));
    set->InstallOperation(mirrored);
    EXPECT_TRUE(direct(bodyOf(common)));

    // The hook does nothing; being installed is enough to turn away a body that was read directly
    // just before.
    SetSerializeProgressHook([](const String&) {});
    EXPECT_FALSE(direct(bodyOf(common)));
}

}  // namespace
