// The "LuaMesh" script functions: a mesh's vertex count, and the blend mode and
// diffuse texture of its triangle sets. A mesh is one resource shared by every
// agent showing it, so a change is seen on all of them until the mesh reloads.
// A mesh argument is a name (its extension made "d3dmesh") or a mesh
// resource's table; a texture argument likewise ("d3dtx").
#include "render/mesh/D3DMesh.h"
#include "render/objects/RenderObject_Mesh.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"
#include "script/ScriptNumber.h"
#include "script/ScriptObject.h"

SCRIPT_FUNCTION_FILE(MeshScriptFunctions)

namespace {

// The mesh the argument names, loaded when it is not yet; null when it names
// nothing or its load fails.
D3DMesh* MeshArgument(const Handle<D3DMesh>& mesh) { return static_cast<D3DMesh*>(mesh.GetHandleObjectPointer()); }

// While the mesh is locked its textures hold its lock: a swapped texture takes
// the lock over from the one it replaces, so neither count drifts.
void MoveTextureLock(const Handle<D3DTexture>& from, const Handle<D3DTexture>& to) {
    if (to.mpHandleObjectInfo) to.mpHandleObjectInfo->ModifyLockCount(+1);
    if (from.mpHandleObjectInfo && !from.GetObjectName().empty()) from.mpHandleObjectInfo->ModifyLockCount(-1);
}

}  // namespace

SCRIPT_FUNCTION(LuaMesh, 1, MeshGetVertCount, "int MeshGetVertCount(d3d_mesh)",
                "Get the vert count for the given d3d mesh") {
    if (!frame.Accept(1)) return 0;
    const Handle<D3DMesh> handle = ScriptManager::ToHandle<D3DMesh>(L, 1);
    lua_settop(L, 0);
    D3DMesh* mesh = MeshArgument(handle);
    ScriptManager::PushNumber(L, mesh ? mesh->GetVertexCount() : 0);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaMesh, 2, MeshGetAlphaMode, "mode MeshGetAlphaMode(d3d_mesh,tri_set)",
                "Get the alpha mode of tri_set given d3d mesh") {
    frame.AcceptAny();
    const Handle<D3DMesh> handle = ScriptManager::ToHandle<D3DMesh>(L, 1);
    // Left out, the first set; given, a number (nil is said by the reader).
    const int index = frame.Count() >= 2 ? ScriptManager::ToInteger(L, 2) : 0;
    lua_settop(L, 0);
    D3DMesh* mesh = MeshArgument(handle);
    // A set the mesh does not have reads as no mode.
    if (mesh && index >= 0 && index < mesh->mTriangleSets.GetSize())
        ScriptManager::PushNumber(L, mesh->mTriangleSets[index].GetAlphaMode());
    else
        lua_pushnil(L);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaMesh, 3, MeshSetAlphaMode, "nil MeshSetAlphaMode(d3d_mesh,modeVal)",
                "Set the alpha mode to modeVal for the triangle sets in the given d3d mesh") {
    frame.AcceptAny(2, "the mesh");
    const Handle<D3DMesh> handle = ScriptManager::ToHandle<D3DMesh>(L, 1);
    const int mode = frame.Count() <= 2 ? ScriptManager::ToInteger(L, 2) : 0;
    lua_settop(L, 0);
    if (D3DMesh* mesh = MeshArgument(handle))
        for (D3DMesh::TriangleSet& set : mesh->mTriangleSets) set.mAlphaMode = mode;
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaMesh, 4, MeshSetDiffuseTexture, "nil MeshSetDiffuseTexture(d3d_mesh,texture)",
                "Set diffuse the triangle sets in the given d3d mesh") {
    if (!frame.Accept(2)) return 0;
    const Handle<D3DMesh> handle = ScriptManager::ToHandle<D3DMesh>(L, 1);
    const Handle<D3DTexture> texture = ScriptManager::ToHandle<D3DTexture>(L, 2);
    lua_settop(L, 0);
    D3DMesh* mesh = MeshArgument(handle);
    if (mesh && texture.GetHandleObjectPointer()) {
        RenderObject_Mesh::ShowNewDiffuseMap(handle, texture);
        const bool locked = handle.mpHandleObjectInfo && handle.mpHandleObjectInfo->mLockCount > 0;
        for (D3DMesh::TriangleSet& set : mesh->mTriangleSets) {
            if (locked) MoveTextureLock(set.mhDiffuseMap, texture);
            set.mhDiffuseMap = texture;
        }
    }
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaMesh, 5, MeshGetDiffuseTexture, "texture MeshGetDiffuseTexture(d3d_mesh)",
                "Get diffuse the triangle sets in the given d3d mesh") {
    if (!frame.Accept(1)) return 0;
    const Handle<D3DMesh> handle = ScriptManager::ToHandle<D3DMesh>(L, 1);
    lua_settop(L, 0);
    // Nil for a mesh that does not load, one without triangle sets, and a first set without
    // a texture.
    D3DMesh* mesh = MeshArgument(handle);
    if (!mesh || mesh->mTriangleSets.GetSize() == 0 || !ScriptManager::PushHandle(L, mesh->mTriangleSets[0].mhDiffuseMap))
        lua_pushnil(L);
    return frame.Results(1);
}
