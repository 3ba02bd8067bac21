/*
 * Describes the capture settings and their compressor choice to the meta system, replacing the
 * add-to-panel operation with one that does nothing and reports success.
 */
#include "media/MovieCaptureInfo.h"

namespace {

// The settings have no panel of their own.
MetaOpResult AddToPanelNothing(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOpSuccess; }

} // namespace

MetaClassDescription* MovieCaptureInfo::EnumCompressorType::RegisterMetaMembers() {
    // These numbers repeat CompressorType's values by hand, so a change there must be made here
    // too.
    return RegisterEnumWrapper<EnumCompressorType, &EnumCompressorType::mVal>(
        {{"Uncompressed", 1}, {"CVID", 2}, {"IV32", 3}, {"MSVC", 4}, {"IV50", 5}});
}

MetaClassDescription* MovieCaptureInfo::RegisterMetaMembers() {
    MetaRegistrar<MovieCaptureInfo> r;
    r.Operation<eMetaOpAddToPanel>("\"MetaOp_AddToPanel\"", &AddToPanelNothing);
    r.Member<&MovieCaptureInfo::mFPS>("mFPS");
    r.Member<&MovieCaptureInfo::mCType>("mCType");
    return r.Done();
}
