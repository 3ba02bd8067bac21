#pragma once
// Property sets in a cache of their own, with the value operations the sets
// use registered once; every change still pending is dispatched at the end.
#include <gtest/gtest.h>

#include <memory>

#include "core/Console.h"
#include "meta/MetaOpIntrinsics.h"
#include "meta/MetaSerialize.h"
#include "resource/ObjCache.h"
#include "resource/PropertySet.h"

// The cache, the console and the registrations, for any fixture: Start in its set-up,
// Stop in its tear-down.
class PropertySetCache {
public:
    // The value operations property sets use, registered for every test: an engine's
    // shutdown in an earlier test of the same process resets the class descriptions
    // (MetaClassDescription::ShutdownAll), and registering again is harmless.
    static void RegisterValueOperations() {
        RegisterIntrinsicSerialize();
        RegisterIntrinsicConvertFrom();
        RegisterIntrinsicEquivalence();
    }

    void Start() {
        RegisterValueOperations();
        ConsoleBase::SetGlobal(&mConsole);
        mCache = std::make_unique<ObjCache>();
    }
    void Stop() {
        PropertySet::UpdateAll();
        mCache->Shutdown();
        mCache.reset();
        PropertySet::UpdateAll();
        ConsoleBase::SetGlobal(nullptr);
    }

    // A set entered in the cache under `name`; the cache owns it.
    Handle<PropertySet> MakeSet(const char* name) {
        auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
        return Handle<PropertySet>(mCache->Create(String(name), set, GetMetaClassDescription<PropertySet>()));
    }
    static PropertySet& Of(const Handle<PropertySet>& h) { return *PropertySet::Resolve(h); }

    ConsoleBase mConsole;
    std::unique_ptr<ObjCache> mCache;
};

class PropertySetFixture : public ::testing::Test, public PropertySetCache {
protected:
    void SetUp() override { Start(); }
    void TearDown() override { Stop(); }
};
