/*
 * Each test starts with an empty report list, a console watcher that fills it, and one temporary
 * directory mounted under both special roles. MakeAgent then ties a scene entry, an entry set, a
 * runtime set and an agent together, and keeps the agent in mAgents for teardown. TearDown lets go
 * of agents first, then scene entries, the mounted root and the watcher, before the base fixture's
 * own teardown runs.
 */
#pragma once
// Property sets in a cache of their own, a mounted game folder (the project
// folder and game data home both), one scene and agents of it made by name
// with runtime sets. Agents are destroyed before the cache shuts down.
#include <memory>
#include <string>
#include <vector>

#include "core/Console.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "resource/PropertySetFixture.h"
#include "scene/Agent.h"
#include "scene/RuntimeProperties.h"
#include "scene/Scene.h"
#include "support/TempFolder.h"

class GameStateFixture : public PropertySetFixture {
protected:
    void SetUp() override {
        PropertySetFixture::SetUp();
        // The list is a function-local static that outlives a test, so it is emptied before
        // recording starts.
        Reports().clear();
        mOldWatcher = SetConsoleReportWatcher(&Record);
        mFolder = mTemp.EnginePath();
        mLocation = std::make_unique<DirectoryWin32>(String(mFolder.c_str()), true);
        mFiles.AddRoot(mLocation.get(), true);
        mFiles.SetSpecialDirectory(FileSysBase::kGameDataHome, mLocation.get());
        mFiles.SetSpecialDirectory(FileSysBase::kProjectFolder, mLocation.get());
        mScene.SetName(String("house.scene"));
    }
    void TearDown() override {
        // Must precede DeleteAll, because it walks the scene's entries to clear their agent
        // pointers.
        DestroyAgents();
        mScene.mAgentList.DeleteAll();
        mFiles.RemoveRoot(mLocation.get());
        SetConsoleReportWatcher(mOldWatcher);
        PropertySetFixture::TearDown();
    }

    // An agent of mScene with an entry there and the runtime set "<name> Runtime
    // Properties", whose one parent is the entry set "<name>_entry.prop".
    Agent& MakeAgent(const char* name) {
        auto* info = new Scene::AgentInfo;
        info->mAgentName = name;
        mScene.mAgentList.AddTail(info);
        const std::string entryName = std::string(name) + "_entry.prop";
        // An entry set already in the cache is reused, so a test can fill "A_entry.prop" before it
        // calls MakeAgent("A").
        Handle<PropertySet> entry = mCache->Contains(String(entryName.c_str()))
                                        ? Handle<PropertySet>(mCache->Find(String(entryName.c_str())))
                                        : MakeSet(entryName.c_str());
        Handle<PropertySet> runtime = GetRuntimeProperties(String((std::string(name) + " Runtime Properties").c_str()));
        Of(runtime).AddParent(entry);
        info->mhAgentRuntimeProps = runtime;
        info->mpAgent = Agent::Create(String(name), Ptr<Scene>(&mScene));
        info->mpAgent->SetProperties(runtime);
        mAgents.push_back(info->mpAgent);
        return *mAgents.back();
    }
    static PropertySet& EntryOf(Agent& agent) {
        return *PropertySet::Resolve(agent.GetSceneProperties());
    }
    static PropertySet& PropsOf(Agent& agent) { return *PropertySet::Resolve(agent.GetProperties()); }

    void DestroyAgents() {
        for (Ptr<Agent>& agent : mAgents)
            if (agent) {
                if (Ptr<Node> node = agent->GetNode()) node->Detach(false);
                Agent::Destroy(agent);
            }
        mAgents.clear();
        // The entries stay in the list, so each drops its pointer to an agent that was just
        // destroyed.
        for (Scene::AgentInfo* info = mScene.mAgentList.mpHead; info; info = LinkedList<Scene::AgentInfo>::Next(info))
            info->mpAgent = Ptr<Agent>();
    }

    // Passing the size keeps text after an embedded zero character.
    static void Record(int, const char*, const String& text) { Reports().emplace_back(text.c_str(), text.size()); }
    static std::vector<std::string>& Reports() {
        static std::vector<std::string> reports;
        return reports;
    }
    // Matches a case-sensitive substring of a single report; an empty part matches as soon as one
    // report exists.
    static bool Reported(const std::string& part) {
        for (const std::string& report : Reports())
            if (report.find(part) != std::string::npos) return true;
        return false;
    }
    std::string PathOf(const std::string& name) const { return (mTemp.Path() / name).string(); }

    TempFolder mTemp;
    std::string mFolder;
    FileSysBase mFiles;
    // Declared after mFiles and so destroyed before it, which is why TearDown removes the root
    // explicitly.
    std::unique_ptr<DirectoryWin32> mLocation;
    Scene mScene;
    std::vector<Ptr<Agent>> mAgents;
    ConsoleReportWatcher mOldWatcher = nullptr;
};
