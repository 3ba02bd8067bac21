// The "LuaTexture" script functions: a texture's sampling flags, re-importing
// it from its source image and exporting it as a DDS file. A texture argument
// is a name (its extension made "d3dtx") or a texture resource's table.
#include "core/Console.h"
#include "render/texture/D3DTexture.h"
#include "resource/FileSysBase.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"

SCRIPT_FUNCTION_FILE(TextureScriptFunctions)

namespace {

// The texture the argument names, loaded when it is not yet; null for none.
D3DTexture* TextureArgument(lua_State* L, int index) {
    const Handle<D3DTexture> handle = ScriptManager::ToHandle<D3DTexture>(L, index);
    return static_cast<D3DTexture*>(handle.GetHandleObjectPointer());
}

// The two setters: texture, then a Lua truth for the flag.
int SetFlag(lua_State* L, ScriptFrame& frame, bool D3DTexture::*flag) {
    if (!frame.Accept(2)) return 0;
    D3DTexture* texture = TextureArgument(L, 1);
    const bool on = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    if (texture) texture->*flag = on;
    return frame.Results(0);
}

// The folder the art tools kept their interface images in.
constexpr const char* kArtFolder = "C:\\Velquist\\ArtData\\UI\\QXF\\";

}  // namespace

SCRIPT_FUNCTION(LuaTexture, 1, TextureGetMipMapping, "bIsMipMapping TextureGetMipMapping(texture)",
                "Check to see if using mip-mapping or not") {
    if (!frame.Accept(1)) return 0;
    D3DTexture* texture = TextureArgument(L, 1);
    lua_settop(L, 0);
    if (texture)
        lua_pushboolean(L, texture->mbIsMipMapped);
    else
        lua_pushnil(L);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaTexture, 2, TextureSetMipMapping, "nil TextureSetMipMapping(texture,onOff)",
                "Set the texture to use mip-mapping or not") {
    return SetFlag(L, frame, &D3DTexture::mbIsMipMapped);
}

SCRIPT_FUNCTION(LuaTexture, 3, TextureSetFiltering, "nil TextureSetFiltering(texture,onOff)",
                "Set the texture to use mip-mapping or not") {
    return SetFlag(L, frame, &D3DTexture::mbIsFiltered);
}

SCRIPT_FUNCTION(LuaTexture, 4, TextureReimport, "bool TextureReimport(texture)", "") {
    if (!frame.Accept(1)) return 0;
    D3DTexture* texture = TextureArgument(L, 1);
    lua_settop(L, 0);
    bool imported = false;
    if (texture) {
        const String importName = texture->mImportName;
        imported = texture->Import(importName.c_str(), false, false);
        if (!imported) {
            const String artPath = String(kArtFolder) + importName.GetFileName();
            imported = texture->Import(artPath.c_str(), false, false);
        }
        if (!imported) ConsoleReportf(0, nullptr, "Could not reimport texture \"%s\"", importName.c_str());
    }
    lua_pushboolean(L, imported);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaTexture, 5, TextureExport, "nil TextureExport(texture)", "") {
    if (!frame.Accept(1)) return 0;
    D3DTexture* texture = TextureArgument(L, 1);
    lua_settop(L, 0);
    if (texture) {
        String fileName = texture->mName;
        fileName.SetExtension("dds");
        if (FileSysBase* files = FileSysBase::Get()) fileName = files->InCurrentFolder(fileName);
        texture->SaveToFile(fileName.c_str());
    }
    return frame.Results(0);
}
