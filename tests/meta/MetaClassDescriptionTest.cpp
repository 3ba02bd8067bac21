/*
 * Tests the registry of class descriptions: a linked list that getters fill on first request, that
 * lookups by name or extension search, and that a shutdown empties. A lookup that hits moves its
 * description to the front, so the tests compare the list's order before and after hits and
 * misses. The registry is shared by tests running in one process, which is why order is checked at
 * the head or against a snapshot, and why the shutdown test clears the list before it measures.
 */
#include "meta/MetaClassDescription.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/EngineHeap.h"
#include "meta/MetaClassDescription_Typed.h"

namespace reg {
// Has an extension as well as two members, so it serves the lookups by name, by extension and by
// member.
struct Scene {
    int mName;
    float mTime;
    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<Scene> r;
        r.Resource("scn", "Scene File");
        r.Member<&Scene::mName>("mName");
        r.Member<&Scene::mTime>("mTime");
        return r.Done();
    }
};
struct Prop {
    static MetaClassDescription* RegisterMetaMembers() { return MetaRegistrar<Prop>().Resource("prp", "Prop").Done(); }
};
// No registration function, so its description has neither members nor an extension.
struct Plain {};
// Has a type name, but its getter is not called: the failed lookup shows that naming a type does
// not register it.
struct NeverAsked {};
struct RuntimeEnum {
    String mValue;
};
}  // namespace reg

template <> struct MetaTypeName<reg::Scene> : MetaNamed<"class RegScene"> {};
template <> struct MetaTypeName<reg::Prop> : MetaNamed<"class RegProp"> {};
template <> struct MetaTypeName<reg::Plain> : MetaNamed<"struct RegPlain"> {};
template <> struct MetaTypeName<reg::NeverAsked> : MetaNamed<"class RegNeverAsked"> {};
template <> struct MetaTypeName<reg::RuntimeEnum> : MetaNamed<"class RegRuntimeEnum"> {};

namespace {

// Walks the list directly, since a lookup that hits would itself change the order being recorded.
std::vector<MetaClassDescription*> RegistryOrder() {
    std::vector<MetaClassDescription*> order;
    for (MetaClassDescription* d = MetaClassDescription::GetFirstRegistered(); d; d = d->mpNextRegistered)
        order.push_back(d);
    return order;
}

TEST(MetaRegistry, FindByNameIgnoresCaseAndMovesTheHitToTheFront) {
    EXPECT_EQ(MetaClassDescription::FindByName("class RegNeverAsked"), nullptr);
    MetaClassDescription* scene = GetMetaClassDescription<reg::Scene>();
    MetaClassDescription* prop = GetMetaClassDescription<reg::Prop>();
    GetMetaClassDescription<reg::Plain>();

    EXPECT_EQ(MetaClassDescription::FindByName("CLASS REGSCENE"), scene);
    EXPECT_EQ(MetaClassDescription::GetFirstRegistered(), scene);
    EXPECT_EQ(MetaClassDescription::FindByName("class regprop"), prop);
    std::vector<MetaClassDescription*> order = RegistryOrder();
    // At least three entries: the two hits, latest first, and Plain somewhere behind them.
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[0], prop);
    EXPECT_EQ(order[1], scene);

    // Misses: a bare name, a prefix, an unknown name; the order stays as it was.
    EXPECT_EQ(MetaClassDescription::FindByName("RegScene"), nullptr);
    EXPECT_EQ(MetaClassDescription::FindByName("class RegScen"), nullptr);
    EXPECT_EQ(MetaClassDescription::FindByName("class RegSceneX"), nullptr);
    EXPECT_EQ(RegistryOrder(), order);
    // A hit already at the head changes nothing.
    EXPECT_EQ(MetaClassDescription::FindByName("class RegProp"), prop);
    EXPECT_EQ(RegistryOrder(), order);
}

TEST(MetaRegistry, FindByExtension) {
    MetaClassDescription* scene = GetMetaClassDescription<reg::Scene>();
    GetMetaClassDescription<reg::Plain>();  // no extension: passed over
    MetaClassDescription* prop = GetMetaClassDescription<reg::Prop>();
    // A description without an extension is in the list, and an empty search text must not match
    // it.
    EXPECT_EQ(MetaClassDescription::FindByExtension(""), nullptr);
    EXPECT_EQ(MetaClassDescription::FindByExtension(nullptr), nullptr);
    EXPECT_EQ(MetaClassDescription::FindByExtension("SCN"), scene);
    EXPECT_EQ(MetaClassDescription::GetFirstRegistered(), scene);
    std::vector<MetaClassDescription*> order = RegistryOrder();
    EXPECT_EQ(MetaClassDescription::FindByExtension(".scn"), nullptr);
    EXPECT_EQ(MetaClassDescription::FindByExtension("sc"), nullptr);
    EXPECT_EQ(RegistryOrder(), order);
    EXPECT_EQ(MetaClassDescription::FindByExtension("prp"), prop);
    EXPECT_STREQ(prop->mpDescription, "Prop");
}

TEST(MetaRegistry, FindMemberIsExact) {
    MetaClassDescription* scene = GetMetaClassDescription<reg::Scene>();
    MetaMemberDescription* name = scene->FindMember("mName");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name, scene->mpFirstMember);
    EXPECT_EQ(scene->FindMember("mTime"), name->mpNextMember);
    // Member names compare with case, unlike class names and extensions; a prefix, an extra letter
    // and the empty text miss too.
    for (const char* miss : {"mname", "MNAME", "mNam", "mNameX", ""}) EXPECT_EQ(scene->FindMember(miss), nullptr) << miss;
    EXPECT_EQ(GetMetaClassDescription<reg::Plain>()->FindMember("mName"), nullptr);
}

// A description made at run time, as the script host makes its enumerations.
MetaClassDescription* MakeRuntimeDescription(const char* name) {
    // Built by hand instead of by a getter. The names and values are engine heap blocks marked
    // with runtime-created flags, and the shutdown test expects the heap to get all of it back.
    auto* d = new MetaClassDescription_Typed<reg::RuntimeEnum>();
    d->Initialize(TypeInfoOf<reg::RuntimeEnum>(), ClassFlag_RuntimeCreated | ClassFlag_StringValue | ClassFlag_EnumKind,
                  sizeof(String));
    char* copy = static_cast<char*>(EngineAlloc(std::strlen(name) + 1));
    std::strcpy(copy, name);
    d->mpTypeName = copy;
    d->mpExtension = "";
    auto* member = new MetaMemberDescription_Typed<String>();
    member->mpName = "mValue";
    member->mFlags = MemberFlag_EnumValues | MemberFlag_RuntimeCreated;
    member->mpOwner = d;
    for (const char* text : {"red", "green"}) {
        auto* value = static_cast<MetaEnumValue*>(EngineAlloc(sizeof(MetaEnumValue)));
        // EngineAlloc returns raw memory, so the value is constructed in place before its fields
        // are assigned.
        new (value) MetaEnumValue();
        char* valueName = static_cast<char*>(EngineAlloc(std::strlen(text) + 1));
        std::strcpy(valueName, text);
        value->mpName = valueName;
        value->mFlags = kMetaEnumValueRuntimeCreated;
        value->mText = text;
        // Pushes at the head, so the list ends up as green, red.
        value->mpNext = member->mpEnumValues;
        member->mpEnumValues = value;
    }
    d->AppendMember(member);
    return d;
}

TEST(MetaRegistry, ShutdownAllEmptiesTheRegistryAndFreesRuntimeDescriptions) {
    // Start from an empty registry, so what earlier tests left behind is not counted.
    MetaClassDescription::ShutdownAll();
    MetaClassDescription* scene = GetMetaClassDescription<reg::Scene>();
    // Measured before the runtime description exists, so the same reading after the shutdown means
    // that its blocks were freed.
    size_t before = EngineHeap::Get().GetBytesInUse();
    MetaClassDescription* colours = MakeRuntimeDescription("Colours");
    EXPECT_GT(EngineHeap::Get().GetBytesInUse(), before);
    EXPECT_EQ(MetaClassDescription::FindByName("colours"), colours);

    MetaClassDescription::ShutdownAll();
    EXPECT_EQ(MetaClassDescription::GetFirstRegistered(), nullptr);
    EXPECT_EQ(EngineHeap::Get().GetBytesInUse(), before);
    // The getter's description outlives the shutdown with its initialized mark cleared. The
    // runtime one does not: colours dangles from here on and must not be read.
    EXPECT_EQ(scene->mbInitialized, 0);
    for (const char* text : {"class RegScene", "Colours", "scn", ""}) {
        EXPECT_EQ(MetaClassDescription::FindByName(text), nullptr);
        EXPECT_EQ(MetaClassDescription::FindByExtension(text), nullptr);
    }

    // The getter registers the same description again, rebuilt as it was.
    EXPECT_EQ(GetMetaClassDescription<reg::Scene>(), scene);
    EXPECT_EQ(scene->mbInitialized, 1);
    EXPECT_EQ(MetaClassDescription::FindByExtension("scn"), scene);
    ASSERT_NE(scene->FindMember("mTime"), nullptr);
    // mTime still ends the list; members left over from before the shutdown would have made it
    // longer.
    EXPECT_EQ(scene->FindMember("mTime")->mpNextMember, nullptr);
    EXPECT_EQ(scene->mClassSize, static_cast<int32_t>(sizeof(reg::Scene)));
}

}  // namespace
