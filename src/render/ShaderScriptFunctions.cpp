// The "LuaShader" functions on one mesh agent's drawing: the texture-coordinate
// transform, hiding, swapping and overriding of its texture instances, its
// per-vertex alpha, and the tool function that turns an image file into a
// texture resource file. The light-group functions of the same category live
// with the lights.
//
// Everything here acts on the agent's own RenderObject_Mesh, never on the
// shared mesh, except that an alpha buffer switches the mesh's sets to alpha
// blending. Unknown agents, agents without a mesh object and textures that do
// not load or that no instance shows make the functions do nothing, quietly.
#include "core/Console.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "render/objects/RenderObject_Mesh.h"
#include "render/texture/D3DTexture.h"
#include "resource/FileSysBase.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"
#include "script/ScriptNumber.h"

SCRIPT_FUNCTION_FILE(ShaderScriptFunctions)

namespace {

// The agent's mesh object (none is made); null for an unknown agent.
RenderObject_Mesh* MeshObjectOf(const Ptr<Agent>& agent) { return RenderObject_Mesh::Of(agent.Get()); }

bool Loads(const Handle<D3DTexture>& texture) {
    return texture.mpHandleObjectInfo && texture.GetHandleObjectPointer() != nullptr;
}

// The instance of the agent's mesh object that shows `texture` now; null when
// the agent, its mesh object or the texture is missing or no instance shows it.
RenderObject_Mesh::TextureInstance* ShownInstance(const Ptr<Agent>& agent, const Handle<D3DTexture>& texture) {
    RenderObject_Mesh* object = MeshObjectOf(agent);
    if (!object || !Loads(texture)) return nullptr;
    return object->FindTextureInstance(texture);
}

// The five coordinate setters: agent, texture, number.
int SetCoordinate(lua_State* L, ScriptFrame& frame, float RenderObject_Mesh::TextureInstance::*field) {
    if (!frame.Accept(3)) return 0;
    const Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    const Handle<D3DTexture> texture = ScriptManager::ToHandle<D3DTexture>(L, 2);
    const float value = ScriptManager::ToNumber(L, 3);
    lua_settop(L, 0);
    if (RenderObject_Mesh::TextureInstance* instance = ShownInstance(agent, texture)) instance->*field = value;
    return frame.Results(0);
}

}  // namespace

SCRIPT_FUNCTION(LuaShader, 1, TextureConvert, "nil TextureConvert(textureName)",
                "Convert textureName to a d3d texture.\nOptional 2nd parameter is output file name.") {
    frame.AcceptAny();
    String input = lua_isstring(L, 1) ? ScriptManager::ToText(L, 1) : String();
    if (!frame.AcceptFileName(input)) {
        lua_settop(L, 0);
        return frame.Results(0);
    }
    FileSysBase* files = FileSysBase::Get();
    if (files) files->CompleteName(input);

    auto* texture = new D3DTexture;
    // A texture with no picture would draw grey where the image was meant: an image that
    // does not import writes nothing, and the script learns which and why.
    if (!texture->Import(input.c_str(), true, true)) {
        delete texture;
        lua_settop(L, 0);
        const std::string reason = ScriptFrame::Quoted(input) + " could not be imported: " +
                                   D3DTexture::ImportProblem(input.c_str()).c_str() + "; nothing is written";
        frame.Report(reason);
        return frame.Results(0);
    }

    String output = input;
    const String home = files ? files->GetSpecialDirectoryPath(FileSysBase::kGameDataHome) : String();
    if (!home.empty() && input.ContainsNoCase(home)) {
        output = home + "Textures\\" + input.GetFileName();
        files->SetCurrentDirectoryByPath(home + "Textures\\");
    }
    if (frame.Count() > 1) output = lua_isstring(L, 2) ? ScriptManager::ToText(L, 2) : String();
    lua_settop(L, 0);
    output.SetExtension("d3dtx");
    if (!frame.AcceptFileName(output)) {
        delete texture;
        return frame.Results(0);
    }

    MetaStream stream;
    if (stream.Open(output, MetaStream::eMode_Write)) {
        PerformSerialize(texture, GetMetaClassDescription<D3DTexture>(), stream);
        const bool failed = stream.HasFailed();
        const String written = stream.GetPathName();
        // Reported once the file is there, so a failed write is not named as done.
        if (stream.Close() && !failed)
            ConsoleReportf(0, "FileSystem", "Texture \"%s\" converted to \"%s\"", input.c_str(), written.c_str());
        else
            ConsoleReportf(0, "FileSystem", "Texture file \"%s\" could not be written", written.c_str());
    }
    delete texture;
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaShader, 5, ShaderSetMoveU, "nil ShaderSetMoveU(agent,texture,u_move_value)",
                "Set the move (translate) value for the U direction in the given texutre") {
    return SetCoordinate(L, frame, &RenderObject_Mesh::TextureInstance::mXlateU);
}

SCRIPT_FUNCTION(LuaShader, 6, ShaderSetMoveV, "nil ShaderSetMoveV(agent,texture,v_move_value)",
                "Set the move (translate) value for the V direction in the given texutre") {
    return SetCoordinate(L, frame, &RenderObject_Mesh::TextureInstance::mXlateV);
}

SCRIPT_FUNCTION(LuaShader, 7, ShaderSetScaleU, "nil ShaderSetScaleU(agent,texture,u_scale_value)",
                "Set the scale value for the U direction in the given texutre") {
    return SetCoordinate(L, frame, &RenderObject_Mesh::TextureInstance::mScaleU);
}

SCRIPT_FUNCTION(LuaShader, 8, ShaderSetScaleV, "nil ShaderSetScaleV(agent,texture,v_scale_value)",
                "Set the scale value for the V direction in the given texutre") {
    return SetCoordinate(L, frame, &RenderObject_Mesh::TextureInstance::mScaleV);
}

SCRIPT_FUNCTION(LuaShader, 9, ShaderSetRotate, "nil ShaderSetRotate(agent,texture,degrees)",
                "Set the degress of rotation for the given texutre") {
    return SetCoordinate(L, frame, &RenderObject_Mesh::TextureInstance::mRotate);
}

SCRIPT_FUNCTION(LuaShader, 10, ShaderHideTexture, "nil ShaderHideTexture(agent,texture,onOff)",
                "Hide or show the given texture") {
    if (!frame.Accept(3)) return 0;
    const Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    const Handle<D3DTexture> texture = ScriptManager::ToHandle<D3DTexture>(L, 2);
    const bool hide = lua_toboolean(L, 3) != 0;
    lua_settop(L, 0);
    if (RenderObject_Mesh::TextureInstance* instance = ShownInstance(agent, texture)) instance->mbHidden = hide;
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaShader, 11, ShaderSwapTexture, "nil ShaderSwapTexture(agent,cur_texture,new_texture)",
                "Swap the given texture with the new texture") {
    if (!frame.Accept(3)) return 0;
    const Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    const Handle<D3DTexture> current = ScriptManager::ToHandle<D3DTexture>(L, 2);
    const Handle<D3DTexture> replacement = ScriptManager::ToHandle<D3DTexture>(L, 3);
    lua_settop(L, 0);
    if (Loads(replacement))
        if (RenderObject_Mesh::TextureInstance* instance = ShownInstance(agent, current))
            instance->mhTexture = replacement;
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaShader, 12, ShaderOverrideTexture, "nil ShaderOverrideTexture(agent,orig_texture,new_texture)",
                "Override the original texture (or whatever texture is currently overriding it) with the new "
                "texture") {
    if (!frame.Accept(3)) return 0;
    const Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    const Handle<D3DTexture> original = ScriptManager::ToHandle<D3DTexture>(L, 2);
    const Handle<D3DTexture> replacement = ScriptManager::ToHandle<D3DTexture>(L, 3);
    lua_settop(L, 0);
    RenderObject_Mesh* object = MeshObjectOf(agent);
    D3DMesh* mesh = object && Loads(original) && Loads(replacement) ? object->GetMesh() : nullptr;
    if (!mesh) return frame.Results(0);
    // Addressed by the mesh's own texture name, whatever the instance shows now.
    const String name = original.GetObjectName();
    int index = -1;
    for (int i = 0; i < mesh->mDiffuseTextureNames.GetSize(); ++i)
        if (mesh->mDiffuseTextureNames[i] == name) index = i;
    if (index >= 0 && index < object->mTextureInstances.GetSize())
        object->mTextureInstances[index].mhTexture = replacement;
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaShader, 13, ShaderSetAlphaBuffer, "nil ShaderSetAlphaBuffer(agent,value)", "") {
    if (!frame.Accept(2)) return 0;
    const Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    const float value = ScriptManager::ToNumber(L, 2);
    lua_settop(L, 0);
    // Through the agent's key, so the object's callback fills the buffer when
    // the property changes are dispatched.
    if (MeshObjectOf(agent))
        if (PropertySet* props = PropertySet::Resolve(agent->GetProperties()))
            props->SetKeyValue(String("Render Constant Alpha"), value, true);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaShader, 14, ShaderGetAverageAlphaBuffer, "float ShaderGetAverageAlphaBuffer(agent)", "") {
    if (!frame.Accept(1)) return 0;
    const Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    float average = 0.9f;
    if (RenderObject_Mesh* object = MeshObjectOf(agent)) {
        if (!object->GetAlphaBuffer()) object->CreateAlphaBuffer();
        average = object->GetAverageAlpha();
    }
    ScriptManager::PushNumber(L, average);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaShader, 15, ShaderAdjustAlphaBuffer, "nil ShaderAdjustAlphaBuffer(agent,world_pos,radius,amount)",
                "") {
    if (!frame.Accept(4)) return 0;
    const Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    Vector3 worldPos;
    ScriptManager::ToVector3(L, 2, worldPos);
    const float radius = ScriptManager::ToNumber(L, 3);
    const float amount = ScriptManager::ToNumber(L, 4);
    lua_settop(L, 0);
    RenderObject_Mesh* object = MeshObjectOf(agent);
    Node* node = object ? agent->GetNode().Get() : nullptr;
    if (!node) return frame.Results(0);
    if (!object->GetAlphaBuffer()) object->CreateAlphaBuffer();
    // Into the node's frame: position and rotation only, no scale.
    object->AdjustAlpha(node->GetWorldTransform().ToLocal(worldPos), radius, amount);
    return frame.Results(0);
}
