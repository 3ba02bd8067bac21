/*
 * Keeps vertex programmes and texture-stage set-ups in two global lists and carries their device
 * objects through creation, reset and shutdown. Constructors append to a list and destructors
 * unlink, so the other functions just walk it. A vertex shader needs SetDeclaration before
 * AssembleAndCreate, which turns its text into a device handle. Releasing keeps the objects listed
 * for the next Create walk, whereas deleting them makes the next call run the maker again.
 */
#include "render/device/D3DShader.h"

#include "core/Console.h"
#include "core/ErrorText.h"
#include "platform/d3dx/D3DXAssembler.h"
#include "platform/d3dx/D3DXBuffer.h"
#include "render/device/RenderDevice.h"
#include "render/shader/PixelShaders.h"
#include "render/shader/VertexShaders.h"

#include <cstring>
#include <string>

namespace {

ShaderMaker gVertexShaderMaker = &MakeNamedVertexShaders;
ShaderMaker gPixelShaderMaker = &MakeNamedPixelShaders;

} // namespace

// ---------------------------------------------------------------------------
// D3DShader

D3DShader::List& D3DShader::GetList() {
    static List list;
    return list;
}

D3DShader::D3DShader() { GetList().AddTail(this); }

D3DShader::~D3DShader() {
    ReleaseDeviceShader();
    // A shader the device still has in its shadow must not be compared against later.
    if (RenderDevice::GetVertexShaderShadow() == this) RenderDevice::SetVertexShader(nullptr);
    GetList().Remove(this);
}

void D3DShader::SetDeclaration(const uint32_t* tokens, size_t count) {
    // The old copy is freed first, so tokens must not point into the current declaration. count is
    // in tokens, not bytes, and has to include the end token, since the device gets no length.
    delete[] mpDeclaration;
    mpDeclaration = new uint32_t[count];
    std::memcpy(mpDeclaration, tokens, count * sizeof(uint32_t));
}

bool D3DShader::AssembleAndCreate(const char* text) {
    // A shader made again drops its old device shader first: the result is the new one's.
    if (mHandle) {
        if (IDirect3DDevice8* device = RenderDevice::GetDevice()) device->DeleteVertexShader(mHandle);
        // Cleared even without a device, so a failure further down returns false and not the old
        // result.
        mHandle = 0;
    }
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    const HRESULT hr = D3DXAssembleShader(text, text ? uint32_t(std::strlen(text)) : 0, 0, nullptr, &code, &errors);
    // An error buffer holding just a terminator counts as no message.
    const bool messages = errors && errors->GetBufferSize() > 0 &&
                          static_cast<const char*>(errors->GetBufferPointer())[0] != '\0';
    if (FAILED(hr) || messages || !code) {
        // strnlen bounds the read by the buffer's size. This text hides the parameter, so the
        // report prints the assembler's words, not the source.
        const std::string text = errors ? std::string(static_cast<const char*>(errors->GetBufferPointer()),
                                                      strnlen(static_cast<const char*>(errors->GetBufferPointer()),
                                                              errors->GetBufferSize()))
                                        : std::string();
        ConsoleReportf(0, "Render", "Vertex shader \"%s\" did not assemble:\n%s", mName.c_str(), text.c_str());
        ReportLastWin32Error();
    } else if (IDirect3DDevice8* device = RenderDevice::GetDevice()) {
        uint32_t handle = 0;
        // Reads mpDeclaration, which must have been set since the last ReleaseDeviceShader. The
        // handle goes through a local, so mHandle stays 0 when creation fails.
        if (SUCCEEDED(device->CreateVertexShader(mpDeclaration, static_cast<const uint32_t*>(code->GetBufferPointer()),
                                                 &handle, 0)))
            mHandle = handle;
        else
            ConsoleReportf(0, "Render", "Vertex shader \"%s\" could not be created", mName.c_str());
    }
    if (code) code->Release();
    if (errors) errors->Release();
    return mHandle != 0;
}

void D3DShader::ReleaseDeviceShader() {
    if (mHandle) {
        if (IDirect3DDevice8* device = RenderDevice::GetDevice()) device->DeleteVertexShader(mHandle);
        mHandle = 0;
    }
    // Done even with handle 0, so a Create after a release has to set the declaration again.
    // AssembleAndCreate drops just the handle because it still needs the declaration.
    delete[] mpDeclaration;
    mpDeclaration = nullptr;
}

// Takes effect at the next CreateAllVertexShaders call that finds the list empty; shaders already
// listed are left alone.
void SetVertexShaderMaker(ShaderMaker maker) { gVertexShaderMaker = maker ? maker : &MakeNamedVertexShaders; }

void CreateAllVertexShaders() {
    D3DShader::List& list = D3DShader::GetList();
    // The list is empty before the first call and again after a delete. The maker's objects add
    // themselves, and this call does not go on to the loop below.
    if (!list.mpHead) {
        if (gVertexShaderMaker) gVertexShaderMaker();
        return;
    }
    for (D3DShader* shader = list.mpHead; shader; shader = D3DShader::List::Next(shader)) shader->Create();
}

void ReleaseAllDeviceVertexShaders() {
    for (D3DShader* shader = D3DShader::GetList().mpHead; shader; shader = D3DShader::List::Next(shader))
        shader->ReleaseDeviceShader();
}

void DeleteAllVertexShaders() { D3DShader::GetList().DeleteAll(); }

D3DShader* FindVertexShader(const String& name) {
    // Constructors append at the tail, so of two shaders with the same name the one made first is
    // found.
    for (D3DShader* shader = D3DShader::GetList().mpHead; shader; shader = D3DShader::List::Next(shader))
        if (shader->GetName() == name) return shader;
    ConsoleReportf(0, "Render", "Vertex shader \"%s\" not found", name.c_str());
    return nullptr;
}

// ---------------------------------------------------------------------------
// D3DPixelShader

D3DPixelShader::List& D3DPixelShader::GetList() {
    static List list;
    return list;
}

D3DPixelShader::D3DPixelShader() { GetList().AddTail(this); }

D3DPixelShader::~D3DPixelShader() {
    ReleaseDeviceShader();
    GetList().Remove(this);
}

void D3DPixelShader::ReleaseDeviceShader() {
    if (!mHandle) return;
    if (IDirect3DDevice8* device = RenderDevice::GetDevice()) device->DeletePixelShader(mHandle);
    mHandle = 0;
}

void SetPixelShaderMaker(ShaderMaker maker) { gPixelShaderMaker = maker ? maker : &MakeNamedPixelShaders; }

void CreateAllPixelShaders() {
    D3DPixelShader::List& list = D3DPixelShader::GetList();
    if (!list.mpHead) {
        if (gPixelShaderMaker) gPixelShaderMaker();
        return;
    }
    for (D3DPixelShader* shader = list.mpHead; shader; shader = D3DPixelShader::List::Next(shader))
        shader->Create();
}

void ReleaseAllDevicePixelShaders() {
    for (D3DPixelShader* shader = D3DPixelShader::GetList().mpHead; shader;
         shader = D3DPixelShader::List::Next(shader))
        shader->ReleaseDeviceShader();
}

void DeleteAllPixelShaders() { D3DPixelShader::GetList().DeleteAll(); }

D3DPixelShader* FindPixelShader(const String& name) {
    // The report uses the replaced name, so a failed lookup of the empty name complains about
    // "Simple".
    const String wanted = name.empty() ? String("Simple") : name;
    for (D3DPixelShader* shader = D3DPixelShader::GetList().mpHead; shader;
         shader = D3DPixelShader::List::Next(shader))
        if (shader->GetName() == wanted) return shader;
    ConsoleReportf(0, "Render", "Pixel shader \"%s\" not found", wanted.c_str());
    return nullptr;
}
