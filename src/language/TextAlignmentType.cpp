/*
 * Registers the alignment value's single stored integer with the meta system and answers the
 * add-to-panel operation with success, without adding anything.
 */
#include "language/TextAlignmentType.h"

namespace {

// Alignments have no panel of their own.
MetaOpResult AddToPanelNothing(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOpSuccess; }

}  // namespace

MetaClassDescription* TextAlignmentType::RegisterMetaMembers() {
    MetaRegistrar<TextAlignmentType> r;
    r.Operation<eMetaOpAddToPanel>("\"MetaOp_AddToPanel\"", &AddToPanelNothing);
    r.Member<&TextAlignmentType::mAlignmentType>("mAlignmentType");
    return r.Done();
}
