#pragma once
// A rollover: the rollover module's object on its agent's root node. It keeps
// the cursor property set shown while the mouse rests on the agent; the
// module's other keys (text, text colours, mesh) are read where they are used.
// The script functions called on roll-on and roll-off are named once for the
// whole program.
#include "core/Ptr.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/HandleBase.h"

class Agent;
class PropertySet;

class Rollover {
public:
    Rollover() = default;
    ~Rollover();
    Rollover(const Rollover&) = delete;
    Rollover& operator=(const Rollover&) = delete;

    Ptr<Agent> GetAgent() const { return mpAgent; }
    const HandleLock<PropertySet>& GetCursorProperties() const { return mhCursorProps; }
    // The "Rollover Cursor Props" key's callback: the lock moves to the new set.
    void SetCursorProperties(Handle<PropertySet> props) { mhCursorProps = props; }

    void BindKeyCallbacks(Ptr<Agent> agent);
    static void AttachToAgent(Ptr<Agent> agent, const Handle<PropertySet>& module);
    static void WriteModuleProperties();
    // Gives the module registry the module's attach pass and file builder.
    static void RegisterModule();
    // The agent's rollover, else null.
    static Rollover* Of(Agent* agent);

    // Script functions called with the agent on roll-on and roll-off; empty: none.
    // What each callback is called in the report of a name that holds no function.
    static constexpr const char* kRolledOnCallback = "the rolled on callback";
    static constexpr const char* kRolledOffCallback = "the rolled off callback";
    static void SetRolledOnCallback(const String& name) { sRolledOnCallback = name; }
    static void SetRolledOffCallback(const String& name) { sRolledOffCallback = name; }
    static const String& GetRolledOnCallback() { return sRolledOnCallback; }
    static const String& GetRolledOffCallback() { return sRolledOffCallback; }
    // Both names back to empty (the scene state's reset).
    static void ClearCallbacks();

    static void* operator new(size_t size);
    static void operator delete(void* p);
    static MetaClassDescription* RegisterMetaMembers();

private:
    Ptr<Agent> mpAgent;
    HandleLock<PropertySet> mhCursorProps;

    static String sRolledOnCallback;
    static String sRolledOffCallback;
};

template <> struct MetaTypeName<Rollover> : MetaNamed<"class Rollover"> {};
template <> struct MetaLifecycleOf<Rollover> : MetaLifecycleIs<MetaLifecycle::NotCopyable> {};
