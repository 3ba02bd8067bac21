/*
 * Names the settings of a navigation camera in one place, so that the defaults written by
 * NavCam::AddModuleKeys and the callbacks registered by NavCam::BindKeyCallbacks meet under the
 * same strings. A changed string no longer matches property files that were saved with the former
 * one.
 */
#pragma once
// The keys of "module_nav_cam.prop", in the module file's order.
namespace NavCamKeys {
constexpr const char* kMode = "NavCam - Mode";
constexpr const char* kHomePosition = "NavCam - Home Position";
constexpr const char* kTriggerHorizontal = "NavCam - Trigger Horizontal Percentage";
constexpr const char* kTriggerVertical = "NavCam - Trigger Vertical Percentage";
constexpr const char* kTargetAgent = "NavCam - Target Agent";
constexpr const char* kTargetAgentNode = "NavCam - Target Agent Node";
constexpr const char* kTargetOffset = "NavCam - Target Offset";
// Takes effect only when both bounds below have arrived as well.
constexpr const char* kOrbitOffset = "NavCam - Orbit Offset";
constexpr const char* kOrbitMin = "NavCam - Orbit Min";
constexpr const char* kOrbitMax = "NavCam - Orbit Max";
constexpr const char* kAnimation = "NavCam - Animation";
constexpr const char* kAnimationTime = "NavCam - Animation Time";
constexpr const char* kDampen = "NavCam - Dampen";
constexpr const char* kInterestingAgents = "NavCam - Interesting Agents";
constexpr const char* kResetOnActivate = "NavCam - Reset on Activate";
constexpr const char* kOrbitRelative = "NavCam - Orbit Relative";
constexpr const char* kConversationAgent = "NavCam - Dynamic Conversation Reference Agent";
constexpr const char* kConversationDistance = "NavCam - Dynamic Conversation Distance";
constexpr const char* kAlwaysActive = "NavCam - Always Active";
}  // namespace NavCamKeys
