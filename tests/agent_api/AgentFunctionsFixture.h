#pragma once
// Agent functions called from scripts on scenes written with the engine's scene
// writer and opened through the frame's scene step, with a class property set
// "box.prop" to make agents from.
#include <cmath>
#include <string>
#include <vector>

#include "scene/Node.h"
#include "scene/SceneFixture.h"

class AgentFunctionsFixture : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        mBox = MakeSet("box.prop");
        Scene::SetPendingOpen(String(), String());
        lua_pushcfunction(L, &Show);
        lua_setglobal(L, "show");
    }
    void TearDown() override {
        ReleaseNodes();
        Scene::SetPendingOpen(String(), String());
        mBox.Clear();
        SceneFixture::TearDown();
    }

    // Writes `file` holding plain agents at the given positions and opens it
    // (the first scene opened, the others added after it).
    Scene* OpenScene(const char* file, std::initializer_list<std::pair<const char*, Vector3>> agents) {
        Scene& made = NewScene((std::string(file) + ".made").c_str());
        made.SetName(String(file));
        for (const auto& [name, at] : agents) Add(made, name, at);
        Write(made, file);
        if (Scene::GetFirstOpenScene())
            Scene::AddPendingSceneAdd(String(file), String());
        else
            Scene::SetPendingOpen(String(file), String());
        Scene::UpdateAll();
        return Scene::FindOpenScene(String(file));
    }

    // A node named `name` owned by `owner` (none: a bare node) below `parent`,
    // as a skeleton joint stands below its agent.
    Node* MakeNode(const char* name, Agent* owner, Node* parent) {
        mNodes.push_back(Node::Create());
        Node* node = mNodes.back().Get();
        node->mName = name;
        node->SetAgent(owner);
        node->AttachTo(parent, false);
        return node;
    }

    // Hand-made nodes let go of everything before the scene's agents go.
    void ReleaseNodes() {
        for (Ptr<Node>& node : mNodes) {
            while (Node* child = node->GetFirstChild()) child->Detach(false);
            node->Detach(false);
            node->SetAgent(nullptr);
        }
        mNodes.clear();
    }

    static Agent* Find(const char* name) { return FindAgent(String(name)).Get(); }
    static bool Near(const Vector3& a, const Vector3& b) {
        return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f;
    }
    static size_t Errors() { return On("ScriptError").size(); }

    // show(v): "no value", "nil", "true", "agent:Name", "string:text", "table" ... for comparing results.
    static int Show(lua_State* L) {
        std::string text;
        switch (lua_type(L, 1)) {
        case LUA_TNIL: text = "nil"; break;
        case LUA_TBOOLEAN: text = lua_toboolean(L, 1) ? "true" : "false"; break;
        case LUA_TSTRING: text = std::string("string:") + lua_tostring(L, 1); break;
        case LUA_TNUMBER: text = std::string("number:") + lua_tostring(L, 1); break;
        case LUA_TTABLE: {
            Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
            text = agent ? std::string("agent:") + agent->GetName().c_str() : "table";
            break;
        }
        default: text = lua_typename(L, lua_type(L, 1));
        }
        lua_settop(L, 0);
        lua_pushstring(L, text.c_str());
        return 1;
    }

    Handle<PropertySet> mBox;
    std::vector<Ptr<Node>> mNodes;
};
