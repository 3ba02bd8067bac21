#include "chore/ChoreAgentInst.h"

#include "anim/AnimationValueInterfaceBase.h"
#include "meta/MetaOpDefaults.h"
#include "scene/Agent.h"

ChoreAgentInst::ChoreAgentInst(Ptr<Agent> agent, ChoreResource* resource, Ptr<PlaybackController> controller)
    : mpAgent(std::move(agent)), mpChoreResource(resource), mpController(std::move(controller)) {}

ChoreAgentInst::~ChoreAgentInst() = default;

Ptr<Agent> ChoreAgentInst::GetAgent() const { return mpAgent; }

void ChoreAgentInst::AddAnimationValue(Ptr<PlaybackController> controller, AnimationValueInterfaceBase* value) {
    if (!value || !controller) return;
    MetaClassDescription* type = value->GetValueType();
    AnimationValueInterfaceBase* mixer = FindValue(type, value->mName);
    if (!mixer) {
        if (!type) return;
        PerformMetaOperation(nullptr, type, nullptr, eMetaOpCreateAnimMixer, MetaOp_CreateAnimMixerDefault, &mixer);
        if (!mixer) return;
        mixer->mName = value->mName;
        mixer->mFlags |= value->mFlags;
        AddValue(mixer);
    }
    mixer->AddValue(controller.Get(), value, mContributionScale, nullptr);
}
