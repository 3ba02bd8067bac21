/*
 * Checks how described objects are written to and read from a MetaStream. WriteObject and
 * LoadObject carry a test object through a file in a temporary mounted folder. Other tests build
 * files by hand from a class list and a body of raw bytes, to reach layouts the writer would not
 * produce. A file names each class with a version CRC; when that is not the CRC of the running
 * class, the stored layout is looked up and members are matched by name. The fixture installs the
 * operations for the built-in types before each test, which also undoes replacements made on them.
 */
#include "meta/MetaSerialize.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/Long.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaOpIntrinsics.h"
#include "meta/MetaStream.h"
#include "meta/SerializedVersionInfo.h"
#include "resource/HandleBase.h"
#include "resource/ObjCache.h"
#include "meta/StreamTestSupport.h"

namespace {

struct Pair {
    int mA = 0;
    int mB = 0;
    static MetaClassDescription* RegisterMetaMembers();
};

// The whole class is kept out of files by its flag, so after a load mX holds the constructed 5
// whatever was in the object written.
struct Hidden {
    int mX = 5;
    static MetaClassDescription* RegisterMetaMembers();
};

// Covers each built-in kind next to a nested class. mHidden and mSkipped must not reach the file:
// one is excluded by its class, the other by its member flag.
struct Record {
    int mCount = 0;
    String mName;
    bool mbOn = false;
    Pair mPair;
    Hidden mHidden;
    float mScale = 0;
    double mPrecise = 0;
    short mShort = 0;
    unsigned char mByte = 0;
    ULong mBig = 0;
    int mSkipped = 3;
    static MetaClassDescription* RegisterMetaMembers();
};

// One class name, two layouts: what an older build wrote and what this build reads.
struct LayoutOld {
    int mKeep = 0;
    String mRenamedText;
    int mRenamedInt = 0;
    int mRetyped = 0;
    String mLast;
    static MetaClassDescription* RegisterMetaMembers();
};

// Against the old layout, mRetyped changes from int to ULong, mAdded is new and the two renamed
// members have no counterpart. The 42 shows whether a load leaves a new member alone.
struct LayoutNew {
    int mKeep = 0;
    ULong mRetyped = 0;
    int mAdded = 42;
    String mLast;
    static MetaClassDescription* RegisterMetaMembers();
};

struct VersionFoo {
    int mX = 0;
    static MetaClassDescription* RegisterMetaMembers();
};

// A resource class read by the cache through the default Load.
struct Saved {
    String mText;
    int mValue = 0;
    static MetaClassDescription* RegisterMetaMembers();
};

// The real layout is a plain int. DamagedFileLoadsNothing saves another layout under this class's
// name, in which the member is of the class itself.
struct SelfRef {
    int mA = 0;
    static MetaClassDescription* RegisterMetaMembers();
};

// Kept apart for the test that builds version information with file saving switched on, as that
// test discards what the description already holds.
struct Switched {
    int mY = 0;
    static MetaClassDescription* RegisterMetaMembers();
};

// Members of every kind a read takes in one walk: numbers in a row, a class of
// numbers only, a class holding a text and a class, texts, a bool.
struct Inner {
    float mF = 0;
    String mText;
    Pair mP;
    static MetaClassDescription* RegisterMetaMembers();
};

struct Nest {
    int mA = 0;
    Pair mPair;
    bool mbOn = false;
    Inner mInner;
    String mName;
    double mD = 0;
    short mS = 0;
    unsigned char mC = 0;
    static MetaClassDescription* RegisterMetaMembers();
};

// mText starts as "kept" to tell a text that was never assigned from one read as empty. mAfter
// shows whether reading went on at the right place.
struct TextThen {
    String mText = "kept";
    int mAfter = 0;
    static MetaClassDescription* RegisterMetaMembers();
};

// mAfter follows a class in a block, so it comes out wrong if the reader does not leave that block
// exactly at its end.
struct PairThen {
    Pair mPair;
    int mAfter = 0;
    static MetaClassDescription* RegisterMetaMembers();
};

} // namespace

template <> struct MetaTypeName<Pair> : MetaNamed<"class SerializePair"> {};
template <> struct MetaTypeName<Hidden> : MetaNamed<"class SerializeHidden"> {};
template <> struct MetaTypeName<Record> : MetaNamed<"class SerializeRecord"> {};
// Both layouts share one name on purpose. A file names its class by this text, so only the version
// CRC tells which of the two wrote it.
template <> struct MetaTypeName<LayoutOld> : MetaNamed<"class SerializeLayout"> {};
template <> struct MetaTypeName<LayoutNew> : MetaNamed<"class SerializeLayout"> {};
template <> struct MetaTypeName<VersionFoo> : MetaNamed<"class Foo"> {};
template <> struct MetaTypeName<Saved> : MetaNamed<"class SerializeSaved"> {};
template <> struct MetaTypeName<SelfRef> : MetaNamed<"class SerializeSelf"> {};
template <> struct MetaTypeName<Switched> : MetaNamed<"class SerializeSwitched"> {};
template <> struct MetaTypeName<Inner> : MetaNamed<"class SerializeInner"> {};
template <> struct MetaTypeName<Nest> : MetaNamed<"class SerializeNest"> {};
template <> struct MetaTypeName<TextThen> : MetaNamed<"class SerializeTextThen"> {};
template <> struct MetaTypeName<PairThen> : MetaNamed<"class SerializePairThen"> {};

namespace {

MetaClassDescription* Pair::RegisterMetaMembers()
{
    MetaRegistrar<Pair> r;
    r.Member<&Pair::mA>("mA");
    r.Member<&Pair::mB>("mB");
    return r.Done();
}

MetaClassDescription* Hidden::RegisterMetaMembers()
{
    MetaRegistrar<Hidden> r;
    // Has the effect that the class writes nothing, is not listed in the file and gets a version
    // CRC of 0 with no members.
    r.Flags(ClassFlag_NotSerialized);
    r.Member<&Hidden::mX>("mX");
    return r.Done();
}

MetaClassDescription* Record::RegisterMetaMembers()
{
    MetaRegistrar<Record> r;
    r.Member<&Record::mCount>("mCount");
    r.Member<&Record::mName>("mName");
    r.Member<&Record::mbOn>("mbOn");
    r.Member<&Record::mPair>("mPair");
    r.Member<&Record::mHidden>("mHidden");
    r.Member<&Record::mScale>("mScale");
    r.Member<&Record::mPrecise>("mPrecise");
    r.Member<&Record::mShort>("mShort");
    r.Member<&Record::mByte>("mByte");
    r.Member<&Record::mBig>("mBig");
    r.Member<&Record::mSkipped>("mSkipped", MemberFlag_NotSerialized);
    return r.Done();
}

MetaClassDescription* LayoutOld::RegisterMetaMembers()
{
    MetaRegistrar<LayoutOld> r;
    r.Member<&LayoutOld::mKeep>("mKeep");
    r.Member<&LayoutOld::mRenamedText>("mRenamedText");
    r.Member<&LayoutOld::mRenamedInt>("mRenamedInt");
    r.Member<&LayoutOld::mRetyped>("mRetyped");
    r.Member<&LayoutOld::mLast>("mLast");
    return r.Done();
}

MetaClassDescription* LayoutNew::RegisterMetaMembers()
{
    MetaRegistrar<LayoutNew> r;
    r.Member<&LayoutNew::mKeep>("mKeep");
    r.Member<&LayoutNew::mRetyped>("mRetyped");
    r.Member<&LayoutNew::mAdded>("mAdded");
    r.Member<&LayoutNew::mLast>("mLast");
    return r.Done();
}

MetaClassDescription* VersionFoo::RegisterMetaMembers()
{
    MetaRegistrar<VersionFoo> r;
    r.Member<&VersionFoo::mX>("mX");
    return r.Done();
}

MetaClassDescription* Saved::RegisterMetaMembers()
{
    MetaRegistrar<Saved> r;
    // The extension matches the one the cache and writeback tests give their files.
    r.Resource("ssav", "Saved test resource");
    r.Member<&Saved::mText>("mText");
    r.Member<&Saved::mValue>("mValue");
    return r.Done();
}

MetaClassDescription* SelfRef::RegisterMetaMembers()
{
    MetaRegistrar<SelfRef> r;
    r.Member<&SelfRef::mA>("mA");
    return r.Done();
}

MetaClassDescription* Switched::RegisterMetaMembers()
{
    MetaRegistrar<Switched> r;
    r.Member<&Switched::mY>("mY");
    return r.Done();
}

MetaClassDescription* Inner::RegisterMetaMembers()
{
    MetaRegistrar<Inner> r;
    r.Member<&Inner::mF>("mF");
    r.Member<&Inner::mText>("mText");
    r.Member<&Inner::mP>("mP");
    return r.Done();
}

MetaClassDescription* Nest::RegisterMetaMembers()
{
    MetaRegistrar<Nest> r;
    r.Member<&Nest::mA>("mA");
    r.Member<&Nest::mPair>("mPair");
    r.Member<&Nest::mbOn>("mbOn");
    r.Member<&Nest::mInner>("mInner");
    r.Member<&Nest::mName>("mName");
    r.Member<&Nest::mD>("mD");
    r.Member<&Nest::mS>("mS");
    r.Member<&Nest::mC>("mC");
    return r.Done();
}

MetaClassDescription* TextThen::RegisterMetaMembers()
{
    MetaRegistrar<TextThen> r;
    r.Member<&TextThen::mText>("mText");
    r.Member<&TextThen::mAfter>("mAfter");
    return r.Done();
}

MetaClassDescription* PairThen::RegisterMetaMembers()
{
    MetaRegistrar<PairThen> r;
    r.Member<&PairThen::mPair>("mPair");
    r.Member<&PairThen::mAfter>("mAfter");
    return r.Done();
}

// The class list of a hand-made file: each class under its running version.
template <class... T>
std::string ClassList()
{
    // A count, then for each class the length of its name, the name and its version CRC, in the
    // order of the template arguments. Using the running CRC makes the reader take the body as the
    // current layout.
    std::string list = U32(uint32_t(sizeof...(T)));
    const auto add = [&](MetaClassDescription* type) {
        const std::string name = type->mpTypeName;
        list += U32(uint32_t(name.size())) + name + U32(type->GetSerializedVersionInfo()->mVersionCrc);
    };
    (add(GetMetaClassDescription<T>()), ...);
    return list;
}

// Returns false if the file cannot be opened; otherwise the result is what Close reports.
template <class T>
bool WriteObject(MountedFolder& dir, const char* name, T& object)
{
    MetaStream s;
    if (!s.Open(dir.Path(name), MetaStream::eMode_Write))
        return false;
    PerformSerialize(&object, GetMetaClassDescription<T>(), s);
    return s.Close();
}

// Calls the default load directly with no object, so the load creates one. The caller owns the
// result and frees it through the class description's Delete; a failed load gives null.
template <class T>
T* LoadObject(MountedFolder& dir, const char* name)
{
    MetaLoadRequest request;
    request.mName = dir.Path(name);
    MetaOp_LoadDefault(nullptr, GetMetaClassDescription<T>(), nullptr, &request);
    // The success flag and the object must agree: neither a failure that still hands out an object
    // nor a success without one is accepted.
    EXPECT_EQ(request.mbLoaded != 0, request.mpObject != nullptr);
    return static_cast<T*>(request.mpObject);
}

class MetaSerializeTest : public testing::Test {
protected:
    void SetUp() override
    {
        RegisterIntrinsicSerialize();
        RegisterIntrinsicConvertFrom();
    }
    // A test fixture is built anew for each test, so no file carries over from one test to the
    // next.
    MountedFolder mDir;
};

} // namespace

// Members in declared order, each in a length block unless its type is unblocked;
// the class list holds every class that wrote itself.
TEST_F(MetaSerializeTest, MemberLayoutAndRoundTrip)
{
    Record r;
    r.mCount = -7;
    r.mName = "ab";
    r.mbOn = true;
    r.mPair.mA = 1;
    r.mPair.mB = 2;
    r.mHidden.mX = 9;
    r.mScale = 0.5f;
    r.mPrecise = -2.25;
    r.mShort = -2;
    r.mByte = 200;
    r.mBig = 0xFFFFFFF0u;
    // This 11 and the 9 in mHidden must not come back; the load has to show the constructed 3 and
    // 5.
    r.mSkipped = 11;
    ASSERT_TRUE(WriteObject(mDir, "record.bin", r));

    std::string section = SectionOf(mDir.ReadFile("record.bin"));
    // A block length counts its own four bytes: the name takes 4 + 4 + 2 = 10 and the pair 4 + 4 +
    // 4 = 12. The bool is the character 1, not a byte of value 1. Numbers stand without a block,
    // -7 as 0xFFFFFFF9, 0.5f as 0x3F000000 and -2 as FE FF. Nothing stands between the pair and
    // mScale, where mHidden would be.
    const std::string body = U32(0xFFFFFFF9) + U32(10) + U32(2) + "ab" + "1" + U32(12) + U32(1) + U32(2) +
                             U32(0x3F000000) + std::string("\0\0\0\0\0\0\x02\xC0", 8) + "\xFE\xFF" + "\xC8" +
                             U32(0xFFFFFFF0);
    // A shorter section would make the unsigned subtraction below wrap around, and substr would
    // throw.
    ASSERT_GE(section.size(), body.size());
    // Only the tail is compared, since the class list comes before the body.
    EXPECT_EQ(section.substr(section.size() - body.size()), body);
    uint32_t recordCrc = GetMetaClassDescription<Record>()->GetSerializedVersionInfo()->mVersionCrc;
    MetaStream header;
    ASSERT_TRUE(header.Open(mDir.Path("record.bin"), MetaStream::eMode_Read));
    ASSERT_NE(header.FindVersionInfo("class SerializeRecord"), nullptr);
    EXPECT_EQ(header.FindVersionInfo("class SerializeRecord")->mVersionCrc, recordCrc);
    EXPECT_NE(header.FindVersionInfo("class SerializePair"), nullptr);
    // A class that wrote nothing must not be listed either.
    EXPECT_EQ(header.FindVersionInfo("class SerializeHidden"), nullptr);

    Record* back = LoadObject<Record>(mDir, "record.bin");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->mCount, -7);
    EXPECT_EQ(back->mName, "ab");
    EXPECT_TRUE(back->mbOn);
    EXPECT_EQ(back->mPair.mA, 1);
    EXPECT_EQ(back->mPair.mB, 2);
    EXPECT_EQ(back->mHidden.mX, 5);
    EXPECT_EQ(back->mScale, 0.5f);
    EXPECT_EQ(back->mPrecise, -2.25);
    EXPECT_EQ(back->mShort, -2);
    EXPECT_EQ(back->mByte, 200);
    EXPECT_EQ(uint32_t(back->mBig), 0xFFFFFFF0u);
    EXPECT_EQ(back->mSkipped, 3);
    GetMetaClassDescription<Record>()->Delete(back);
}

// A file that ends early or lies about a length gives no object at all.
TEST_F(MetaSerializeTest, DamagedFileLoadsNothing)
{
    Record r;
    r.mName = "a longer name that spans blocks";
    ASSERT_TRUE(WriteObject(mDir, "record.bin", r));
    std::string file = mDir.ReadFile("record.bin");
    std::string section = SectionOf(file);
    // The first cut loses the last byte of mBig. The second ends inside mPair.mB, because the
    // numbers after the pair take 4 + 8 + 2 + 1 + 4 = 19 bytes. The third keeps only the first 60
    // bytes.
    for (size_t cut : {section.size() - 1, section.size() - 20, size_t(60)}) {
        mDir.WriteFile("cut.bin", MakeFile(MetaStream::kTagScrambled, section.substr(0, cut), kSmallBlocks));
        EXPECT_EQ(LoadObject<Record>(mDir, "cut.bin"), nullptr) << cut;
    }
    // The name's length made huge.
    size_t at = section.find(U32(31) + "a longer");
    ASSERT_NE(at, std::string::npos);
    std::string hostile = section;
    // Replaces four bytes by four, so the rest of the section stays where it was and only the
    // claimed length is wrong.
    hostile.replace(at, 4, U32(0x7FFFFFF0));
    mDir.WriteFile("hostile.bin", MakeFile(MetaStream::kTagPlain, hostile, kSmallBlocks));
    EXPECT_EQ(LoadObject<Record>(mDir, "hostile.bin"), nullptr);
    // A stored layout whose member is of the class itself nests without end.
    SerializedVersionInfo self;
    self.mTypeName = "class SerializeSelf";
    self.mVersionCrc = 77;
    SerializedVersionInfo::MemberDesc* loop = self.mMembers.AddElement();
    loop->mName = "mA";
    loop->mType = "class SerializeSelf";
    loop->mSize = 4;
    // Puts the layout where a read can look it up by class name and CRC; the file below asks for
    // exactly this version 77.
    SerializedVersionInfo::Save(self);
    // One listed class with a name of 19 characters, its version 77, then a body of four bytes.
    mDir.WriteFile("self.bin", MakeFile(MetaStream::kTagPlain, U32(1) + U32(19) + "class SerializeSelf" + U32(77) + U32(5),
                                        kSmallBlocks));
    EXPECT_EQ(LoadObject<SelfRef>(mDir, "self.bin"), nullptr);
    // A file that does not list the class holds no object of it: refused, not
    // loaded as an empty one.
    mDir.WriteFile("other.bin", MakeFile(MetaStream::kTagPlain, U32(0), kSmallBlocks));
    EXPECT_EQ(LoadObject<Record>(mDir, "other.bin"), nullptr);
}

// The object cache loads a resource through the default Load; a damaged file fails.
TEST_F(MetaSerializeTest, CacheLoadsThroughTheDefaultLoad)
{
    // Has to exist before the handles below ask for their objects.
    ObjCache cache;
    Saved saved;
    saved.mText = "hello";
    saved.mValue = 12;
    ASSERT_TRUE(WriteObject(mDir, "good.ssav", saved));
    std::string section = SectionOf(mDir.ReadFile("good.ssav"));
    // The last member is the four-byte mValue, so two missing bytes leave it half there and the
    // load must fail.
    mDir.WriteFile("cut.ssav", MakeFile(MetaStream::kTagPlain, section.substr(0, section.size() - 2), kSmallBlocks));
    {
        // The inner scope ends the life of both handles before the cache is shut down.
        Handle<Saved> good(String("good.ssav"));
        ASSERT_NE(good.GetObject().Get(), nullptr);
        EXPECT_EQ(good->mText, "hello");
        EXPECT_EQ(good->mValue, 12);
        Handle<Saved> cut(String("cut.ssav"));
        EXPECT_EQ(cut.GetHandleObjectPointer(), nullptr);
    }
    cache.Shutdown();
}

// Writeback completes a bare name to the folder that holds the file, rewrites it and
// gives it back its read-only state.
TEST_F(MetaSerializeTest, WritebackRewritesInPlace)
{
    Saved saved;
    saved.mText = "first";
    ASSERT_TRUE(WriteObject(mDir, "back.ssav", saved));
    // Writing over a read-only file would normally be refused, so the writeback has to lift the
    // protection and put it back afterwards.
    std::filesystem::permissions(mDir.Native("back.ssav"), std::filesystem::perms::owner_read);
    saved.mText = "second";
    MetaWritebackRequest request;
    request.mName = "back.ssav";
    // The object is given directly and the request carries only the bare name, without a folder.
    MetaOp_WritebackDefault(&saved, GetMetaClassDescription<Saved>(), nullptr, &request);
    Saved* back = LoadObject<Saved>(mDir, "back.ssav");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->mText, "second");
    GetMetaClassDescription<Saved>()->Delete(back);
    auto perms = std::filesystem::status(mDir.Native("back.ssav")).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::owner_write, std::filesystem::perms::none);
    // The folder holds this one file, so no temporary or backup copy was left beside it.
    EXPECT_EQ(mDir.Listing(), "back.ssav");
}

// An older layout is read member by name: renamed members are skipped, a changed type
// is converted, a new member keeps its constructed value. Written files are scrambled,
// so every skip crosses scrambled blocks.
TEST_F(MetaSerializeTest, OlderLayoutReadByMemberName)
{
    MetaClassDescription* oldClass = GetMetaClassDescription<LayoutOld>();
    MetaClassDescription* newClass = GetMetaClassDescription<LayoutNew>();
    // With equal CRCs the old file would pass for the current layout and the test would never
    // reach the matching by name.
    ASSERT_NE(oldClass->GetSerializedVersionInfo()->mVersionCrc, newClass->GetSerializedVersionInfo()->mVersionCrc);
    // The file itself carries only name and CRC, so the old layout has to be saved for the load to
    // learn what its members were.
    SerializedVersionInfo::Save(*oldClass->GetSerializedVersionInfo());

    // The text is skipped when read back, so its length varies how far the reader must jump:
    // nothing, one byte or 300.
    for (size_t textLength : {size_t(0), size_t(1), size_t(300)}) {
        LayoutOld before;
        before.mKeep = 17;
        before.mRenamedText = String(std::string(textLength, 'q').c_str());
        before.mRenamedInt = 99;
        before.mRetyped = 123456;
        before.mLast = "last";
        ASSERT_TRUE(WriteObject(mDir, "layout.bin", before));
        // The same section in an unscrambled file, so both kinds of file go through identical
        // skips.
        mDir.WriteFile("plain.bin", MakeFile(MetaStream::kTagPlain, SectionOf(mDir.ReadFile("layout.bin")),
                                             kSmallBlocks));

        for (const char* name : {"layout.bin", "plain.bin"}) {
            LayoutNew* after = LoadObject<LayoutNew>(mDir, name);
            ASSERT_NE(after, nullptr) << textLength << name;
            EXPECT_EQ(after->mKeep, 17);
            // Stored as an int and read into a ULong, so the value passes through a conversion and
            // is not read in place.
            EXPECT_EQ(uint32_t(after->mRetyped), 123456u);
            EXPECT_EQ(after->mAdded, 42);
            // This member comes after the skipped ones, so a jump of the wrong length would show
            // up here.
            EXPECT_EQ(after->mLast, "last") << textLength << name;
            newClass->Delete(after);
        }
    }
}

// The version CRC covers the blocked flag, member names and declared type names.
TEST(SerializedVersionInfoTest, CrcAndFileNames)
{
    SerializedVersionInfo* foo = GetMetaClassDescription<VersionFoo>()->GetSerializedVersionInfo();
    // The number is fixed because files carry it: if the computation changed, files already
    // written would seem to hold another version of the class.
    EXPECT_EQ(foo->mVersionCrc, 0x0D068911u);
    EXPECT_TRUE(foo->mbBlocked);
    ASSERT_EQ(foo->mMembers.GetSize(), 1);
    EXPECT_EQ(foo->mMembers[0].mName, "mX");
    EXPECT_EQ(foo->mMembers[0].mType, "int");
    // An int is stored without a length block and takes 4 bytes, which is what lets a reader step
    // over it.
    EXPECT_FALSE(foo->mMembers[0].mbBlocked);
    EXPECT_EQ(foo->mMembers[0].mSize, 4);
    // The CRC is written in base 36 with lower-case letters and no padding: 0x0D068911 is
    // 218532113, which gives 3m3wgh. The largest CRC needs seven digits and zero is a single 0.
    EXPECT_EQ(SerializedVersionInfo::MakeFileName("class Foo", 0x0D068911u), "Foo(3m3wgh).vers");
    EXPECT_EQ(SerializedVersionInfo::MakeFileName("class Foo", 0xFFFFFFFFu), "Foo(1z141z3).vers");
    EXPECT_EQ(SerializedVersionInfo::MakeFileName("class Foo", 0), "Foo(0).vers");
    // "class " is dropped wherever it stands and the angle brackets become underscores. Below,
    // "struct " is not dropped: its blank, the colons and the star become one underscore each.
    EXPECT_EQ(SerializedVersionInfo::MakeFileName("class DCArray<class String>", 0), "DCArray_String_(0).vers");
    EXPECT_EQ(SerializedVersionInfo::MakeFileName("struct A::B *", 1), "struct_A__B__(1).vers");
    // Removing the inner "class " joins the pieces into another "class ", which must go as well,
    // so the removal repeats until none is left.
    EXPECT_EQ(SerializedVersionInfo::MakeFileName("claclass ss Foo", 0), "Foo(0).vers");

    // The version records describe themselves; a CRC is an unsigned long.
    MetaClassDescription* memberDesc = GetMetaClassDescription<SerializedVersionInfo::MemberDesc>();
    EXPECT_STREQ(memberDesc->mpTypeName, "struct SerializedVersionInfo::MemberDesc");
    ASSERT_NE(memberDesc->FindMember("mVersionCrc"), nullptr);
    EXPECT_STREQ(memberDesc->FindMember("mVersionCrc")->GetTypeDescription()->mpTypeName, "unsigned long");

    SerializedVersionInfo* hidden = GetMetaClassDescription<Hidden>()->GetSerializedVersionInfo();
    // A class kept out of files still has version information, but an empty one with a CRC of 0.
    EXPECT_EQ(hidden->mVersionCrc, 0u);
    EXPECT_EQ(hidden->mMembers.GetSize(), 0);
}

// Saved layouts read back field for field; a missing one is looked for once.
TEST(SerializedVersionInfoTest, SaveAndFind)
{
    MountedFolder dir;
    SerializedVersionInfo* record = GetMetaClassDescription<Record>()->GetSerializedVersionInfo();
    SerializedVersionInfo::Save(*record);
    EXPECT_EQ(record->mFileName, SerializedVersionInfo::MakeFileName("class SerializeRecord", record->mVersionCrc));
    SerializedVersionInfo* found = SerializedVersionInfo::Find(record->mTypeName, record->mVersionCrc);
    ASSERT_NE(found, nullptr);
    // The lookup yields a separate copy built from the saved file, not the information of the
    // running class, so the comparisons below do test the saving and reading.
    EXPECT_NE(found, record);
    EXPECT_EQ(found->mFileName, record->mFileName);
    EXPECT_EQ(found->mSize, record->mSize);
    EXPECT_EQ(found->mbBlocked, record->mbBlocked);
    ASSERT_EQ(found->mMembers.GetSize(), record->mMembers.GetSize());
    for (int i = 0; i < found->mMembers.GetSize(); ++i) {
        EXPECT_EQ(found->mMembers[i].mName, record->mMembers[i].mName);
        EXPECT_EQ(found->mMembers[i].mType, record->mMembers[i].mType);
        EXPECT_EQ(found->mMembers[i].mbBlocked, record->mMembers[i].mbBlocked);
        EXPECT_EQ(found->mMembers[i].mSize, record->mMembers[i].mSize);
        EXPECT_EQ(found->mMembers[i].mVersionCrc, record->mMembers[i].mVersionCrc);
    }
    // Layouts found (or not) are kept for the whole process: each run asks for a version
    // no run before asked for.
    static uint32_t run = 0;
    const uint32_t version = 5 + run++;
    EXPECT_EQ(SerializedVersionInfo::Find("class NoSuchClass", version), nullptr);
    // The file now exists but is empty. Asking again for the same version gives a layout without
    // members where the first request gave null.
    dir.WriteFile("Meta/NoSuchClass(" + std::to_string(version) + ").vers", "");
    SerializedVersionInfo* second = SerializedVersionInfo::Find("class NoSuchClass", version);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->mMembers.GetSize(), 0);

    // With the switch on, building a class's information writes its version file. The
    // information stays on the description once built: a repeated run builds it afresh.
    MetaClassDescription* switchedType = GetMetaClassDescription<Switched>();
    // Takes ownership of the information built by an earlier run, or of null on the first, and
    // frees it when the test ends. Clearing the pointer in the next step makes the description
    // build it again.
    std::unique_ptr<SerializedVersionInfo> earlier(switchedType->mpVersionInfo);
    switchedType->mpVersionInfo = nullptr;
    SerializedVersionInfo::sbSaveVersionFiles = true;
    SerializedVersionInfo* switched = GetMetaClassDescription<Switched>()->GetSerializedVersionInfo();
    // The switch is global, so it goes off at once to keep later tests from writing version files.
    SerializedVersionInfo::sbSaveVersionFiles = false;
    EXPECT_FALSE(dir.ReadFile("Meta/" + std::string(switched->mFileName.c_str())).empty());
    // The version file lies in the Meta folder and does not show up in the listing.
    EXPECT_EQ(dir.Listing(), "");
}

// A Serialize installed on a member's type after the class was first read is used
// by every later read.
namespace {
// Counts the calls of the replacement, to prove that it ran and was not bypassed by a faster path.
int gCountedReads = 0;
MetaOpResult CountedIntRead(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    // Consumes the same four bytes as the ordinary read, so what follows stays in place. The added
    // 1000 marks a value that came through here.
    ++gCountedReads;
    MetaStream& stream = *static_cast<MetaStream*>(userData);
    *static_cast<int*>(object) = int(stream.ReadU32()) + 1000;
    return eMetaOpSuccess;
}

// Loaded objects are freed through their description, as in the other tests, also when an ASSERT
// leaves the test early.
struct PairDeleter {
    void operator()(Pair* p) const { GetMetaClassDescription<Pair>()->Delete(p); }
};
using PairPtr = std::unique_ptr<Pair, PairDeleter>;
} // namespace

TEST_F(MetaSerializeTest, LaterInstalledOperationsAreUsedByLaterReads)
{
    Pair p;
    p.mA = 1;
    p.mB = 2;
    ASSERT_TRUE(WriteObject(mDir, "pair.bin", p));
    // This first read has to come before the installation: anything the reader keeps about the
    // class is then already set up with the old operation.
    PairPtr first(LoadObject<Pair>(mDir, "pair.bin"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->mA, 1);

    static MetaOperationEntry counted{eMetaOpSerialize, "counted", &CountedIntRead};
    GetMetaClassDescription<int>()->InstallOperation(&counted);
    gCountedReads = 0;
    PairPtr second(LoadObject<Pair>(mDir, "pair.bin"));
    // Puts int's ordinary operation back before the first ASSERT, since a return from there would
    // leave the counting one in place.
    RegisterIntrinsicSerialize();
    ASSERT_TRUE(second);
    // One call for each of the two ints in the pair.
    EXPECT_EQ(gCountedReads, 2);
    EXPECT_EQ(second->mA, 1001);
    EXPECT_EQ(second->mB, 1002);
    PairPtr third(LoadObject<Pair>(mDir, "pair.bin"));
    ASSERT_TRUE(third);
    EXPECT_EQ(third->mB, 2);
}

// Many objects in one stream, read back whole in a plain and a scrambled file: every
// kind of member meets the end of the read buffer somewhere. The loading call runs
// once per object read, the members' objects included.
namespace {
int gProgressCalls = 0;
void CountProgress(const String&) { ++gProgressCalls; }

// Derives each field from i alone, so the reading side can rebuild the expected object instead of
// keeping 3000 of them.
Nest MakeNest(int i)
{
    Nest n;
    n.mA = i * 7 - 3;
    n.mPair.mA = i;
    n.mPair.mB = -i;
    n.mbOn = i % 3 == 0;
    n.mInner.mF = float(i) * 0.25f;
    // Lengths run from 0 to 22, so some texts are empty.
    n.mInner.mText = String(std::string(size_t(i * 37 % 23), char('a' + i % 26)).c_str());
    n.mInner.mP.mA = i + 1;
    n.mInner.mP.mB = i + 2;
    // Lengths run from 0 to 300. For i = 1 there are 53 letters B, and the zero set at index 2
    // cuts the text that is read back to "BB".
    std::string name(size_t(i * 53 % 301), char('A' + i % 26));
    if (i % 7 == 1 && name.size() > 4)
        name[2] = '\0'; // a text ends at its first zero byte
    // The size is passed along so that the characters after a zero byte are still part of the
    // String that gets written.
    n.mName = String(name.data(), name.size());
    n.mD = i * -1.5;
    // From i = 2979 on the product exceeds 32767 and wraps to a negative value, so both signs of a
    // short are covered. The byte below wraps as soon as i reaches 52.
    n.mS = short(i * 11);
    n.mC = uint8_t(i * 5);
    return n;
}
} // namespace

TEST_F(MetaSerializeTest, ObjectsInARowReadBackWhereverTheBufferEnds)
{
    constexpr int kCount = 3000;
    {
        MetaStream out;
        ASSERT_TRUE(out.Open(mDir.Path("nests.bin"), MetaStream::eMode_Write));
        // The objects follow each other in one stream, which makes each start at a different
        // offset from the end of a buffer.
        for (int i = 0; i < kCount; ++i) {
            Nest n = MakeNest(i);
            PerformSerialize(&n, GetMetaClassDescription<Nest>(), out);
        }
        ASSERT_TRUE(out.Close());
    }
    mDir.WriteFile("plain.bin", MakeFile(MetaStream::kTagPlain, SectionOf(mDir.ReadFile("nests.bin")), kSmallBlocks));
    // Guards the purpose of the test: at 262144 bytes or less, fewer members would meet the end of
    // the buffer and the checks would pass without having tested much.
    ASSERT_GT(mDir.ReadFile("plain.bin").size(), size_t(4 * 65536));

    SetSerializeProgressHook(&CountProgress);
    for (const char* name : {"nests.bin", "plain.bin"}) {
        gProgressCalls = 0;
        MetaStream in;
        ASSERT_TRUE(in.Open(mDir.Path(name), MetaStream::eMode_Read));
        for (int i = 0; i < kCount; ++i) {
            Nest n;
            PerformSerialize(&n, GetMetaClassDescription<Nest>(), in);
            const Nest w = MakeNest(i);
            // Stops at the first failure, because one wrong offset would make each of the
            // remaining objects differ too.
            ASSERT_FALSE(in.HasFailed()) << name << i;
            EXPECT_EQ(n.mA, w.mA);
            EXPECT_EQ(n.mPair.mA, w.mPair.mA);
            EXPECT_EQ(n.mPair.mB, w.mPair.mB);
            EXPECT_EQ(n.mbOn, w.mbOn);
            EXPECT_EQ(n.mInner.mF, w.mInner.mF);
            EXPECT_EQ(n.mInner.mText, w.mInner.mText);
            EXPECT_EQ(n.mInner.mP.mA, w.mInner.mP.mA);
            EXPECT_EQ(n.mInner.mP.mB, w.mInner.mP.mB);
            // The expected text goes through c_str, so it ends at the first zero byte just as the
            // text read back does.
            EXPECT_EQ(n.mName, String(w.mName.c_str())) << name << i;
            EXPECT_EQ(n.mD, w.mD);
            EXPECT_EQ(n.mS, w.mS);
            EXPECT_EQ(n.mC, w.mC);
        }
        EXPECT_EQ(in.GetBytesLeft(), 0);
        // Four for each object: the Nest itself, its mPair, its mInner and the pair inside mInner.
        EXPECT_EQ(gProgressCalls, 4 * kCount) << name;
    }
    // The hook is global and would otherwise go on counting in later tests.
    SetSerializeProgressHook(nullptr);
}

// Hand-made bodies read as the member walk reads them: a block may hold more than its
// member (the rest is passed over), an empty text leaves the member as it was, a block
// shorter than its member, or one that runs past its enclosing one, fails the read, and
// a member whose class the file does not list is passed over.
TEST_F(MetaSerializeTest, BlocksAroundMembersAreKeptAsWritten)
{
    // The body stands after the class list; text and after are checked only if the load is
    // expected to succeed.
    struct Case {
        const char* what;
        std::string body;
        bool loads;
        const char* text;
        int after;
    };
    const std::string texts = ClassList<TextThen>();
    // The block length counts itself, so an exact "ab" needs 4 + 4 + 2 = 10. With 13 the three
    // extra letters are passed over and 7 is still found. With 9 the text runs one byte past its
    // block, and 40 reaches beyond the end of the file; both fail the read. An empty text takes 8
    // and leaves "kept" in place.
    const Case textCases[] = {
        {"exact", U32(10) + U32(2) + "ab" + U32(7), true, "ab", 7},
        {"longer block", U32(13) + U32(2) + "ab" + "xyz" + U32(7), true, "ab", 7},
        {"zero inside", U32(11) + U32(3) + std::string("a\0b", 3) + U32(7), true, "a", 7},
        {"empty text", U32(8) + U32(0) + U32(7), true, "kept", 7},
        {"shorter block", U32(9) + U32(2) + "ab" + U32(7), false, "", 0},
        {"past the file", U32(40) + U32(2) + "ab" + U32(7), false, "", 0},
    };
    for (const Case& c : textCases) {
        mDir.WriteFile("text.bin", MakeFile(MetaStream::kTagPlain, texts + c.body, kSmallBlocks));
        TextThen* t = LoadObject<TextThen>(mDir, "text.bin");
        ASSERT_EQ(t != nullptr, c.loads) << c.what;
        if (!t)
            continue;
        EXPECT_EQ(t->mText, c.text) << c.what;
        EXPECT_EQ(t->mAfter, c.after) << c.what;
        GetMetaClassDescription<TextThen>()->Delete(t);
    }

    struct PairCase {
        const char* what;
        std::string list;
        std::string body;
        bool loads;
        int a, b, after;
    };
    // Lists both classes; leaving Pair out, as the last case does, is what makes a reader pass
    // over the member.
    const std::string both = ClassList<PairThen, Pair>();
    // Two ints need a block of 4 + 8 = 12. With 16 the extra 99 is passed over; with 8 there is
    // room for one int only, and the read fails. In the last case the block length lets the reader
    // step over the unlisted pair, so a and b stay 0 while after is still 7.
    const PairCase pairCases[] = {
        {"exact", both, U32(12) + U32(1) + U32(2) + U32(7), true, 1, 2, 7},
        {"longer block", both, U32(16) + U32(1) + U32(2) + U32(99) + U32(7), true, 1, 2, 7},
        {"shorter block", both, U32(8) + U32(1) + U32(2) + U32(7), false, 0, 0, 0},
        {"class not listed", ClassList<PairThen>(), U32(12) + U32(1) + U32(2) + U32(7), true, 0, 0, 7},
    };
    for (const PairCase& c : pairCases) {
        mDir.WriteFile("pair.bin", MakeFile(MetaStream::kTagPlain, c.list + c.body, kSmallBlocks));
        PairThen* p = LoadObject<PairThen>(mDir, "pair.bin");
        ASSERT_EQ(p != nullptr, c.loads) << c.what;
        if (!p)
            continue;
        EXPECT_EQ(p->mPair.mA, c.a) << c.what;
        EXPECT_EQ(p->mPair.mB, c.b) << c.what;
        EXPECT_EQ(p->mAfter, c.after) << c.what;
        GetMetaClassDescription<PairThen>()->Delete(p);
    }
}

// A Serialize installed on a member's class after the class was first read is used
// for that member wherever it sits, as one installed on a number is.
namespace {
// Counts the calls, as each pair in the object must come through the replacement.
int gCountedPairs = 0;
MetaOpResult CountedPairRead(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    ++gCountedPairs;
    MetaStream& stream = *static_cast<MetaStream*>(userData);
    Pair& pair = *static_cast<Pair*>(object);
    // Reads the two values only: the block length before them has already been taken by the code
    // that walks the members. The added 500 marks what came through here.
    pair.mA = int(stream.ReadU32()) + 500;
    pair.mB = int(stream.ReadU32()) + 500;
    return eMetaOpSuccess;
}
} // namespace

TEST_F(MetaSerializeTest, LaterInstalledClassOperationsAreUsedByLaterReads)
{
    Nest n = MakeNest(5);
    ASSERT_TRUE(WriteObject(mDir, "nest.bin", n));
    // Copies the loaded object so that it can be freed here. A failed load gives a default Nest,
    // whose zeros fail the checks below.
    auto read = [&] {
        Nest* back = LoadObject<Nest>(mDir, "nest.bin");
        Nest copy = back ? *back : Nest{};
        if (back)
            GetMetaClassDescription<Nest>()->Delete(back);
        return copy;
    };
    // MakeNest(5) puts 5 into the outer pair's mA and 5 + 2 = 7 into the inner pair's mB. This
    // read also makes sure the class was read before the replacement is installed.
    EXPECT_EQ(read().mInner.mP.mB, 7);

    static MetaOperationEntry counted{eMetaOpSerialize, "counted pair", &CountedPairRead};
    // An entry without a function counts as none, so installing it returns Pair to the default
    // member walk.
    static MetaOperationEntry none{eMetaOpSerialize, "default pair", nullptr};
    GetMetaClassDescription<Pair>()->InstallOperation(&counted);
    gCountedPairs = 0;
    const Nest second = read();
    // Done before any check, so the replacement does not outlive this read.
    GetMetaClassDescription<Pair>()->InstallOperation(&none);
    // One for mPair directly in Nest and one for the pair inside mInner, so the depth makes no
    // difference.
    EXPECT_EQ(gCountedPairs, 2);
    EXPECT_EQ(second.mPair.mA, 505);
    EXPECT_EQ(second.mInner.mP.mB, 507);
    // The name lies after both pairs and is 265 characters long; it comes out right only if the
    // replacement consumed exactly its share of the stream.
    EXPECT_EQ(second.mName, n.mName);
    EXPECT_EQ(read().mInner.mP.mB, 7);
}
