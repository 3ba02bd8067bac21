#pragma once
// The keys of an agent's scene entry.
namespace SceneKeys {
constexpr const char* kStartPosition = "Scene: Start Position";
// Spelled so in every scene file.
constexpr const char* kStartRotation = "Scene: Start Quaterion";
constexpr const char* kStartVisibility = "Scene: Start Visibility";
constexpr const char* kTransient = "Scene: Transient";
constexpr const char* kAttached = "Scene: Attached";
constexpr const char* kAttachAgent = "Scene: Attach Agent";
constexpr const char* kAttachNode = "Scene: Attach Node";
constexpr const char* kRuntimeVisible = "Runtime: Visible";
}  // namespace SceneKeys
