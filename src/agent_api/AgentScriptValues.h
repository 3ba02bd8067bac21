#pragma once
// The script form of rotations that the agent functions share (agents are
// pushed by PushAgent of scene/Agent.h).
#include "core/Quaternion.h"
#include "core/Vector3.h"

class Node;

// Scripts give rotations as Euler angles in degrees; the factors and the
// products are single precision.
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.295776f;

// The rotation of Euler angles {x, y, z} in degrees (X turned first, then Y, then Z).
Quaternion EulerDegreesToQuaternion(const Vector3& degrees);
Vector3 QuaternionToEulerDegrees(const Quaternion& rotation);

// Gives the node the world position `world`: for an attached node the offset in
// its parent's world frame (the conjugate, not renormalised, undoes the turn).
void SetNodeWorldPosition(Node& node, const Vector3& world);
