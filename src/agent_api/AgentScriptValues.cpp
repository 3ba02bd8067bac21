/*
 * Converts script angles in degrees to and from the radians Quaternion works in, and places a node
 * by world position.
 */
#include "agent_api/AgentScriptValues.h"
#include "scene/Node.h"


Quaternion EulerDegreesToQuaternion(const Vector3& degrees) {
    Quaternion rotation;
    rotation.SetEuler(degrees.x * kDegreesToRadians, degrees.y * kDegreesToRadians, degrees.z * kDegreesToRadians);
    return rotation;
}

Vector3 QuaternionToEulerDegrees(const Quaternion& rotation) {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    rotation.GetEuler(x, y, z);
    return Vector3(x * kRadiansToDegrees, y * kRadiansToDegrees, z * kRadiansToDegrees);
}

void SetNodeWorldPosition(Node& node, const Vector3& world) {
    Node* parent = node.GetParent();
    // With no parent, the local position is the world position itself.
    node.SetLocalPosition(parent ? parent->GetWorldTransform().ToLocal(world) : world);
}
