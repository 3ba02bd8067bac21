#pragma once
// Script objects: what a script holds when it holds an engine object. Each
// ties one engine object (an agent, a resource's record, a container, ...) to
// one Lua table; the same record also serves as a script thread, which has no
// engine object.
//
// The table T holds under "__ScriptObject" a userdata naming its script object
// and the life of the slot it was made for: once the object is released and
// its pool slot reused, a table a script kept still resolves to nothing. The
// engine's key userdata are kept in a weak set of the state, so a userdata a
// script made (newproxy, a file) is never read as one.
//
// The registry maps each engine object to its one script object, so pushing an
// object twice gives the same table. Objects of a class with
// ClassFlag_ScriptCollected, and whatever is handed over explicitly (play
// clocks, pushed containers, finished threads), belong to Lua's collector
// instead: they leave the registry and are freed when Lua collects T.
#include <cstdint>

#include "core/GPool.h"
#include "core/LinkedList.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

class Agent;
class ContainerInterface;
class HandleBase;
class HandleObjectInfo;
class MetaClassDescription;
class PlaybackController;

class ScriptObject : public ListNode<ScriptObject> {
public:
    enum : int {
        eStateObject = 1,
        eStateSleeping = 2,
        eStateRunnable = 3,
        eStateKillRequested = 4,
        eStateFinished = 5,
        eStateFailed = 6,
    };

    // Clears every field and makes the table (on the main state).
    ScriptObject();
    ~ScriptObject();
    ScriptObject(const ScriptObject&) = delete;
    ScriptObject& operator=(const ScriptObject&) = delete;

    // Releases a previous table and makes a new one naming this object.
    void CreateTable();
    // Pushes T onto L (nil when the table is released). Without
    // `keepOwnership`, a bound object of a script-collected class is handed to
    // Lua's collector first. Returns the new top, T's index.
    int Push(lua_State* L, bool keepOwnership);
    // Hands the object to Lua's collector (T on top of L when `pushed`; it stays
    // there then, else it is pushed and popped again).
    void MakeCollectable(lua_State* L, bool pushed);
    // Binds `object`: unbinds the old one (ScriptUnlock, out of the registry),
    // then ScriptLock and registry entry for the new one, and for an agent the
    // "mProps" field, for a property set's record the property-set metatable.
    void SetObject(void* object, MetaClassDescription* description);
    // Unbinds, releases the table, stops waiting for a play clock (its
    // reference dropped) and forgets the name; links and dialog wait stay.
    void Clear();
    // ScriptUnlock of the bound object and out of the registry (or of the
    // collector's index); the object is forgotten before its unlock runs, so
    // an unlock that ends the object finds nothing bound to it any more.
    void Unbind();
    // Marks T watched (debug hooks see every instruction touching it).
    void Track();
    // True when the table reference names a table carrying its key userdata.
    bool HasTable();
    void ReleaseTable();

    // Script threads (ScriptThreads.cpp). Makes the end of `controller` wake
    // this thread, holding one reference on it; an earlier controller is let go
    // first, wake callback and reference both.
    void WaitOnController(PlaybackController* controller);
    // Removes the wake callback from the waited controller, drops its reference.
    void StopWaitingOnController();
    // Records the dialog id and, when that instance exists, makes its end wake
    // this thread; an earlier dialog wait is ended first.
    void WaitOnDialog(int dialogId);
    // Removes the wake callback from the waited dialog instance; wait -1.
    void StopWaitingOnDialog();
    // The wake routines the wait callbacks run: stop waiting on that clock or
    // dialog, then one wake.
    void OnControllerEnd(PlaybackController* controller);
    void OnDialogEnd(int dialogId);

    // The script object of a container, bound through ContainerInterface's
    // description whatever the element type.
    static ScriptObject* GetForContainer(ContainerInterface* container);

    // The script object named by the key userdata at `index` of L. Null when
    // the value is no key this engine made (scripts make userdata too), and
    // when the object has been released since (its slot possibly reused);
    // `isKey` tells the two apart.
    static ScriptObject* FromKey(lua_State* L, int index, bool* isKey = nullptr);

    int mTableReference = LUA_NOREF;
    int mState = eStateObject;
    String mName;
    void* mpObject = nullptr;
    MetaClassDescription* mpDescription = nullptr;
    // The play clock a thread waits for; one counted reference while set.
    PlaybackController* mpController = nullptr;
    int mDialogWait = -1;
    // What the function a thread waits in gives the script as the thread goes on: an
    // engine reference to the list of its values (ScriptThreads); none when it gives none.
    int mWaitResults = LUA_NOREF;
    bool mbCollectable = false;
    bool mbTimed = false;
    float mSecondsLeft = 0.0f;
    int mSleepCount = 0;
    // Unique to this life of the slot; 0 once destroyed.
    uint64_t mGeneration = 0;

private:
    void Unregister();
};

using ScriptObjectPool = GPool<ScriptObject, 1024, 1024>;

template <> struct MetaTypeName<ScriptObject> : MetaNamed<"class ScriptObject"> {};
template <> struct MetaLifecycleOf<ScriptObject> : MetaLifecycleIs<MetaLifecycle::Inert> {};

namespace ScriptManager {

// Pushes the key text "__ScriptObject" onto L.
void PushObjectKey(lua_State* L);
// "__gc" of collectable tables: releases the script object the userdata names, when Lua
// owns it.
int ObjectGcHandler(lua_State* L);

// The registry's script object of `object`; null for none or a null object.
ScriptObject* FindScriptObject(void* object);
// A new script object from the pool, bound to `object`; never null (the pool grows).
ScriptObject* CreateScriptObject(void* object, MetaClassDescription* description);
// The registered one, else a new one; null for a null object.
ScriptObject* GetScriptObject(void* object, MetaClassDescription* description);
template <class T> ScriptObject* GetScriptObject(T* object);
ScriptObject* GetHandleScriptObject(HandleObjectInfo* record);
ScriptObject* GetScriptObjectForHandle(const HandleBase& handle);
// Agent's class description through the agents' seam; null while agents are not built.
MetaClassDescription* GetAgentClass();
// Through the agents' seam; null while agents are not built.
ScriptObject* GetAgentScriptObject(Agent* agent);
// The table of the handle's record, pushed (keep-ownership false); its index,
// or 0 with nothing pushed for an empty handle.
int PushHandle(lua_State* L, const HandleBase& handle);
// Pushes the object's table, hands it to Lua's collector and pops it.
void ReleaseToCollector(ScriptObject* object);
// Clears the object and returns it to the pool.
void DeleteScriptObject(ScriptObject* object);
// For engine code that ends an object: the object's own script object is
// released and the tables Lua owns are unbound, so a table a script kept names
// nothing from then on.
void ForgetObject(void* object);
// Releases every registered script object (the first step of ClearAll).
void ReleaseAllScriptObjects();
int GetRegisteredScriptObjectCount();

}  // namespace ScriptManager

template <class T> ScriptObject* ScriptManager::GetScriptObject(T* object) {
    return GetScriptObject(object, GetMetaClassDescription<T>());
}
