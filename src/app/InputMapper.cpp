#include "app/InputMapper.h"

#include "app/GameWindow.h"
#include "core/FrameClock.h"
#include "resource/FunctionList.h"
#include "resource/HandleObjectInfo.h"
#include "scene/Agent.h"
#include "script/ScriptCallbacks.h"
#include "script/ScriptExecution.h"
#include "script/ScriptManager.h"

namespace {

bool gInputEnabled = false;
// The frame the last mapper left the active and joining lists in; -1 while none has.
int gNoneActiveSince = -1;

// Outlive static destruction: mappers held by the cache may go after them.
DCArray<InputMapper::RawEvent>& Queue() {
    static auto* queue = new DCArray<InputMapper::RawEvent>;
    return *queue;
}
LinkedList<InputMapper>& JoiningList() {
    static auto* list = new LinkedList<InputMapper>;
    return *list;
}
LinkedList<InputMapper>& ActiveList() {
    static auto* list = new LinkedList<InputMapper>;
    return *list;
}
WeakPtr<Agent>& MouseOverAgent() {
    static auto* agent = new WeakPtr<Agent>;
    return *agent;
}

constexpr const char kAgentPlaceholder[] = "<AGENT>";

void Append(InputCode code, InputMapper::EventType type, float x, float y, Agent* agent) {
    InputMapper::RawEvent event;
    event.mKey = code;
    event.mType = type;
    event.mX = x;
    event.mY = y;
    // The agent's own slot: the reference stops resolving once the agent is gone.
    if (agent) event.mAgent.SetID(agent->GetWeakId());
    Queue().Push(event);
}

// The function a mapping calls for an event about `agent`: the first
// placeholder becomes the agent's name, and then every blank an underscore.
String FunctionNameFor(const String& name, Agent* agent) {
    String out = name;
    if (!agent) return out;
    const size_t at = out.find(kAgentPlaceholder);
    if (at == String::npos) return out;
    out.replace(at, sizeof kAgentPlaceholder - 1, agent->GetName());
    for (char& c : out)
        if (c == ' ') c = '_';
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// Mappings and their callbacks

// Whether the mapping's `function` (its name `named`, made for the event's agent) can be
// called. A name made per agent ("Click_<AGENT>") may name a function for some agents
// only, so its absence is no mistake; any other name that holds no function is said.
bool InputMapper::FunctionDue(const String& named, const String& function, InputCode code) const {
    if (function.empty()) return false;
    if (named.find(kAgentPlaceholder) != String::npos) return ScriptManager::FunctionExists(function);
    String origin("the input mapper \"");
    if (mpCacheEntry) origin.append(mpCacheEntry->mObjectName);
    origin.append("\", its mapping of the input ").append(String::FromInt(code));
    return ScriptManager::CallbackIsDue(kMappingCallback, function, origin);
}

// Counted: the mapping holds one reference, a dispatch running the list another.
struct InputMapper::EventMapping::Callbacks {
    FunctionList mList;
    int mRefs = 1;

    void Release() {
        if (--mRefs == 0) delete this;
    }
};

InputMapper::EventMapping::EventMapping(EventMapping&& other) noexcept
    : mInputCode(other.mInputCode), mEvent(other.mEvent), mScriptFunction(std::move(other.mScriptFunction)),
      mpCallbacks(other.mpCallbacks) {
    other.mpCallbacks = nullptr;
}

InputMapper::EventMapping& InputMapper::EventMapping::operator=(EventMapping&& other) noexcept {
    if (this != &other) {
        ReleaseCallbacks();
        mInputCode = other.mInputCode;
        mEvent = other.mEvent;
        mScriptFunction = std::move(other.mScriptFunction);
        mpCallbacks = other.mpCallbacks;
        other.mpCallbacks = nullptr;
    }
    return *this;
}

InputMapper::EventMapping::~EventMapping() { ReleaseCallbacks(); }

void InputMapper::EventMapping::ReleaseCallbacks() {
    if (mpCallbacks) mpCallbacks->Release();
    mpCallbacks = nullptr;
}

InputMapper::Callback* InputMapper::EventMapping::AddCallback(const Callback& callback) {
    if (!mpCallbacks) mpCallbacks = new Callbacks;
    Callback* copy = NewPooledCallback<Callback>(callback);
    mpCallbacks->mList.Add(copy);
    return copy;
}

int InputMapper::EventMapping::GetCallbackCount() const { return mpCallbacks ? mpCallbacks->mList.GetCount() : 0; }

const FunctionList* InputMapper::EventMapping::GetCallbacks() const {
    return mpCallbacks ? &mpCallbacks->mList : nullptr;
}

// ---------------------------------------------------------------------------
// The mapper

InputMapper::InputMapper(const InputMapper& other) : ListNode<InputMapper>(), mName(other.mName) {
    for (const EventMapping& mapping : other.mMappedEvents)
        mMappedEvents.Push(EventMapping(mapping.mInputCode, mapping.mEvent, mapping.mScriptFunction));
}

// One mapper's dispatch in progress. A script may unload the mapper's resource
// while its mappings run: the destructor marks every guard of the mapper, and
// the dispatch stops without touching it again.
struct InputMapper::DispatchGuard {
    explicit DispatchGuard(InputMapper* mapper) : mpMapper(mapper), mpOuter(spTop) { spTop = this; }
    ~DispatchGuard() { spTop = mpOuter; }
    DispatchGuard(const DispatchGuard&) = delete;
    DispatchGuard& operator=(const DispatchGuard&) = delete;

    static void MapperDestroyed(InputMapper* mapper) {
        for (DispatchGuard* guard = spTop; guard; guard = guard->mpOuter)
            if (guard->mpMapper == mapper) guard->mbDestroyed = true;
    }

    InputMapper* mpMapper;
    DispatchGuard* mpOuter;
    bool mbDestroyed = false;
    static inline DispatchGuard* spTop = nullptr;
};

InputMapper::~InputMapper() {
    DispatchGuard::MapperDestroyed(this);
    SetActive(false);
    mpCacheEntry = nullptr;
}

void InputMapper::Leave() {
    if (mMembership == Membership::Active) ActiveList().Remove(this);
    if (mMembership == Membership::Joining) JoiningList().Remove(this);
    mMembership = Membership::None;
}

void InputMapper::SetActive(bool active) {
    if (mbActive == active) return;
    mbActive = active;
    // An active mapper keeps its cache entry locked, so the cache does not purge it.
    if (mpCacheEntry) mpCacheEntry->ModifyLockCount(active ? +1 : -1);
    if (active) {
        if (mMembership == Membership::Active) Leave();
        if (mMembership != Membership::Joining) {
            JoiningList().AddTail(this);
            mMembership = Membership::Joining;
        }
    } else {
        Leave();
        if (ActiveList().mCount == 0 && JoiningList().mCount == 0) gNoneActiveSince = gFrameNumber;
    }
}

int InputMapper::GetNoneActiveSince() {
    return ActiveList().mCount == 0 && JoiningList().mCount == 0 ? gNoneActiveSince : -1;
}

void InputMapper::ForgetNoneActiveSince() { gNoneActiveSince = -1; }

void InputMapper::HandleEvent(const RawEvent& event) { Dispatch(event); }

bool InputMapper::Dispatch(const RawEvent& event) {
    if (!mbActive) return true;
    DispatchGuard guard(this);
    // Called scripts may add or remove mappings: the count is read again each
    // time and a mapping is only ever used through its index.
    for (int i = 0; i < mMappedEvents.GetSize(); ++i) {
        EventMapping& mapping = mMappedEvents[i];
        if (mapping.mInputCode != event.mKey || mapping.mEvent != event.mType) continue;
        const InputCode code = mapping.mInputCode;
        const EventType type = mapping.mEvent;
        EventMapping::Callbacks* callbacks = mapping.mpCallbacks;
        if (callbacks) ++callbacks->mRefs;
        Agent* agent = event.mAgent.Get();
        const String function = FunctionNameFor(mapping.mScriptFunction, agent);
        if (FunctionDue(mapping.mScriptFunction, function, code))
            ScriptManager::CallEventFunction(ScriptManager::GetState(), function, code, type, event.mX, event.mY,
                                             Ptr<Agent>(agent));
        if (!callbacks) {
            if (guard.mbDestroyed) return false;
            continue;
        }
        // The callbacks run only while the mapping is still the one at this index.
        if (!guard.mbDestroyed && i < mMappedEvents.GetSize() && mMappedEvents[i].mpCallbacks == callbacks) {
            RawEvent copy = event;
            callbacks->mList.Call(&copy, GetMetaClassDescription<RawEvent>());
        }
        callbacks->Release();
        if (guard.mbDestroyed) return false;
    }
    return true;
}

void InputMapper::AddMapping(InputCode code, EventType type, const String& function) {
    mMappedEvents.Push(EventMapping(code, type, function));
}

void InputMapper::AddMappingWithCallback(InputCode code, EventType type, const Callback& callback) {
    EventMapping* mapping = mMappedEvents.AddElement();
    mapping->mInputCode = code;
    mapping->mEvent = type;
    mapping->AddCallback(callback);
}

InputMapper::Callback* InputMapper::AddMappingCallback(int index, const Callback& callback) {
    EventMapping* mapping = GetMapping(index);
    return mapping ? mapping->AddCallback(callback) : nullptr;
}

bool InputMapper::RemoveMapping(int index) {
    if (index < 0 || mMappedEvents.GetSize() == 0) return false;
    mMappedEvents.Remove(index);
    return true;
}

bool InputMapper::SetMappingInputCode(int index, InputCode code) {
    EventMapping* mapping = GetMapping(index);
    if (mapping) mapping->mInputCode = code;
    return mapping != nullptr;
}

bool InputMapper::SetMappingEvent(int index, EventType type) {
    EventMapping* mapping = GetMapping(index);
    if (mapping) mapping->mEvent = type;
    return mapping != nullptr;
}

bool InputMapper::SetMappingScriptFunction(int index, const String& name) {
    EventMapping* mapping = GetMapping(index);
    if (!mapping) return false;
    const size_t cut = name.rfind('(');
    mapping->mScriptFunction = cut == String::npos ? name : name.substr(0, cut);
    return true;
}

// ---------------------------------------------------------------------------
// Process-wide state

void InputMapper::SetInputEnabled(bool enabled) { gInputEnabled = enabled; }

bool InputMapper::IsInputEnabled() { return gInputEnabled; }

bool InputMapper::QueueRawEvent(InputCode code, EventType type, float x, float y, Agent* agent) {
    if (!gInputEnabled) return false;
    Append(code, type, x, y, agent);
    return true;
}

DCArray<InputMapper::RawEvent>& InputMapper::GetEventQueue() { return Queue(); }

void InputMapper::ClearEventQueue() { Queue().Clear(); }

Agent* InputMapper::GetMouseOverAgent() { return MouseOverAgent().Get(); }

void InputMapper::ResetMouseOverAgent() { MouseOverAgent().SetID(0); }

InputMapper* InputMapper::GetFirstActive() { return ActiveList().mpHead; }

InputMapper* InputMapper::GetNextActive(InputMapper* mapper) {
    return mapper && mapper->mMembership == Membership::Active ? LinkedList<InputMapper>::Next(mapper) : nullptr;
}

int InputMapper::GetActiveCount() { return ActiveList().mCount; }

int InputMapper::GetJoiningCount() { return JoiningList().mCount; }

void InputMapper::UpdateAll() {
    if (!gInputEnabled) {
        Queue().Clear();
        return;
    }
    WeakPtr<Agent>& mouseOver = MouseOverAgent();
    // Each mapper that joins learns what is under the mouse.
    while (InputMapper* mapper = JoiningList().mpHead) {
        JoiningList().RemoveHead();
        ActiveList().AddTail(mapper);
        mapper->mMembership = Membership::Active;
        if (Agent* agent = GameWindow::Get() ? mouseOver.Get() : nullptr) {
            const Vector2 at = GameWindow::GetNormalizedCursorPosition();
            Append(eInputCode_MouseRollover, eEvent_Begin, at.x, at.y, agent);
        }
    }
    if (GameWindow::Get()) {
        const PlatformPoint client = GameWindow::GetCursorPosition();
        const Ptr<Agent> found = GameWindow::AgentAtPosition(client.x, client.y, true);
        const Vector2 at = GameWindow::GetNormalizedCursorPosition();
        Agent* previous = mouseOver.Get();
        if (found && found.Get() != previous) {
            if (previous) QueueRawEvent(eInputCode_MouseRollover, eEvent_End, at.x, at.y, previous);
            mouseOver.SetID(found->GetWeakId());
            QueueRawEvent(eInputCode_MouseRollover, eEvent_Begin, at.x, at.y, found.Get());
        } else if (!found && previous) {
            QueueRawEvent(eInputCode_MouseRollover, eEvent_End, at.x, at.y, previous);
            mouseOver.SetID(0);
        }
    }
    // Events queued by the scripts the mappings call are dispatched in this
    // update too: the length is read again after each event, and each event is
    // copied out, as the queue may grow under it.
    for (int i = 0; i < Queue().GetSize(); ++i) {
        const RawEvent event = Queue()[i];
        // A mapper that leaves the active list during its dispatch (or is
        // destroyed by it) ends the walk for this event.
        for (InputMapper* mapper = ActiveList().mpHead; mapper; mapper = GetNextActive(mapper))
            if (!mapper->Dispatch(event)) break;
    }
    Queue().Clear();
}

void InputMapper::DeactivateAll() {
    DeactivateAllActive();
    while (InputMapper* mapper = JoiningList().mpHead) mapper->SetActive(false);
}

void InputMapper::DeactivateAllActive() {
    while (InputMapper* mapper = ActiveList().mpHead) mapper->SetActive(false);
}

// ---------------------------------------------------------------------------
// Descriptions

MetaOpResult InputMapper::MetaOperation_SetObjectName(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                      void* userData) {
    if (userData) static_cast<InputMapper*>(object)->mName = *static_cast<const String*>(userData);
    return eMetaOpSuccess;
}

MetaOpResult InputMapper::MetaOperation_AddToCache(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                   void* userData) {
    static_cast<InputMapper*>(object)->mpCacheEntry = static_cast<HandleObjectInfo*>(userData);
    return eMetaOpSuccess;
}

MetaClassDescription* InputMapper::RegisterMetaMembers() {
    MetaRegistrar<InputMapper> r;
    r.Resource("imap", "Input Mapper File");
    r.Operation<eMetaOpSetObjectName>("\"MetaOp_SetObjectName\"", &InputMapper::MetaOperation_SetObjectName);
    r.Operation<eMetaOpAddToCache>("\"MetaOp_AddToCache\"", &InputMapper::MetaOperation_AddToCache);
    r.Member<&InputMapper::mName>("mName");
    r.Member<&InputMapper::mMappedEvents>("mMappedEvents");
    return r.Done();
}

MetaClassDescription* InputMapper::EventMapping::RegisterMetaMembers() {
    MetaRegistrar<EventMapping> r;
    r.Member<&EventMapping::mInputCode, int32_t, InputCodeEnumName>("mInputCode");
    r.Member<&EventMapping::mEvent, int32_t, InputEventTypeEnumName>("mEvent");
    r.Member<&EventMapping::mScriptFunction>("mScriptFunction");
    return r.Done();
}

MetaClassDescription* InputMapper::RawEvent::RegisterMetaMembers() {
    MetaRegistrar<RawEvent> r;
    r.Member<&RawEvent::mKey, int32_t, InputCodeEnumName>("mKey");
    r.Member<&RawEvent::mType, int32_t, InputEventTypeEnumName>("mType");
    r.Member<&RawEvent::mX>("mX");
    r.Member<&RawEvent::mY>("mY");
    return r.Done();
}
