// Language-resource proxies over two databases that hold other texts for the
// same ids: bound proxies follow the current database on every read, local
// ones keep their own values, and files keep the id alone.
#include "language/LanguageFixture.h"

#include "anim/Animation.h"
#include "language/LanguageResourceProxy.h"

namespace {

class LanguageResourceProxyTest : public LanguageFixture {
protected:
    void SetUp() override {
        LanguageFixture::SetUp();
        const char* const texts[][3] = {{"english", "Bob", "Hello"}, {"french", "Jean", "Bonjour"}};
        for (const auto& t : texts) {
            LanguageDatabase database;
            database.mLanguageResources[5] = Line(5, t[1], t[2]);
            database.mLanguageResources[5].SetNoAnim(false);
            database.mLanguageResources[6] = Line(6, "ann", "Shared line");
            database.mLanguageResources[6].SetShared(true);
            WriteDatabase(std::string(t[0]) + ".langdb", database);
        }
    }
    static LanguageResourceProxy Bound(int id) {
        LanguageResourceProxy proxy;
        proxy.mLangID = id;
        return proxy;
    }
    static std::string Str(const String& s) { return std::string(s.c_str(), s.size()); }
};

TEST_F(LanguageResourceProxyTest, ABoundProxyFollowsTheCurrentDatabaseAndALocalOneKeepsItsValues) {
    LanguageResourceProxy fresh;
    EXPECT_EQ(Str(fresh.GetText()), "");
    EXPECT_EQ(fresh.GetResource().Get(), nullptr);

    LanguageResourceProxy bound = Bound(5);
    // No database current: nothing to read, the cache as it was.
    EXPECT_FALSE(bound.HasResource());
    EXPECT_EQ(Str(bound.GetText()), "");

    SetLanguageDatabase(String("english.langdb"));
    EXPECT_EQ(Str(bound.GetPrefix()), "Bob");
    EXPECT_EQ(Str(bound.GetText()), "Hello");
    SetLanguageDatabase(String("french.langdb"));
    EXPECT_EQ(Str(bound.GetText()), "Bonjour");
    EXPECT_EQ(Str(bound.GetPrefix()), "Jean");

    // A value set on a bound proxy is overwritten by the next read.
    bound.SetNoAnim(true);
    EXPECT_EQ(bound.mModFlags, uint32_t(LanguageResourceProxy::eModNoAnim));
    EXPECT_FALSE(bound.GetNoAnim());
    bound.SetText(String("Mine"));
    EXPECT_EQ(Str(bound.GetText()), "Bonjour");

    // On a proxy without an entry it lasts, and only the values set reach a record.
    LanguageResourceProxy local = Bound(99);
    local.SetNoAnim(true);
    local.SetText(String("Mine"));
    EXPECT_TRUE(local.GetNoAnim());
    EXPECT_EQ(Str(local.GetText()), "Mine");
    local.SetAnimation(Handle<Animation>(String("wave.anm")));
    LanguageResource record = Line(1, "x", "y");
    record.SetFlags(Flags{LanguageResource::eHideSubtitles});
    local.ApplyModifiers(record);
    EXPECT_TRUE(record.mbNoAnim);
    EXPECT_EQ(record.mhAnimation.GetObjectName(), String("wave.anm"));
    EXPECT_EQ(record.mFlags.mFlags, LanguageResource::eHideSubtitles);

    // A shared record that says something else than the cache; a prefix that
    // differs in case only is no change.
    LanguageResourceProxy shared = Bound(6);
    String prefix, text;
    EXPECT_TRUE(shared.CheckSharedChange(&prefix, &text));
    EXPECT_EQ(Str(prefix) + "|" + Str(text), "ann|Shared line");
    shared.SetPrefix(String("ANN"));
    shared.SetText(String("Shared line"));
    EXPECT_FALSE(shared.CheckSharedChange(&prefix, &text));
    EXPECT_FALSE(bound.CheckSharedChange());  // not shared
}

TEST_F(LanguageResourceProxyTest, ADetachedProxyKeepsItsTextAndIsWrittenAsItsIdAlone) {
    SetLanguageDatabase(String("english.langdb"));
    LanguageResourceProxy proxy = Bound(5);
    proxy.DetachFromDatabase();
    EXPECT_EQ(proxy.mLangID, -1);
    EXPECT_EQ(proxy.mProxyFlags, uint32_t(LanguageResourceProxy::eDetached));
    EXPECT_EQ(Str(proxy.GetText()), "Hello");
    SetLanguageDatabase(String("french.langdb"));
    EXPECT_EQ(Str(proxy.GetText()), "Hello");
    // A local proxy: nothing changes.
    LanguageResourceProxy local = Bound(99);
    local.DetachFromDatabase();
    EXPECT_EQ(local.mLangID, 99);
    EXPECT_EQ(local.mProxyFlags, 0u);

    const std::string file = Written(proxy, "proxy.bin");
    EXPECT_EQ(ReadWithPython(file, "--proxy"),
              "{\"classes\": [\"class LanguageResourceProxy\"], \"id\": -1, \"body\": \"ffffffff\"}");
    auto read = [&](const std::string& bytes) {
        LanguageResourceProxy back;
        back.mLangID = 42;
        MetaStream in;
        EXPECT_TRUE(in.OpenMemory(bytes.data(), int(bytes.size()), String("proxy.bin")));
        PerformSerialize(&back, GetMetaClassDescription<LanguageResourceProxy>(), in);
        EXPECT_FALSE(in.HasFailed());
        return back;
    };
    LanguageResourceProxy back = read(file);
    EXPECT_EQ(back.mLangID, -1);
    EXPECT_EQ(Str(back.GetText()), "");
    // A bound one reads back filled from the current database at once.
    LanguageResourceProxy bound = Bound(5);
    back = read(Written(bound, "proxy.bin"));
    EXPECT_EQ(back.mLangID, 5);
    EXPECT_EQ(Str(back.CachedText()), "Bonjour");
}

TEST_F(LanguageResourceProxyTest, CopiesKeepTheIdAndTheTargetsOwnFlags) {
    SetLanguageDatabase(String("english.langdb"));
    LanguageResourceProxy source = Bound(5);
    source.SetFlags(Flags{LanguageResource::eIsVoiced});
    source.mProxyFlags = LanguageResourceProxy::eFilledFromResource | LanguageResourceProxy::eDetached;
    const LanguageResourceProxy copy(source);
    EXPECT_EQ(copy.mLangID, 5);
    EXPECT_EQ(copy.mProxyFlags, 0u);
    EXPECT_EQ(copy.mModFlags, uint32_t(LanguageResourceProxy::eModFlags));
    EXPECT_EQ(copy.CachedFlags().mFlags, LanguageResource::eIsVoiced);
    LanguageResourceProxy target = Bound(99);
    target.mProxyFlags = LanguageResourceProxy::eFilledFromResource;
    target = source;
    EXPECT_EQ(target.mLangID, 5);
    EXPECT_EQ(target.mProxyFlags, uint32_t(LanguageResourceProxy::eFilledFromResource));
    EXPECT_EQ(Str(target.GetText()), "Hello");
    // A source that never held a value leaves none behind.
    target = LanguageResourceProxy();
    EXPECT_EQ(target.mLangID, -1);
    EXPECT_EQ(Str(target.GetText()), "");
    EXPECT_EQ(target.CachedFlags().mFlags, 0);
    EXPECT_EQ(target.mModFlags, 0u);
}

TEST_F(LanguageResourceProxyTest, LocalTextsArePreparedAndQuotedFromTheCache) {
    LanguageResourceProxy proxy;
    proxy.SetPrefix(String(" \tbob m\xC3\xA9nard\r\n"));
    EXPECT_EQ(Str(proxy.CachedPrefix()), "BOB M\xC3\xA9NARD");
    proxy.SetText(String("  Hello\r\nworld\rthere \r\n"));
    EXPECT_EQ(Str(proxy.CachedText()), "Hello\nworld\nthere");
    EXPECT_EQ(Str(proxy.GetQuotedText()), "\"BOB M\xC3\xA9NARD: Hello\nworld\nthere\"");
    proxy.SetPrefix(String("  "));
    EXPECT_EQ(Str(proxy.GetQuotedText()), "\"Hello\nworld\nthere\"");

    // Quoting does not refresh: a bound proxy shows what it cached last.
    SetLanguageDatabase(String("english.langdb"));
    LanguageResourceProxy bound = Bound(5);
    EXPECT_EQ(Str(bound.GetQuotedText()), "\"\"");
    bound.GetText();
    EXPECT_EQ(Str(bound.GetQuotedText()), "\"Bob: Hello\"");
    bound.ClearCachedValues();
    EXPECT_EQ(Str(bound.GetQuotedText()), "\"\"");
    EXPECT_EQ(bound.mLangID, 5);
}

}  // namespace
