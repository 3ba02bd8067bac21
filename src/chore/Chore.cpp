#include "chore/Chore.h"

#include "script/ScriptConversions.h"

MetaOpResult Chore::MetaOperation_Load(void*, MetaClassDescription*, MetaMemberDescription*, void*) {
    return eMetaOpFail;
}

MetaClassDescription* Chore::RegisterMetaMembers() {
    MetaRegistrar<Chore> r;
    ScriptManager::AddHandleKeyType<Chore>();  // a chore key takes a chore's script table
    r.Resource("chore", "Chore File");
    r.Operation<eMetaOpLoad>("\"MetaOp_Load\"", &Chore::MetaOperation_Load);
    r.Member<&Chore::mLength>("mLength");
    return r.Done();
}
