#pragma once
// Input mappers ("imap" resources) turn input into script calls. Each lists
// event mappings: when an input code arrives with an event type, the named
// global script function is called with a table describing the event, and the
// mapping's callback objects are called with the event itself.
//
// Raw events are queued during the frame (by the game window's play mode and
// by scripts); once per frame UpdateAll adds the mouse-over change events for
// the agent under the mouse and hands every queued event to every active
// mapper, in the order the mappers joined. A mapper activated during a frame
// waits in the joining list until the next UpdateAll.
//
// Main thread only.
#include "core/DCArray.h"
#include "core/FunctionBase.h"
#include "core/LinkedList.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/WeakPtr.h"

#include <cstdint>

class Agent;
class FunctionList;
class HandleObjectInfo;

// Input codes: virtual-key codes for keys, then codes of their own for the game pad
// (0x200-0x20F) and the mouse.
using InputCode = int32_t;

enum : InputCode {
    eInputCode_None = 0,
    eInputCode_GamePadFirst = 0x200,
    eInputCode_MouseLeftButton = 0x300,
    eInputCode_MouseRightButton = 0x301,
    eInputCode_MouseMiddleButton = 0x302,
    eInputCode_MouseXButton = 0x303,
    eInputCode_MouseDoubleLeftButton = 0x304,
    eInputCode_MouseMove = 0x310,
    eInputCode_MouseRollover = 0x320,
    eInputCode_MouseWheelUp = 0x321,
    eInputCode_MouseWheelDown = 0x322,
};

// A key's input code is its virtual-key code.
inline InputCode VirtualKeyToInputCode(int virtualKey) { return virtualKey; }
// The name of a code for people ("A", "Mouse Left Button"); "-UNKOWN-" for a
// code without one.
String GetInputCodeName(InputCode code);

class InputMapper : public ListNode<InputMapper> {
public:
    // 0: a press or a begin; 1: a release or an end. Any value may be stored.
    using EventType = int32_t;
    static constexpr EventType eEvent_Begin = 0;
    static constexpr EventType eEvent_End = 1;

    struct RawEvent {
        InputCode mKey = 0;
        EventType mType = 0;
        float mX = 0.0f; // normalised client units, 0 to 1 across
        float mY = 0.0f; // likewise, downward
        WeakPtr<Agent> mAgent;

        static MetaClassDescription* RegisterMetaMembers();
    };

    using Callback = Function<RawEvent>;

    // One mapping. It owns its callback objects: moving a mapping carries them,
    // so each belongs to exactly one mapping and is destroyed once. Mappings are
    // never copied whole (a copied mapper copies code, type and name only).
    class EventMapping {
    public:
        EventMapping() = default;
        EventMapping(InputCode code, EventType type, const String& function)
            : mInputCode(code), mEvent(type), mScriptFunction(function) {}
        EventMapping(EventMapping&& other) noexcept;
        EventMapping& operator=(EventMapping&& other) noexcept;
        EventMapping(const EventMapping&) = delete;
        EventMapping& operator=(const EventMapping&) = delete;
        ~EventMapping();

        // Appends a pooled copy of `callback`; the new callback object.
        Callback* AddCallback(const Callback& callback);
        int GetCallbackCount() const;
        // The mapping's callbacks (with the flag and the one running while they
        // run); null when it has none.
        const FunctionList* GetCallbacks() const;

        InputCode mInputCode = 0;
        EventType mEvent = 0;
        String mScriptFunction; // may hold "<AGENT>"; empty: no script call

        static MetaClassDescription* RegisterMetaMembers();

    private:
        friend class InputMapper;
        struct Callbacks;
        void ReleaseCallbacks();
        // Shared with a dispatch that runs them, so that a mapping removed or
        // moved meanwhile cannot free the list under the walk.
        Callbacks* mpCallbacks = nullptr;
    };

    InputMapper() = default;
    // A copy has the mappings' codes, types and names, no callbacks; it is
    // inactive and outside the cache.
    InputMapper(const InputMapper& other);
    InputMapper& operator=(const InputMapper&) = delete;
    ~InputMapper();

    // ---- process-wide input state ----
    static void SetInputEnabled(bool enabled);
    static bool IsInputEnabled();
    // Appends an event; dropped (false) while input is disabled.
    static bool QueueRawEvent(InputCode code, EventType type, float x, float y, Agent* agent);
    // The events queued since the queue was last emptied, oldest first.
    static DCArray<RawEvent>& GetEventQueue();
    static void ClearEventQueue();
    // The frame's input step: joining mappers become active, the mouse-over
    // change events are queued, every queued event goes to every active mapper,
    // and the queue is emptied.
    static void UpdateAll();
    // Deactivates every mapper, active or joining.
    static void DeactivateAll();
    // Deactivates the active ones only: mappers that joined since the last
    // update stay active.
    static void DeactivateAllActive();
    // The agent last reported under the mouse by a mouse-over event; null when
    // none, or when it is gone.
    static Agent* GetMouseOverAgent();
    // Forgets that agent without a leave event: the agent under the mouse is
    // then reported as new by the next update.
    static void ResetMouseOverAgent();
    // The mappers receiving events, in order, and those waiting to join.
    static InputMapper* GetFirstActive();
    static InputMapper* GetNextActive(InputMapper* mapper);
    static int GetActiveCount();
    static int GetJoiningCount();
    // The frame the last active or joining mapper was deactivated in, while none is
    // active or joining since; -1 while one is, or none ever was (since the forget).
    static int GetNoneActiveSince();
    static void ForgetNoneActiveSince();

    // ---- one mapper ----
    void SetActive(bool active);
    bool IsActive() const { return mbActive; }
    void HandleEvent(const RawEvent& event);

    int GetMappingCount() const { return mMappedEvents.GetSize(); }
    EventMapping* GetMapping(int index) { return mMappedEvents.GetElement(index) ? &mMappedEvents[index] : nullptr; }
    // What a mapping's callback is called in the report of a name that holds no function.
    static constexpr const char* kMappingCallback = "the input mapping's callback";
    // Appends a mapping; the name is kept as given.
    void AddMapping(InputCode code, EventType type, const String& function);
    // Appends a mapping without a name and with a pooled copy of `callback`.
    void AddMappingWithCallback(InputCode code, EventType type, const Callback& callback);
    // Appends a pooled copy of `callback` to mapping `index`; null when there is
    // no such mapping.
    Callback* AddMappingCallback(int index, const Callback& callback);
    // Removes mapping `index`; an index at or past the end removes the last one,
    // a negative one removes nothing. False when nothing was removed.
    bool RemoveMapping(int index);
    // Set a field of mapping `index`; false (and nothing changed) when there is none.
    bool SetMappingInputCode(int index, InputCode code);
    bool SetMappingEvent(int index, EventType type);
    // The name is cut at its last "(": "Foo(a, b)" is stored as "Foo".
    bool SetMappingScriptFunction(int index, const String& name);

    HandleObjectInfo* GetCacheEntry() const { return mpCacheEntry; }

    static MetaClassDescription* RegisterMetaMembers();
    static MetaOperationFn MetaOperation_SetObjectName;
    static MetaOperationFn MetaOperation_AddToCache;

    String mName;
    DCArray<EventMapping> mMappedEvents;

private:
    enum class Membership : uint8_t { None, Joining, Active };
    struct DispatchGuard;
    void Leave();
    // HandleEvent's work; false when a script or callback destroyed the mapper
    // (unloading its resource), after which nothing of it may be touched.
    bool Dispatch(const RawEvent& event);
    bool FunctionDue(const String& named, const String& function, InputCode code) const;

    bool mbActive = false;
    Membership mMembership = Membership::None;
    HandleObjectInfo* mpCacheEntry = nullptr;
};

// The names the file form records for the two enumerations.
struct InputCodeEnumName;
struct InputEventTypeEnumName;
template <> struct MetaTypeName<InputCodeEnumName> : MetaNamed<"enum InputCode"> {};
template <> struct MetaTypeName<InputEventTypeEnumName> : MetaNamed<"enum InputMapper::EventType"> {};
template <> struct MetaTypeName<InputMapper> : MetaNamed<"class InputMapper"> {};
template <> struct MetaTypeName<InputMapper::EventMapping> : MetaNamed<"class InputMapper::EventMapping"> {};
template <> struct MetaTypeName<InputMapper::RawEvent> : MetaNamed<"class InputMapper::RawEvent"> {};
template <>
struct MetaLifecycleOf<DCArray<InputMapper::EventMapping>> : MetaLifecycleIs<MetaLifecycle::NotCopyable> {};
