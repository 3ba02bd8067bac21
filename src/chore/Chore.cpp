#include "chore/Chore.h"

MetaOpResult Chore::MetaOperation_Load(void*, MetaClassDescription*, MetaMemberDescription*, void*) {
    return eMetaOpFail;
}

MetaClassDescription* Chore::RegisterMetaMembers() {
    MetaRegistrar<Chore> r;
    r.Resource("chore", "Chore File");
    r.Operation<eMetaOpLoad>("\"MetaOp_Load\"", &Chore::MetaOperation_Load);
    r.Member<&Chore::mLength>("mLength");
    return r.Done();
}
