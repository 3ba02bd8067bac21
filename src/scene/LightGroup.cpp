/*
 * Picks the lights nearest to a point from a group's list, by type and bump flag. Candidate
 * filters each entry and supplies its position, the Find methods each make one pass keeping the
 * best so far, and SelectLights joins their results. A distance must be strictly smaller to win,
 * so a light at or beyond the starting limit is not chosen.
 */
#include "scene/LightGroup.h"

#include "core/Console.h"
#include "scene/Agent.h"
#include "scene/LightInstance.h"
#include "scene/Node.h"

#include <cmath>

void LightGroup::RemoveLight(LightInstance* light) {
    const size_t before = mLights.size();
    mLights.remove(light);
    // An unchanged size means the light was not listed, so nothing is reported.
    if (mLights.size() == before || !light) return;
    ConsoleReportf(1, nullptr, "%s", light->mpAgent ? light->mpAgent->GetName().c_str() : "");
}

namespace {

constexpr float kFarthest = 1000000.0f;
constexpr float kFarthestSquared = 1.0e16f;

// The light's world position; false for a light that cannot be chosen.
bool Candidate(LightInstance* light, Vector3& at) {
    if (!light || !light->mbTurnedOn || !light->mpAgent || !light->mpAgent->GetNode()) return false;
    // This is the node itself, so a directional light is not measured from the set-back point that
    // LightInstance::GetPosition gives.
    at = light->mpAgent->GetNode()->GetWorldTransform().mTrans;
    return true;
}

float Distance(const Vector3& a, const Vector3& b) {
    const Vector3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

}  // namespace

void LightGroup::FindNearestType0Light(const Vector3& position, LightInstance*& light) {
    float best = kFarthest;
    for (LightInstance* candidate : mLights) {
        Vector3 at;
        if (!Candidate(candidate, at) || candidate->mLightType != 0) continue;
        const float distance = Distance(position, at);
        if (distance < best) {
            best = distance;
            light = candidate;
        }
    }
}

void LightGroup::FindNearestType1Lights(const Vector3& position, LightInstance*& first, LightInstance*& second) {
    float bestFirst = kFarthest, bestSecond = kFarthest;
    for (LightInstance* candidate : mLights) {
        Vector3 at;
        if (!Candidate(candidate, at) || candidate->mLightType != 1) continue;
        const float distance = Distance(position, at);
        if (distance >= bestSecond) continue;
        if (distance < bestFirst) {
            // With distances 5, 3, 4 in list order, 5 becomes first, 3 pushes it down to second,
            // and 4 then replaces 5. The first hit also moves the caller's initial first into
            // second, so pass both as null if null is to mean no light.
            second = first;
            bestSecond = bestFirst;
            first = candidate;
            bestFirst = distance;
        } else {
            second = candidate;
            bestSecond = distance;
        }
    }
}

void LightGroup::FindNearestBumpLights(const Vector3& position, LightInstance*& bump, LightInstance*& fallback) {
    bump = nullptr;
    fallback = nullptr;
    float bestBump = kFarthestSquared, bestFallback = kFarthestSquared;
    for (LightInstance* candidate : mLights) {
        Vector3 at;
        if (!Candidate(candidate, at) || !candidate->mbBumpLight) continue;
        const Vector3 d = position - at;
        const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
        if (candidate->mLightType == 1 && squared < bestBump) {
            bump = candidate;
            bestBump = squared;
        } else if (candidate->mLightType == 0 && squared < bestFallback) {
            fallback = candidate;
            bestFallback = squared;
        }
    }
    // fallback keeps its light, so both outputs then name the same one.
    if (!bump) bump = fallback;
}

void LightGroup::SelectLights(const Vector3& position, LightInstance*& first, LightInstance*& second,
                              LightInstance*& type0, LightInstance*& bump) {
    FindNearestType1Lights(position, first, second);
    FindNearestType0Light(position, type0);
    LightInstance* fallback = nullptr;
    FindNearestBumpLights(position, bump, fallback);
    // A bump light found as second moves to first, which may then be the farther of the two.
    if (second && second == bump) SwapPointers(first, second);
}
