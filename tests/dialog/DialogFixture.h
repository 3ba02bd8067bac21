#pragma once
// Dialog tests: the language fixture's game folder, cache and preferences, the
// element defaults registered, and dialog files written and read by the
// engine's own serialiser in memory.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialog/DialogResource.h"
#include "language/LanguageFixture.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"

class DialogFixture : public LanguageFixture {
protected:
    void SetUp() override {
        LanguageFixture::SetUp();
        RegisterDialogElementClasses();
    }

    using Bytes = std::vector<uint8_t>;

    static Bytes Write(DialogResource& resource, const char* name = "test.dlg") {
        Bytes bytes;
        MetaStream stream;
        EXPECT_TRUE(stream.OpenMemoryWrite(String(name), &bytes));
        PerformSerialize(&resource, GetMetaClassDescription<DialogResource>(), stream);
        EXPECT_TRUE(stream.Close());
        return bytes;
    }
    // The resource the bytes hold; null when the read fails.
    static std::unique_ptr<DialogResource> Read(const Bytes& bytes, const char* name = "test.dlg") {
        auto resource = std::make_unique<DialogResource>();
        MetaStream stream;
        if (!stream.OpenMemory(bytes.data(), int(bytes.size()), String(name))) return nullptr;
        PerformSerialize(resource.get(), GetMetaClassDescription<DialogResource>(), stream);
        if (stream.HasFailed()) return nullptr;
        return resource;
    }
    // A file of `resource`'s declared members followed by what `body` writes.
    static Bytes Craft(DialogResource& resource, const std::function<void(MetaStream&)>& body) {
        Bytes bytes;
        MetaStream stream;
        EXPECT_TRUE(stream.OpenMemoryWrite(String("crafted.dlg"), &bytes));
        MetaOp_SerializeDefault(&resource, GetMetaClassDescription<DialogResource>(), nullptr, &stream);
        body(stream);
        EXPECT_TRUE(stream.Close());
        return bytes;
    }
    template <class T>
    static void Body(MetaStream& stream, T& element) {
        PerformSerialize(&element, GetMetaClassDescription<T>(), stream);
    }

    // A dialog listed at the top, its START branch, an item, an enter item, an
    // exchange and a line, a solo item and a text: one element of each kind.
    static DialogDialog* Tree(DialogResource& r, const char* name = "talk") {
        DialogDialog* dialog = nullptr;
        r.mDialogs.Push(r.AddResDialog(&dialog));
        dialog->mName = name;
        DialogBranch* start = dialog->GetBranch(0);
        DialogItem* item = start->AddItem();
        start->AddEnterItem();
        item->AddExchange()->AddLine()->mLangResProxy.mLangID = 1;
        DialogItem* solo = nullptr;
        r.mSoloItems.Push(r.AddResItem(String("alone"), &solo));
        DialogText* text = nullptr;
        r.mTexts.Push(r.AddResText(String("title"), &text));
        text->mLangResProxy.mLangID = 1;
        return dialog;
    }
    static size_t Elements(const DialogResource& r) {
        return r.mResDialogs.size() + r.mResBranches.size() + r.mResItems.size() + r.mResExchanges.size() +
               r.mResLines.size() + r.mResTexts.size();
    }
    static std::string Str(const String& s) { return std::string(s.c_str(), s.size()); }
};
