/*
 * Registers the light's render object type, adding no members itself.
 */
#include "render/RenderObject_Light.h"

MetaClassDescription* RenderObject_Light::RegisterMetaMembers() {
    MetaRegistrar<RenderObject_Light> r;
    return r.Done();
}
