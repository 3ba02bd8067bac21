/*
 * Runs a script host over FakeAgent records in place of real agents. MakeAgent stores a record in
 * the static Agents list, AsAgent passes its address off as an Agent*, and the functions in the
 * FakeAgents table find it by name or cast it back. SetUp calls Start before ScriptFixture::SetUp,
 * and TearDown undoes this in reverse, so script objects are dealt with while the agents they
 * point to still exist.
 */
#pragma once
// A started script host with an object cache, property sets and a stand-in for
// agents (the agents' seam filled with FakeAgent).
#include <memory>
#include <vector>

#include "core/Seams.h"
#include "meta/MetaOpIntrinsics.h"
#include "resource/ObjCache.h"
#include "resource/PropertySet.h"
#include "resource/PropertySetFixture.h"
#include "script/ScriptConversions.h"
#include "script/ScriptFixture.h"
#include "script/ScriptObject.h"

struct FakeAgent {
    String mName;
    Handle<PropertySet> mhProps;
};
template <> struct MetaTypeName<FakeAgent> : MetaNamed<"class FakeAgent"> {};

class ScriptObjectFixture : public ScriptFixture, public PropertySetCache {
protected:
    void SetUp() override {
        // Every time, as PropertySetCache::RegisterValueOperations explains.
        RegisterValueOperations();
        RegisterIntrinsicFromString();
        RegisterIntrinsicToString();
        Start();
        Agents().clear();
        ScriptFixture::SetUp();
    }
    void TearDown() override {
        ScriptFixture::TearDown();
        Agents().clear();
        Stop();
    }

    FakeAgent& MakeAgent(const char* name, const Handle<PropertySet>& props) {
        // The list holds pointers, so its growth moves no FakeAgent: the reference given here
        // stays good until Agents().clear().
        Agents().push_back(std::make_unique<FakeAgent>(FakeAgent{String(name), props}));
        return *Agents().back();
    }
    // The result may be compared or cast back, but not used as an Agent, since the memory behind
    // it is a FakeAgent.
    static Agent* AsAgent(FakeAgent& agent) { return reinterpret_cast<Agent*>(&agent); }

    // Pushes `object`'s table and stores it in the global `name`.
    void SetGlobalTable(const char* name, ScriptObject* object) {
        // A failure here leaves only this helper; the calling test runs on without the global
        // being set.
        ASSERT_NE(object, nullptr);
        object->Push(L, false);
        lua_setglobal(L, name);
    }

    static std::vector<std::unique_ptr<FakeAgent>>& Agents() {
        static std::vector<std::unique_ptr<FakeAgent>> agents;
        return agents;
    }
    static MetaClassDescription* FakeAgentClass() { return GetMetaClassDescription<FakeAgent>(); }
    static Agent* FindFakeAgent(const String& name) {
        for (auto& agent : Agents())
            if (agent->mName.IsEqualNoCase(name)) return AsAgent(*agent);
        return nullptr;
    }
    static Handle<PropertySet> FakeAgentProps(Agent* agent) { return reinterpret_cast<FakeAgent*>(agent)->mhProps; }
    static String FakeAgentName(Agent* agent) { return reinterpret_cast<FakeAgent*>(agent)->mName; }
    static const Seams::ScriptAgentAccess* FakeAgents() {
        static const Seams::ScriptAgentAccess access{&FakeAgentClass, &FindFakeAgent, &FakeAgentProps,
                                                     &FakeAgentName};
        return &access;
    }

    // As a member it is constructed before SetUp and destroyed after TearDown, so it spans the
    // script host's whole run.
    ScopedSeamFill<decltype(Seams::ScriptAgents)> mAgents{Seams::ScriptAgents, &FakeAgents};
};
