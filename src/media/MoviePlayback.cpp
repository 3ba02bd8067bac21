#include "media/MoviePlayback.h"

#include "anim/PlaybackController.h"
#include "core/Console.h"
#include "meta/StreamSupport.h"
#include "media/AudioChannels.h"
#include "platform/MessageBoxes.h"
#include "platform/PlatformClock.h"
#include "render/device/FullscreenDrawing.h"
#include "render/device/RenderDevice.h"
#include "render/objects/RenderObject_Mesh.h"
#include "resource/FileSysBase.h"
#include "resource/FileSystemReport.h"
#include "resource/FileWin32.h"
#include "resource/ObjCache.h"
#include "scene/Agent.h"
#include "script/ScriptObject.h"
#include "script/ScriptThreads.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr WParam kKeyEscape = 27;
constexpr WParam kKeySpace = 32;

} // namespace

// ---------------------------------------------------------------------------
// Completion record

MovieCompletion::MovieCompletion(ScriptObject* thread, Ptr<PlaybackController> controller)
    : mpThread(thread), mpController(controller) {}

MovieCompletion::~MovieCompletion() {
    if (mpController) {
        Ptr<PlaybackController> controller = mpController;
        mpController.Clear();
        controller->End();
    }
    // Only a thread still listed: the script host may have ended it (and freed it) since.
    for (ScriptObject* thread = ScriptManager::GetThreadList().mpHead; mpThread && thread;
         thread = LinkedList<ScriptObject>::Next(thread))
        if (thread == mpThread) {
            ScriptManager::WakeThread(thread);
            break;
        }
}

// ---------------------------------------------------------------------------
// Decoding

int MovieVolumeOf(float music) {
    if (!(music > 0.1f)) return 0;
    return int(std::min(music + 0.1f, 1.0f) * float(MovieFile::kFullVolume));
}

bool MovieLayoutOf(D3DFORMAT format, MovieFile::PixelLayout& layout) {
    switch (format) {
    case D3DFMT_A8R8G8B8: layout = MovieFile::PixelLayout::BGRA; return true;
    case D3DFMT_X8R8G8B8: layout = MovieFile::PixelLayout::BGRX; return true;
    case D3DFMT_R8G8B8: layout = MovieFile::PixelLayout::BGR; return true;
    default: return false;
    }
}

void MakeMovieAlphaOpaque(uint8_t* bits, int pitch, uint32_t width, uint32_t height) {
    // Row by row with the pitch: a locked level's rows may be longer than its pixels.
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = bits + size_t(y) * size_t(pitch);
        for (uint32_t x = 0; x < width; ++x) row[size_t(x) * 4 + 3] = 255;
    }
}

bool GameWindowMovieDecodeFrame(MovieFile* movie, MovieFile::PixelLayout layout, bool alphaFix, D3DTexture* texture) {
    if (!movie) return true;
    movie->DoFrame();
    if (texture && texture->mpD3DTexture && texture->mWidth >= movie->GetWidth() &&
        texture->mHeight >= movie->GetHeight()) {
        int pitch = 0;
        if (auto* bits = static_cast<uint8_t*>(texture->Lock(pitch, 0))) {
            movie->CopyToBuffer(bits, pitch, texture->mHeight, layout);
            if (alphaFix) MakeMovieAlphaOpaque(bits, pitch, texture->mWidth, texture->mHeight);
            texture->Unlock(0);
        }
    }
    return movie->IsLastFrame();
}

// ---------------------------------------------------------------------------
// The movie sub-mode

// The texture is found or registered when a movie first needs it: a mode that never plays
// keeps no lock on a resource of the cache.
MoviePlayback::MoviePlayback() = default;

MoviePlayback::~MoviePlayback() {
    mpCompletion.reset();
    mpMovie.reset();
}

D3DTexture* MoviePlayback::GetTexture() const { return static_cast<D3DTexture*>(mhTexture.GetHandleObjectPointer()); }

D3DTexture* MoviePlayback::Texture() {
    if (!GetTexture() && gpObjCache) {
        const String name(kTextureName);
        Handle<D3DTexture> found;
        if (gpObjCache->Contains(name)) {
            // By name, so a resource of another class under it is no texture here.
            found = Handle<D3DTexture>(name);
        } else {
            auto* texture = new D3DTexture;
            texture->mName = name;
            found = Handle<D3DTexture>(gpObjCache->Create(name, texture, GetMetaClassDescription<D3DTexture>()));
        }
        mhTexture = found;
        if (D3DTexture* texture = GetTexture()) texture->mName = name;
    }
    return GetTexture();
}

void MoviePlayback::Fail(const std::string& error) {
    ShowMessageBox(0, error.c_str(), "Bink Error", MB_ICONHAND);
    // Nothing would ever end a movie that is not there: it ends at once.
    mbFinished = true;
}

bool MoviePlayback::Open(const String& name, MovieCompletion* completion) {
    // The previous movie closes first; its record is finished last, once this movie
    // stands, since whoever it wakes may play another.
    mpMovie.reset();
    std::unique_ptr<MovieCompletion> previous = std::move(mpCompletion);
    mpCompletion.reset(completion);

    // Through the file interface, wherever the movie lies: a folder or an archive.
    FileSysBase* files = FileSysBase::Get();
    FileInterface* file = files ? files->Open(name, FileWin32::kModeRead) : nullptr;
    if (!file) {
        // A movie that is not there is a missing file like any other: said with the
        // script that asked, on the channel a game maker reads. Nothing plays; the
        // mode ends at once and wakes the waiter.
        ReportMissingFile(name, false, String());
        mbFinished = true;
        return false;
    }
    std::string error;
    bool notAMovie = false;
    mpMovie = MovieFile::Open(file, GetAudioDevice(), error, &notAMovie);
    if (!mpMovie) {
        // The decoder's text alone does not say which movie it was about, nor, for a file
        // of another kind (a chore named for a movie), that it is none.
        if (notAMovie)
            ReportAtScriptPlace("MissingFile", String("\"").append(name).append("\" is not a movie (a Bink or Matroska "
                                                                                "file with a picture); nothing plays"));
        else
            ReportMissingFile(name, true, String(error.c_str()));
        Fail(std::string(StreamFoundPath(name).c_str()) + ": " + error);
        return false;
    }
    D3DTexture* texture = Texture();
    IDirect3DDevice8* device = D3DTexture::GetDevice();
    D3DCAPS8 caps{};
    if (device && SUCCEEDED(device->GetDeviceCaps(&caps)) && caps.MaxTextureWidth && caps.MaxTextureHeight &&
        (mpMovie->GetWidth() > caps.MaxTextureWidth || mpMovie->GetHeight() > caps.MaxTextureHeight)) {
        // The texture would be cut to the device's largest: the picture would not fit.
        mpMovie.reset();
        Fail("The movie is larger than the largest texture: " + std::string(name.c_str()));
        return false;
    }
    mpMovie->SetVolume(MovieVolumeOf(GetAudioChannels().mMusic));
    if (texture) FitTexture(*texture);
    return true;
}

void MoviePlayback::FitTexture(D3DTexture& texture) {
    const uint32_t width = mpMovie->GetWidth(), height = mpMovie->GetHeight();
    if (texture.mpD3DTexture && texture.mWidth == width && texture.mHeight == height) return;
    texture.Create(std::max(width, 2u), std::max(height, 2u), false, false);
    mbCanCopy = texture.mpD3DTexture && MovieLayoutOf(texture.mD3DFormat, mLayout);
    mbAlphaFix = texture.mpD3DTexture && texture.mD3DFormat == D3DFMT_A8R8G8B8;
    if (!texture.mpD3DTexture) return;
    RenderObject_Mesh* mesh = RenderMesh();
    if (mesh && mesh->mTextureInstances.GetSize() > 0) {
        RenderObject_Mesh::TextureInstance& entry = mesh->mTextureInstances[0];
        entry.mScaleU = float(width) / float(texture.mWidth);
        entry.mScaleV = float(height) / float(texture.mHeight);
    }
}

void MoviePlayback::PreRender() {
    if (!mpMovie) return;
    if (mpMovie->Wait()) {
        PlatformClock::Get().SleepMs(kWaitSleepMs);
    } else {
        D3DTexture* texture = GetTexture();
        mbFinished |= GameWindowMovieDecodeFrame(mpMovie.get(), mLayout, mbAlphaFix, mbCanCopy ? texture : nullptr);
    }
    if (!GetRenderAgent() && RenderDevice::BeginScene()) {
        DrawFullscreenTexture(GetTexture(), true);
        RenderDevice::EndScene();
    }
}

std::unique_ptr<MovieCompletion> MoviePlayback::Exit() {
    if (D3DTexture* texture = GetTexture(); texture && texture->mpD3DTexture) {
        int pitch = 0;
        if (auto* bits = static_cast<uint8_t*>(texture->Lock(pitch, 0))) {
            std::memset(bits, 0, size_t(pitch) * texture->mHeight);
            texture->Unlock(0);
        }
    }
    mpMovie.reset();
    mpRenderAgent = WeakPtr<Agent>();
    return std::move(mpCompletion);
}

bool MoviePlayback::HandleMessage(uint32_t message, WParam wParam, MessageResult& result, uint32_t mapId) {
    if (mapId != 0) return false;
    switch (message) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        if (mpMovie) mpMovie->Pause(message == WM_KILLFOCUS);
        result = 1;
        return true;
    case WM_WINDOWPOSCHANGED: result = 1; return false;
    case WM_KEYUP:
        if (wParam == kKeyEscape || wParam == kKeySpace) mbFinished = true;
        result = 1;
        return true;
    default: return false;
    }
}

RenderObject_Mesh* MoviePlayback::RenderMesh() const {
    Agent* agent = GetRenderAgent();
    return agent ? RenderObject_Mesh::Of(agent) : nullptr;
}

void MoviePlayback::SetRenderAgent(Ptr<Agent> agent) {
    mpRenderAgent = WeakPtr<Agent>();
    if (agent) mpRenderAgent.SetID(agent->GetWeakId());
    RenderObject_Mesh* mesh = RenderMesh();
    if (mesh && mesh->mTextureInstances.GetSize() > 0) {
        Texture();
        mesh->mTextureInstances[0].mhTexture = Handle<D3DTexture>(mhTexture);
    }
}
