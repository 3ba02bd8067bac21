// The "LuaAgent" tests of two agents' selection boxes placed in the world by
// their world transforms (oriented boxes): overlap, and one holding the other.
#include <algorithm>
#include <cmath>

#include "agent_api/AgentFunctionRegObject.h"
#include "core/Geometry.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Selectable.h"
#include "script/ScriptConversions.h"

SCRIPT_FUNCTION_FILE(AgentCollisionScriptFunctions)

namespace {

using BoxTest = bool (*)(const BoundingBox&, const Transform&, const BoundingBox&,
                         const Transform&);

// False unless both agents resolve and both have a selection box.
void PushBoxTest(lua_State* L, BoxTest test) {
    Ptr<Agent> first = ScriptManager::ToAgent(L, 1);
    Ptr<Agent> second = ScriptManager::ToAgent(L, 2);
    lua_settop(L, 0);
    BoundingBox firstBox, secondBox;
    const bool result =
        first && second && SelectableBoxOf(first->GetNode().Get(), firstBox) &&
        SelectableBoxOf(second->GetNode().Get(), secondBox) &&
        test(firstBox, first->GetWorldTransform(), secondBox, second->GetWorldTransform());
    lua_pushboolean(L, result);
}

struct Vec3d {
    double x, y, z;
};

// A rotation in double precision, scaled to unit length.
struct Rotation {
    explicit Rotation(const Quaternion& q) {
        const double len = std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w);
        const double s = len > 0.0 ? 1.0 / len : 0.0;
        x = q.x * s;
        y = q.y * s;
        z = q.z * s;
        w = len > 0.0 ? q.w * s : 1.0;
    }
    // v turned by this rotation, or by its inverse.
    Vec3d Turn(const Vec3d& v, bool inverse = false) const {
        const double ux = inverse ? -x : x, uy = inverse ? -y : y, uz = inverse ? -z : z;
        const double k = w * w - (ux * ux + uy * uy + uz * uz);
        const double uv2 = 2.0 * (ux * v.x + uy * v.y + uz * v.z);
        return {v.x * k + ux * uv2 + 2.0 * w * (uy * v.z - uz * v.y),
                v.y * k + uy * uv2 + 2.0 * w * (uz * v.x - ux * v.z),
                v.z * k + uz * uv2 + 2.0 * w * (ux * v.y - uy * v.x)};
    }
    double x, y, z, w;
};

// Whether all eight corners of the inner box, placed by its transform, lie
// within the outer box placed by its own, bounds included. (The core's test
// carries only the min and max corners, which a turned box keeps inside while
// others stick out.) Carried in double precision and allowed a tolerance far
// below a float's step, so a box contains itself however it is turned while
// one reaching past by any float amount does not.
bool ContainsEveryCorner(const BoundingBox& outer, const Transform& outerPlace, const BoundingBox& inner,
                         const Transform& innerPlace) {
    const Rotation outerTurn(outerPlace.mRot), innerTurn(innerPlace.mRot);
    const Vector3& to = outerPlace.mTrans;
    const Vector3& ti = innerPlace.mTrans;
    double scale = 0.0;
    for (const Vector3* v : {&outer.mMin, &outer.mMax, &inner.mMin, &inner.mMax, &to, &ti})
        scale = std::max({scale, std::fabs(double(v->x)), std::fabs(double(v->y)), std::fabs(double(v->z))});
    const double tolerance = scale * 1e-9;
    for (int bits = 0; bits < 8; ++bits) {
        Vector3 corner;
        inner.GetCorner(bits, corner);
        const Vec3d world = innerTurn.Turn({corner.x, corner.y, corner.z});
        const Vec3d p = outerTurn.Turn({world.x + ti.x - to.x, world.y + ti.y - to.y, world.z + ti.z - to.z}, true);
        if (p.x < outer.mMin.x - tolerance || p.x > outer.mMax.x + tolerance || p.y < outer.mMin.y - tolerance ||
            p.y > outer.mMax.y + tolerance || p.z < outer.mMin.z - tolerance || p.z > outer.mMax.z + tolerance)
            return false;
    }
    return true;
}

} // namespace

AGENT_FUNCTION(LuaAgent, AgentCollide, 2, 1, "bool AgentCollide(agent1,agent2)",
               "See if one agent is colliding with another.") {
    PushBoxTest(L, &OrientedBoxesIntersect);
}

AGENT_FUNCTION(LuaAgent, AgentContaining, 2, 1, "bool AgentContaining(agent1,agent2)",
               "See if one agent1 contains agent2.") {
    PushBoxTest(L, &ContainsEveryCorner);
}
