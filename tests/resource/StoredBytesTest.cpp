// Files the engine writes must stay byte for byte what earlier builds wrote for the
// same input: a resource with members of every kind, a property set and an archive
// are written and compared with files kept from an earlier build
// (tests/resource/data/stored/). A mismatch leaves the new file beside the build's
// temporary files for inspection.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "PropertySetFixture.h"
#include "core/DCArray.h"
#include "core/Map.h"
#include "core/Random.h"
#include "core/Vector3.h"
#include "meta/StreamTestSupport.h"
#include "resource/VQArchive.h"

namespace {

// Nested inside StoredDoc to cover a member that is itself a described class. The names and order
// registered here went into the kept file, so changing them changes the bytes.
struct StoredPoint {
    float mX = 0;
    float mY = 0;
    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<StoredPoint> r;
        r.Member<&StoredPoint::mX>("mX");
        r.Member<&StoredPoint::mY>("mY");
        return r.Done();
    }
};

// Has integers of several sizes, a bool, both floating types, strings, a nested class, a vector
// and two containers. As with StoredPoint, a renamed, retyped or reordered member no longer
// matches the kept file.
struct StoredDoc {
    int mCount = 0;
    String mName;
    bool mbOn = false;
    float mScale = 0;
    double mPrecise = 0;
    short mShort = 0;
    unsigned char mByte = 0;
    StoredPoint mWhere;
    Vector3 mPos;
    DCArray<String> mTags;
    Map<String, int> mScores;
    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<StoredDoc> r;
        r.Member<&StoredDoc::mCount>("mCount");
        r.Member<&StoredDoc::mName>("mName");
        r.Member<&StoredDoc::mbOn>("mbOn");
        r.Member<&StoredDoc::mScale>("mScale");
        r.Member<&StoredDoc::mPrecise>("mPrecise");
        r.Member<&StoredDoc::mShort>("mShort");
        r.Member<&StoredDoc::mByte>("mByte");
        r.Member<&StoredDoc::mWhere>("mWhere");
        r.Member<&StoredDoc::mPos>("mPos");
        r.Member<&StoredDoc::mTags>("mTags");
        r.Member<&StoredDoc::mScores>("mScores");
        return r.Done();
    }
};

}  // namespace

// A template can't be specialised from inside the unnamed namespace, which is why that is closed
// here and opened again below.
template <> struct MetaTypeName<StoredPoint> : MetaNamed<"struct StoredPoint"> {};
template <> struct MetaTypeName<StoredDoc> : MetaNamed<"class StoredDoc"> {};

namespace {

class StoredBytesTest : public PropertySetFixture {
protected:
    // Writes through a stream whose scrambling tag is drawn from a fixed seed.
    void Write(void* object, MetaClassDescription* cls, const char* name, uint32_t seed) {
        MetaStream s;
        ASSERT_TRUE(s.Open(mDir.Path(name), MetaStream::eMode_Write));
        PerformSerialize(object, cls, s);
        // Seeded after serialising, so random numbers drawn before this point can't shift the
        // sequence that Close sees.
        EngineSeedRand(seed);
        ASSERT_TRUE(s.Close());
    }

    // Compares a file just written with its kept copy. The failure is not fatal, so the files
    // after it are still compared.
    void ExpectKept(const char* name) {
        const char* source = std::getenv("ENGINE_TEST_SOURCE");
        // getenv gives null when the variable is unset, and a path can't be built from null.
        ASSERT_NE(source, nullptr);
        const std::filesystem::path kept = std::filesystem::path(source) / "tests/resource/data/stored" / name;
        // A missing kept file is caught first, so it is never read.
        if (!std::filesystem::exists(kept) || mDir.ReadFile(name) != TempFolder::Read(kept)) {
            const std::filesystem::path out = std::filesystem::temp_directory_path() / (std::string("new-") + name);
            // Overwriting is allowed because a copy from an earlier run would otherwise make
            // copy_file throw.
            std::filesystem::copy_file(mDir.Native(name), out, std::filesystem::copy_options::overwrite_existing);
            ADD_FAILURE() << name << " differs from " << kept << " (or it is missing); the new bytes are in " << out;
        }
    }

    MountedFolder mDir;
};

TEST_F(StoredBytesTest, ResourcePropertySetAndArchiveKeepTheirBytes) {
    StoredDoc doc;
    doc.mCount = -123456;
    doc.mName = "a stored document";
    doc.mbOn = true;
    doc.mScale = 0.75f;
    doc.mPrecise = -1.0 / 3.0;
    doc.mShort = -2;
    doc.mByte = 200;
    doc.mWhere = {1.5f, -2.25f};
    doc.mPos = Vector3(1, 2, 3);
    // A plain text, an empty one and a long one.
    for (const char* tag : {"first", "", "a tag long enough to leave any inline storage behind"})
        *doc.mTags.AddElement() = tag;
    // Inserted in reverse alphabetical order, so the kept bytes also fix the order in which the
    // map is written.
    doc.mScores[String("zeta")] = 26;
    doc.mScores[String("alpha")] = 1;
    // Enough members for many scrambled blocks of every kind.
    for (int i = 0; i < 300; ++i) *doc.mTags.AddElement() = String(std::to_string(i * 7919).c_str());
    // The numbered tags run from "0" to "2367781", so their lengths vary from one to seven
    // characters.
    Write(&doc, GetMetaClassDescription<StoredDoc>(), "doc.stored", 11);

    Handle<PropertySet> base = MakeSet("base.prop");
    PropertySet set;
    set.mPropertyFlags.mFlags = 0x10;
    ASSERT_TRUE(set.AddParent(base));
    set.SetKeyValue(String("Walk Speed"), 1.5f, true);
    set.SetKeyValue(String("count"), 7, true);
    set.SetKeyValue(String("visible"), true, true);
    set.SetKeyValue(String("title"), String("The Title"), true);
    set.SetKeyValue(String("where"), Vector3(4, 5, 6), true);
    // Each file has its own seed, so its bytes don't depend on how many were written before.
    Write(&set, GetMetaClassDescription<PropertySet>(), "set.prop", 12345);
    PropertySet::UpdateAll();

    // The length is given because the text contains a zero byte: 3 letters, the zero, 5 letters
    // and the last byte make 10. Without it the string would end after "raw".
    mDir.WriteFile("raw.bin", std::string("raw\0bytes\xff", 10));
    VQArchive archive;
    archive.Load(mDir.Path("stored.vqarch"));
    // The archive takes in the two files just written, in this order, so a change in either shows
    // up in the archive as well.
    for (const char* name : {"doc.stored", "set.prop", "raw.bin"}) archive.AddBuildEntry(mDir.Path(name), 0);
    ASSERT_TRUE(archive.Build());

    // If one of the first two differs, the archive's mismatch may be no more than its consequence.
    ExpectKept("doc.stored");
    ExpectKept("set.prop");
    ExpectKept("stored.vqarch");
}

}  // namespace
