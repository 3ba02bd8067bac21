#include "app/InputMapper.h"

#include "scene/Agent.h"

namespace {

bool gInputEnabled = false;

DCArray<InputMapper::RawEvent>& Queue() {
    static auto* queue = new DCArray<InputMapper::RawEvent>; // outlives static destruction
    return *queue;
}

} // namespace

void InputMapper::SetInputEnabled(bool enabled) { gInputEnabled = enabled; }

bool InputMapper::IsInputEnabled() { return gInputEnabled; }

bool InputMapper::QueueRawEvent(InputCode code, EventType type, float x, float y, Agent* agent) {
    if (!gInputEnabled) return false;
    RawEvent event;
    event.mKey = code;
    event.mType = type;
    event.mX = x;
    event.mY = y;
    // The agent's own slot: the reference stops resolving once the agent is gone.
    if (agent) event.mAgent.SetID(agent->GetWeakId());
    Queue().Push(event);
    return true;
}

DCArray<InputMapper::RawEvent>& InputMapper::GetEventQueue() { return Queue(); }

void InputMapper::ClearEventQueue() { Queue().Clear(); }
