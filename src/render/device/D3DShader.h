#pragma once
// The bases of the renderer's shaders, each kept in a global list by its constructor:
// D3DShader owns one named vertex programme (its declaration, its vs.1.1 text and the
// device vertex shader made from them); D3DPixelShader is a named fixed-function
// texture-stage set-up (no device pixel shader is ever made). Device creation and reset
// release and re-create the device objects of every listed shader; shutdown deletes them.
// The first Create…All call on an empty list runs the list's maker: the fifteen named
// programmes and the nine set-ups (render/shader), unless a test put another in place.
#include "core/LinkedList.h"
#include "core/Ptr.h"
#include "core/String.h"

#include <cstdint>

class Agent;
class ShaderParams;

class D3DShader : public ListNode<D3DShader> {
public:
    using List = LinkedList<D3DShader>;

    // Appended to the list with an empty name, handle 0 and no declaration.
    D3DShader();
    // Deletes a remaining device shader, frees the declaration, unlinks the object.
    virtual ~D3DShader();
    D3DShader(const D3DShader&) = delete;
    D3DShader& operator=(const D3DShader&) = delete;

    // Builds the declaration and the device shader; true when a device handle exists.
    virtual bool Create() = 0;
    // Loads the constant registers and the blend mode for one draw of `agent`.
    virtual void SetConstants(Ptr<Agent> agent, ShaderParams* params, bool markLights) = 0;

    // Assembles `text` and creates the device shader with the declaration; any
    // assembler message (a warning too) is reported and leaves the handle 0.
    bool AssembleAndCreate(const char* text);
    // Deletes the device shader (handle back to 0) and frees the declaration.
    void ReleaseDeviceShader();

    const String& GetName() const { return mName; }
    uint32_t GetHandle() const { return mHandle; }
    const uint32_t* GetDeclaration() const { return mpDeclaration; }

    static List& GetList();

protected:
    // Replaces the declaration by a copy of `tokens` (ending with the end token).
    void SetDeclaration(const uint32_t* tokens, size_t count);

    String mName;
    uint32_t mHandle = 0;
    uint32_t* mpDeclaration = nullptr;
};

class D3DPixelShader : public ListNode<D3DPixelShader> {
public:
    using List = LinkedList<D3DPixelShader>;

    D3DPixelShader();
    virtual ~D3DPixelShader();
    D3DPixelShader(const D3DPixelShader&) = delete;
    D3DPixelShader& operator=(const D3DPixelShader&) = delete;

    // Does nothing in every set-up.
    virtual void Create() {}
    // Binds the set-up's textures and sets its stage states for one draw.
    virtual void Apply(ShaderParams* params) = 0;
    // The stage of the base texture.
    virtual int GetDiffuseStage() { return 0; }

    // Deletes the device pixel shader, when there is one.
    void ReleaseDeviceShader();

    const String& GetName() const { return mName; }
    uint32_t GetHandle() const { return mHandle; }

    static List& GetList();

protected:
    String mName;
    uint32_t mHandle = 0;
};

// Makes the named shader objects (each appends itself to its list); run by the first
// Create…All call on an empty list. Null puts the named programmes or set-ups back.
using ShaderMaker = void (*)();
void SetVertexShaderMaker(ShaderMaker maker);
void SetPixelShaderMaker(ShaderMaker maker);

// First call (empty list): the maker makes the objects; later calls Create each listed one.
void CreateAllVertexShaders();
void ReleaseAllDeviceVertexShaders();
void DeleteAllVertexShaders();
// The first listed shader whose name equals `name` exactly; null, with a report on
// "Render" naming it, when none does.
D3DShader* FindVertexShader(const String& name);

void CreateAllPixelShaders();
void ReleaseAllDevicePixelShaders();
void DeleteAllPixelShaders();
// The empty name means "Simple"; null, with a report on "Render", when none matches.
D3DPixelShader* FindPixelShader(const String& name);
