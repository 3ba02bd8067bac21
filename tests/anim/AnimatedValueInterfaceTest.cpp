// The value interfaces: defaults of a bare value, single values, the cast to the
// key interface, and the descriptions the serialiser names values by.
#include <gtest/gtest.h>

#include <cstring>

#include "anim/AnimatedValueInterface.h"
#include "anim/KeyframedValue.h"
#include "anim/SingleValue.h"

namespace {

// The fixture holds no state; it exists so that the typed suite can run one test body for each
// type in the list below.
template <class T> class BareValue : public ::testing::Test {};

using ValueTypes = ::testing::Types<float, int32_t, bool, String, Color, Vector3, Quaternion>;
TYPED_TEST_SUITE(BareValue, ValueTypes);

TYPED_TEST(BareValue, AnswersTheInterfaceDefaults) {
    AnimatedValueInterface<TypeParam> value;
    EXPECT_EQ(value.mFlags, 0);
    EXPECT_TRUE(value.mName.empty());
    // The start lies after the end, which marks an empty range. A caller that takes the smallest
    // start and the largest end over several values, with times between 0 and 10000, is not
    // widened by a value without keys.
    EXPECT_EQ(value.GetStartTime(), 10000.0f);
    EXPECT_EQ(value.GetEndTime(), 0.0f);
    EXPECT_EQ(value.GetContribution(0.25f), 1.0f);
    // 0.5 differs from the initial 1.0, so the next check can tell a stored weight from a constant
    // answer.
    value.mCurrentContribution = 0.5f;
    EXPECT_EQ(value.GetContribution(0.0f), 0.5f); // the argument plays no part
    // The pointer leads to the member itself and not to a copy, so it is good only as long as the
    // value lives, and it sees later changes.
    EXPECT_EQ(value.GetValue(), &value.mCurrentValue);
    EXPECT_EQ(value.GetValueType(), GetMetaClassDescription<TypeParam>());
    EXPECT_EQ(value.GetTypeDescription(), value.GetClassDescription());
    EXPECT_EQ(value.GetClassDescription(),
              GetMetaClassDescription<AnimatedValueInterface<TypeParam>>());

    // Nothing to do: the very same object, which the caller must not delete.
    EXPECT_EQ(value.Compress(), &value);
    EXPECT_EQ(value.GetEditableKeys(), &value);
    EXPECT_FALSE(value.ReduceKeys());
    EXPECT_FALSE(value.SetMinMax(0.0f, 1.0f));
    // This answers false although the value has no keys, so it cannot serve as a test for their
    // absence; the cast at the end of this test can.
    EXPECT_FALSE(value.HasFewerThanTwoKeys());
    EXPECT_FALSE(value.Homogenize(Handle<Skeleton>()));
    EXPECT_EQ(value.GetObject(), &value);

    // Key operations on a value without keys change nothing.
    TypeParam key{};
    // The key goes in as an untyped pointer together with the description of its type. Afterwards
    // the start still reads 10000 and the weight still reads the 0.5 set above.
    value.AddKey(&key, GetMetaClassDescription<TypeParam>(), 1.0f, 2);
    value.SetTime(3.0f);
    EXPECT_EQ(value.GetStartTime(), 10000.0f);
    EXPECT_EQ(value.mCurrentContribution, 0.5f);
    // The cast goes sideways, from one base to an unrelated one, and gives null unless the whole
    // object has both. That makes it the way to ask a value whether it has a key interface.
    EXPECT_EQ(
        dynamic_cast<KeyframedValueInterface*>(static_cast<AnimationValueInterfaceBase*>(&value)),
        nullptr);
}

TEST(AnimatedValue, StartsWithTheTypesOwnValue) {
    EXPECT_EQ(AnimatedValueInterface<Vector3>().mCurrentValue, Vector3(0, 0, 0));
    // The neutral rotation has w = 1 in last place; four zeros would not be a rotation at all.
    EXPECT_EQ(AnimatedValueInterface<Quaternion>().mCurrentValue, Quaternion(0, 0, 0, 1));
    EXPECT_EQ(AnimatedValueInterface<Color>().mCurrentValue, Color(0, 0, 0, 1));
    EXPECT_TRUE(AnimatedValueInterface<String>().mCurrentValue.empty());
    // Left open: the numbers start at 0 and false.
    EXPECT_EQ(AnimatedValueInterface<float>().mCurrentValue, 0.0f);
    EXPECT_EQ(AnimatedValueInterface<int32_t>().mCurrentValue, 0);
    EXPECT_FALSE(AnimatedValueInterface<bool>().mCurrentValue);
}

TEST(AnimatedValue, CopiesNameFlagsContributionAndValue) {
    AnimatedValueInterface<Vector3> value;
    // All four members get something other than their initial value, so a copy that left one out
    // would show.
    value.mName = "absoluteNode";
    value.mFlags = 0x10;
    value.mCurrentContribution = 0.25f;
    value.mCurrentValue = Vector3(1, 2, 3);
    AnimatedValueInterface<Vector3> copy(value);
    EXPECT_EQ(copy.mName, "absoluteNode");
    EXPECT_EQ(copy.mFlags, 0x10);
    EXPECT_EQ(copy.mCurrentContribution, 0.25f);
    EXPECT_EQ(copy.mCurrentValue, Vector3(1, 2, 3));
}

TEST(SingleValue, KeepsWhatIsSetAndIsDescribedAsItsInterface) {
    SingleValue<Quaternion> rotation;
    AnimationValueInterfaceBase* base = &rotation;
    rotation.SetValue(Quaternion(0, 1, 0, 0));
    rotation.mCurrentContribution = 0.75f;
    // A single value is constant: the time passed here must change neither the value nor the
    // weight read below.
    base->SetTime(12.0f);
    // GetValue hands out a void pointer, so the cast must name the exact value type; nothing
    // checks it.
    EXPECT_EQ(*static_cast<Quaternion*>(base->GetValue()), Quaternion(0, 1, 0, 0));
    EXPECT_EQ(base->GetContribution(1.0f), 0.75f);
    // The description is that of the interface, not of SingleValue, so code that goes by
    // descriptions cannot tell the two apart.
    EXPECT_EQ(base->GetClassDescription(),
              GetMetaClassDescription<AnimatedValueInterface<Quaternion>>());
    EXPECT_EQ(dynamic_cast<KeyframedValueInterface*>(base), nullptr);

    SingleValue<float> fov;
    fov.SetValue(0.9f);
    EXPECT_EQ(fov.mCurrentValue, 0.9f);
    SingleValue<Vector3> position;
    position.SetValue(Vector3(4, 5, 6));
    EXPECT_EQ(position.mCurrentValue, Vector3(4, 5, 6));
}

TEST(KeyframedValueInterface, DefaultsOfTheBareInterface) {
    KeyframedValueInterface keys;
    EXPECT_EQ(keys.mTransaction, 0);
    EXPECT_TRUE(keys.GetName().empty());
    EXPECT_EQ(keys.GetNumKeys(), 0);
    EXPECT_EQ(keys.GetSample(0), nullptr);
    EXPECT_EQ(keys.GetSampleClassDescription(), nullptr);
    // The mask -1 has all bits set, and the answer is still false.
    EXPECT_FALSE(keys.HasFlags(-1));
    EXPECT_EQ(keys.GetObject(), &keys);
    EXPECT_EQ(keys.GetClassDescription(), GetMetaClassDescription<KeyframedValueInterface>());
    // The key setters find no key and count no edit.
    EXPECT_EQ(keys.SetKeyTime(0, 1.0f), nullptr);
    EXPECT_EQ(keys.mTransaction, 0);
}

TEST(KeyframedValue, BothInterfacesLeadToTheWholeObject) {
    // There is no delete for this object here: it goes through its class description at the end of
    // the test.
    auto* curve = new KeyframedValue<Vector3>;
    AnimationValueInterfaceBase* value = curve;
    // This is the same sideways cast that gives null for a bare value; here both interfaces are
    // bases of one object, so it finds the key part.
    KeyframedValueInterface* keys = dynamic_cast<KeyframedValueInterface*>(value);
    ASSERT_EQ(keys, static_cast<KeyframedValueInterface*>(curve));
    // The value part is not the start of the object.
    EXPECT_NE(static_cast<void*>(value), static_cast<void*>(curve));
    // Since the two bases lie at different addresses, each must lead back to the start of the
    // whole object. Taking the value pointer itself for the object would be off by the offset of
    // the value part.
    EXPECT_EQ(value->GetObject(), static_cast<void*>(curve));
    EXPECT_EQ(keys->GetObject(), static_cast<void*>(curve));
    EXPECT_EQ(dynamic_cast<AnimationValueInterfaceBase*>(keys), value);
    EXPECT_EQ(value->GetClassDescription(), GetMetaClassDescription<KeyframedValue<Vector3>>());
    EXPECT_EQ(keys->GetClassDescription(), value->GetClassDescription());
    EXPECT_EQ(value->GetTypeDescription(), value->GetClassDescription());

    // The serialiser's view: the dynamic type from the value part, and deletion
    // of the whole object through the class description.
    void* object = value;
    // The description has to start as the static type behind the pointer. GetDynamicType then
    // rewrites both variables, the pointer to the start of the curve and the description to the
    // curve's own, and from there on the two belong together.
    MetaClassDescription* description = GetMetaClassDescription<AnimationValueInterfaceBase>();
    description->GetDynamicType(&object, &description);
    EXPECT_EQ(object, static_cast<void*>(curve));
    EXPECT_EQ(description, GetMetaClassDescription<KeyframedValue<Vector3>>());
    // This is the way back: from the whole object to the address of its value part.
    EXPECT_EQ(
        description->CastToBase(object, GetMetaClassDescription<AnimationValueInterfaceBase>()),
        static_cast<void*>(value));
    // Delete gets the pointer that GetDynamicType moved, which fits the description it is called
    // on; the value pointer would not.
    description->Delete(object);
}

TEST(AnimatedValueDescriptions, NamesMembersAndFlags) {
    MetaClassDescription* base = GetMetaClassDescription<AnimationValueInterfaceBase>();
    EXPECT_STREQ(base->mpTypeName, "class AnimationValueInterfaceBase");
    ASSERT_NE(base->mpFirstMember, nullptr);
    EXPECT_STREQ(base->mpFirstMember->mpName, "mName");
    ASSERT_NE(base->mpFirstMember->mpNextMember, nullptr);
    EXPECT_STREQ(base->mpFirstMember->mpNextMember->mpName, "mFlags");
    // The null after the second member ends the list, so exactly two members are described, in
    // this order.
    EXPECT_EQ(base->mpFirstMember->mpNextMember->mpNextMember, nullptr);
    EXPECT_EQ(base->New(), nullptr); // abstract

    // Exactly one member: the base; the current value and weight are not stored.
    MetaClassDescription* typed = GetMetaClassDescription<AnimatedValueInterface<String>>();
    // The prefix "class " appears twice, since the name of the template argument carries its own.
    EXPECT_STREQ(typed->mpTypeName, "class AnimatedValueInterface<class String>");
    ASSERT_NE(typed->mpFirstMember, nullptr);
    EXPECT_STREQ(typed->mpFirstMember->mpName, "Baseclass_AnimationValueInterfaceBase");
    EXPECT_EQ(typed->mpFirstMember->mFlags, uint32_t(MemberFlag_BaseClass));
    EXPECT_EQ(typed->mpFirstMember->mpNextMember, nullptr);

    MetaClassDescription* keys = GetMetaClassDescription<KeyframedValueInterface>();
    EXPECT_STREQ(keys->mpTypeName, "class KeyframedValueInterface");
    // Masking compares this one bit, so other class flags may be set beside it.
    EXPECT_EQ(keys->mFlags & ClassFlag_NotSerialized, uint32_t(ClassFlag_NotSerialized));
    ASSERT_NE(keys->mpFirstMember, nullptr);
    // The class is flagged as not serialised, yet its description still lists members.
    EXPECT_STREQ(keys->mpFirstMember->mpName, "mTransaction");
}

} // namespace
