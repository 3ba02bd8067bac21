#pragma once
// Foot steps: an agent whose properties derive from "module_footsteps.prop"
// plays a step sound each time one of its feet comes down. Named foot nodes
// are watched: a foot lower than the minimum height above the agent's origin
// has stepped, and must rise above the maximum height before it can step
// again. Steps count only while the agent's walk cycle weighs at least 0.9,
// unless "Footsteps - Use Walk Animator" is false or the agent walks without an
// animator. The sounds of the list play in turn, once through each, at most
// one a frame; the first step is silent.
//
// It lives here, beside the sounds it plays, above the walk animator it asks.
// Kept as the agent node's object data under the empty name; a per-frame
// object (its update comes before the walk animators' in the frame).
#include "core/DCArray.h"
#include "core/Periodic.h"
#include "core/Ptr.h"
#include "media/AudioData.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/HandleBase.h"
#include "resource/HandleMeta.h"
#include "scene/Agent.h"
#include "scene/Node.h"

class PropertySet;

class FootSteps : public Periodic {
public:
    // One watched foot.
    struct FootStepMonitor {
        Ptr<Node> mpNode;
        Ptr<Agent> mpAgent;
        float mMinHeight = 0.0f;
        float mMaxHeight = 0.0f;
        // Stepped, and not yet risen above mMaxHeight.
        bool mbFootDown = false;

        // Watches `node` from now on, the foot up.
        void SetNode(const Ptr<Node>& node);
    };

    FootSteps() = default;
    // A copy takes a per-frame place of its own and follows no keys.
    FootSteps(const FootSteps& other);
    FootSteps& operator=(const FootSteps&) = delete;
    // Takes its callbacks off the agent's properties.
    ~FootSteps() override;

    // The module's attach step: an agent deriving from `module` gets its FootSteps.
    static void AttachToAgent(Ptr<Agent> agent, const Handle<PropertySet>& module);
    // Follows the agent's five keys, their current values applied at once (the
    // heights before the foot nodes).
    void BindKeyCallbacks(Ptr<Agent> agent);

    // New monitors, one per name the agent's node tree holds, every foot up.
    void SetFootNodes(const DCArray<String>& names);
    void SetSoundFiles(const DCArray<Handle<AudioData>>& sounds);
    void SetVolumeAdjust(const float& volume) { mVolumeAdjust = volume; }
    void SetMinHeight(const float& height);
    void SetMaxHeight(const float& height);
    // The list plays again from its first sound.
    void RebuildSoundOrder();

    void Update() override;
    // True when the monitor's foot came down in this frame.
    bool UpdateMonitor(FootStepMonitor& monitor);
    // The next sound of the list, on a new controller that owns it.
    void PlayStep();

    // The agent's FootSteps; null when it does not have the module.
    static FootSteps* Of(Agent* agent);

    static void WriteModuleProperties();
    // Gives the module registry the module's attach pass and file builder.
    static void RegisterModule();
    static MetaClassDescription* RegisterMetaMembers();

    Ptr<Agent> mpAgent;
    int mNextSound = 0;
    float mVolumeAdjust = 0.5f;
    float mMinHeight = 0.05f;
    float mMaxHeight = 0.075f;
    DCArray<int> mSoundOrder;
    DCArray<String> mFootNodeNames;
    DCArray<Handle<AudioData>> mSoundFiles;
    DCArray<FootStepMonitor> mMonitors;
    bool mbSkipFirstStep = true;
};

template <> struct MetaTypeName<FootSteps> : MetaNamed<"class FootSteps"> {};
template <> struct MetaTypeName<FootSteps::FootStepMonitor> : MetaNamed<"class FootSteps::FootStepMonitor"> {};
