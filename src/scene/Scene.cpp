#include "scene/Scene.h"

#include "app/Console.h"

Scene::Scene() : mWeakPointer(this) {
    if (!mWeakPointer.GetID()) ConsoleReport(0, nullptr, "Scene: the weak-reference table is full");
}

Scene::~Scene() {
    mAgentList.DeleteAll();
    mWeakPointer.ReleaseSlot();
}

Scene::AgentInfo* Scene::FindAgentInfo(const String& name) {
    for (AgentInfo* info = mAgentList.mpHead; info; info = LinkedList<AgentInfo>::Next(info))
        if (info->mAgentName.IsEqualNoCase(name)) return info;
    return nullptr;
}

Ptr<Agent> Scene::GetSceneAgent() {
    AgentInfo* info = FindAgentInfo(mName);
    return info ? info->mpAgent : Ptr<Agent>();
}
