#pragma once
// The light choice for one draw: the ambient colour, two point lights, a directional
// light and a bump light of the drawn agent's light group, written into the vertex
// programmes' constant registers c8-c15 and c21-c23 (point and directional lights in
// the object's own space, the bump light and the eye in world space).
#include "core/Ptr.h"
#include "core/Transform.h"

class Agent;
class ShaderParams;

// Bits of the mask: which parts a programme reads.
enum LightMask : int {
    kLightAmbient = 0x01,      // c9 from the scene and the material
    kLightPoints = 0x02,       // c10-c13
    kLightDirectional = 0x04,  // c14, c15
    kLightBump = 0x08,         // c8, c21-c23; a point bump light weighted by light 1
    kLightBumpDistant = 0x10,  // the bump light as a distant light, unweighted
    kLightMark = 0x20,         // mark the chosen lights' render objects as used
};

// Loads the registers for one draw of `agent` with `params`. Without a light group of
// that name (or without a scene to look in) c9 is white, c11, c13 and c15 black, c23
// zero, and nothing else is touched.
void SetLightConstants(Ptr<Agent> agent, ShaderParams* params, int mask);

// The agent's world placement (its node's cached transform); the identity without
// an agent or node.
Transform ObjectPlacement(Agent* agent);
