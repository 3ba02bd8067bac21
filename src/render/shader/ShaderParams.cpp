/*
 * Default answer to the light-group query.
 */
#include "render/shader/ShaderParams.h"

// Static, so the returned reference outlives the call.
const String& ShaderParams::GetLightingGroup() const {
    static const String sNoGroup;
    return sNoGroup;
}
