#include "scene/LightType.h"

namespace {

// A light type has no panel of its own.
MetaOpResult AddToPanelNothing(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOpSuccess; }

}  // namespace

MetaClassDescription* LightType::RegisterMetaMembers() {
    MetaRegistrar<LightType> r;
    r.Operation<eMetaOpAddToPanel>("\"MetaOp_AddToPanel\"", &AddToPanelNothing);
    r.Member<&LightType::mLightType>("mLightType");
    return r.Done();
}
