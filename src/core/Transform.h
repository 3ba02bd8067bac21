#pragma once
#include "core/Quaternion.h"
#include "core/Vector3.h"
#include "meta/MetaOperation.h"
#include "meta/MetaTypeName.h"

// A rigid placement: a local point p lies at mRot * p + mTrans.
class Transform {
public:
    Quaternion mRot;
    Vector3 mTrans;

    Transform() = default;
    Transform(const Quaternion& rot, const Vector3& trans) : mRot(rot), mTrans(trans) {}

    Vector3 ToWorld(const Vector3& local) const { return mRot * local + mTrans; }
    Vector3 ToLocal(const Vector3& world) const { return mRot.Conjugate() * (world - mTrans); }

    // `local` placed inside this frame (world = parent * local).
    Transform operator*(const Transform& local) const {
        return {mRot * local.mRot, mRot * local.mTrans + mTrans};
    }

    // This transform seen from the frame of `from`.
    Transform RelativeTo(const Transform& from) const {
        Quaternion inv = from.mRot.Conjugate();
        return {inv * mRot, inv * (mTrans - from.mTrans)};
    }

    // Reflection: the class description's members, flags and own operations.
    static MetaClassDescription* RegisterMetaMembers();
};

template <> struct MetaTypeName<Transform> : MetaNamed<"class Transform"> {};
