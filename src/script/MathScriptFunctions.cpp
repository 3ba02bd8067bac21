// The "LuaMath" script functions (points, lines, rays, planes and rotations)
// and VectorNormalize of "LuaMisc". Vectors come as {x,y,z} tables or their
// text; everything is computed in single precision, as the games expect.
#include "core/Geometry.h"
#include "core/Polar.h"
#include "core/Quaternion.h"
#include "core/Vector3.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"
#include "script/ScriptNumber.h"

#include <cmath>

SCRIPT_FUNCTION_FILE(MathScriptFunctions)

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.295776f;
constexpr float kTinyLength = 1e-20f;

// Arguments 1..N as vectors; a value that is no vector counts as (0, 0, 0).
template <int N> void ReadVectors(lua_State* L, Vector3 (&out)[N]) {
    for (int i = 0; i < N; ++i) {
        out[i] = Vector3(0.0f, 0.0f, 0.0f);
        ScriptManager::ToVector3(L, i + 1, out[i]);
    }
}

}  // namespace

SCRIPT_FUNCTION(LuaMath, 1, MathPointLineDistance, "Vector3 MathPointLineDistance(point,point1,point2)",
                "returns a point in 3d space where the given ray intersects") {
    if (!frame.Accept(3)) return 0;
    Vector3 v[3];
    ReadVectors(L, v);
    lua_settop(L, 0);
    // One number, whatever the prototype says: scripts read it so.
    ScriptManager::PushNumber(L, PointLineDistance(v[1], v[2], v[0]));
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaMath, 2, MathRayPlaneIntersect,
                "Vector3 MathRayPlaneIntersect(rayPoint,rayDir,pointOnPlane,normalOfPlane)",
                "returns a point in 3d space where the given ray intersects") {
    if (!frame.Accept(4)) return 0;
    Vector3 v[4];
    ReadVectors(L, v);
    lua_settop(L, 0);
    const Vector3 &rayPoint = v[0], &rayDir = v[1], &onPlane = v[2], &normal = v[3];
    Vector3 result(0.0f, 0.0f, 0.0f);
    float d = Dot(normal, rayDir);
    // The line runs both ways: a point behind the ray's start is returned too.
    if (d != 0.0f) result = rayPoint - rayDir * ((Dot(normal, rayPoint) - Dot(normal, onPlane)) / d);
    ScriptManager::PushVector3(L, result);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaMath, 3, MathDoRayAndPlaneIntersect,
                "bool MathDoRayAndPlaneIntersect(rayPoint,rayDir,pointOnPlane,normalOfPlane)",
                "returns a boolean indicating whether the ray and plane intersect in 3d space") {
    if (!frame.Accept(4)) return 0;
    Vector3 v[4];
    ReadVectors(L, v);
    lua_settop(L, 0);
    // Not-a-number is not 0 either: true.
    lua_pushboolean(L, !(Dot(v[3], v[1]) == 0.0f));
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaMath, 4, MathRotateAroundAxis, "Vector MathRotateAroundAxis(inputVector,rotationAxis,degrees_to_rotate)",
                "Rotate a vector around a given axis") {
    if (!frame.Accept(3)) return 0;
    Vector3 v[2];
    ReadVectors(L, v);
    float degrees = ScriptManager::ToNumber(L, 3);
    lua_settop(L, 0);
    const Vector3 &input = v[0], &axis = v[1];
    // The axis is taken as given, not made unit length: games rely on the turn it gives.
    float half = degrees * kDegreesToRadians * 0.5f;
    float s = std::sin(half);
    Quaternion q(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
    q.Normalize();
    ScriptManager::PushVector3(L, q * input);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaMath, 5, MathGetEulars, "Vector MathGetEulars(inputVector)",
                "Get the Eular angles describbing the given vector.\n   x axis roation is pitch (up-down)\n   y axis "
                "rotation yaw (left-right)\n   z axis rotation is roll (always returns 0)") {
    if (!frame.Accept(1)) return 0;
    Vector3 v[1];
    ReadVectors(L, v);
    lua_settop(L, 0);
    Polar polar;
    polar.SetFromVector(v[0].Normalize());
    ScriptManager::PushVector3(L, Vector3(polar.mPhi * kRadiansToDegrees, polar.mTheta * kRadiansToDegrees, 0.0f));
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaMisc, 39, VectorNormalize, "Vector3 VectorNormalize(vecIndex)", "Normalize a Vector3 value.") {
    frame.AcceptAny();
    Vector3 v[1];
    ReadVectors(L, v);
    float wanted = frame.Count() > 1 ? ScriptManager::ToNumber(L, 2) : 1.0f;
    lua_settop(L, 0);
    Vector3 vector = v[0];
    float length = vector.Length();
    // Too short to have a direction: left as it is.
    if (!(length < kTinyLength)) vector = vector * (wanted / length);
    ScriptManager::PushVector3(L, vector);
    return frame.Results(1);
}
