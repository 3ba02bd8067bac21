#include "chore/ChoreAgent.h"

#include "chore/Chore.h"

MetaClassDescription* ChoreAgent::Attachment::RegisterMetaMembers() {
    MetaRegistrar<Attachment> r;
    r.Member<&Attachment::mbDoAttach>("mbDoAttach");
    r.Member<&Attachment::mAttachTo>("mAttachTo", 0x1000);
    r.Member<&Attachment::mAttachToNode>("mAttachToNode");
    r.Member<&Attachment::mAttachPos>("mAttachPos");
    r.Member<&Attachment::mAttachQuat>("mAttachQuat");
    r.Member<&Attachment::mbAttachPreserveWorldPos>("mbAttachPreserveWorldPos");
    r.Member<&Attachment::mbLeaveAttachedWhenComplete>("mbLeaveAttachedWhenComplete");
    return r.Done();
}

MetaClassDescription* ChoreAgent::RegisterMetaMembers() {
    MetaRegistrar<ChoreAgent> r;
    r.Member<&ChoreAgent::mpChore>("mpChore");
    r.Member<&ChoreAgent::mAgentName>("mAgentName");
    r.Member<&ChoreAgent::mFlags>("mFlags");
    r.Member<&ChoreAgent::mResources>("mResources");
    r.Member<&ChoreAgent::mAttachment>("mAttachment");
    return r.Done();
}
