#pragma once
// Movie playback in the game window: the work of the game mode's movie sub-mode. A
// movie opens by name through the mounted locations; each rendered frame decodes at
// most one picture into the dynamic movie texture, which is drawn over the whole
// window, or shown only on the mesh of a chosen render agent. The movie's sound plays
// at the music channel's volume. The last picture, or a release of Escape or Space,
// finishes the movie; after that frame's present the game mode returns to play, and
// whoever waits for the movie (a sleeping script thread, a chore's controller) is told
// through the movie's completion record.
//
// One movie at a time. Main thread only.
#include "core/Ptr.h"
#include "core/String.h"
#include "platform/WindowMessages.h"
#include "platform/movie/MovieFile.h"
#include "render/texture/D3DTexture.h"
#include "resource/HandleBase.h"
#include "resource/WeakPtr.h"

#include <memory>

class Agent;
class PlaybackController;
class RenderObject_Mesh;
class ScriptObject;

// Who is told when a movie ends: finished when destroyed, the controller (when held)
// completed and then stopped, the thread (when held) woken.
struct MovieCompletion {
    MovieCompletion(ScriptObject* thread, Ptr<PlaybackController> controller);
    ~MovieCompletion();
    MovieCompletion(const MovieCompletion&) = delete;
    MovieCompletion& operator=(const MovieCompletion&) = delete;

    ScriptObject* mpThread = nullptr;
    Ptr<PlaybackController> mpController;
};

// The movie's sound volume for the music channel's: above 0.1, min(music + 0.1, 1)
// of the full volume, truncated; else silent.
int MovieVolumeOf(float music);

// The pixel layout of a texture format the movie can fill; false for any other.
bool MovieLayoutOf(D3DFORMAT format, MovieFile::PixelLayout& layout);

// Every pixel's alpha byte (the fourth of four) set to 255 in `height` rows of `width`
// pixels, `pitch` bytes apart; what lies past a row's pixels is left alone.
void MakeMovieAlphaOpaque(uint8_t* bits, int pitch, uint32_t width, uint32_t height);

// Shows the movie's next picture and, when there is a texture, copies it into level 0
// (with `alphaFix`, every pixel's alpha byte then set to 255). True when that picture
// was the last.
bool GameWindowMovieDecodeFrame(MovieFile* movie, MovieFile::PixelLayout layout, bool alphaFix, D3DTexture* texture);

class MoviePlayback {
public:
    static constexpr const char* kTextureName = "DynamicMovieTexture_1245012606.d3dtx";
    // A movie that is not yet due sleeps the frame this long instead of spinning.
    static constexpr uint32_t kWaitSleepMs = 5;

    MoviePlayback();
    ~MoviePlayback();
    MoviePlayback(const MoviePlayback&) = delete;
    MoviePlayback& operator=(const MoviePlayback&) = delete;

    // The sub-mode's entry: not finished.
    void Enter() { mbFinished = false; }
    // Ends the movie: the texture cleared to black, the movie closed, the render agent
    // forgotten. Answers the movie's record, which the caller finishes (destroys) once
    // its mode switch is done: whoever it wakes may start the next movie at once.
    [[nodiscard]] std::unique_ptr<MovieCompletion> Exit();
    // Starts the movie `name`, taking over the record (the previous movie is closed and
    // its record finished first). A movie that cannot be played shows the "Bink Error"
    // box and finishes at once; false then.
    bool Open(const String& name, MovieCompletion* completion);
    // The frame's decode, then the full-screen draw unless a render agent is set.
    void PreRender();
    // Set by the last picture or a release of Escape or Space.
    bool IsFinished() const { return mbFinished; }
    // Focus pauses and resumes, Escape or Space released finishes; true when handled.
    bool HandleMessage(uint32_t message, WParam wParam, MessageResult& result, uint32_t mapId);
    // The agent whose mesh shows the movies until the next movie ends: its first
    // texture entry takes the movie texture. An agent without a mesh or without texture
    // entries is kept, and the movie is then drawn nowhere. The agent is held weakly,
    // its mesh looked up again when a movie opens: a render agent destroyed meanwhile
    // (a scene closed or reopened) counts as none, and the movie is drawn full screen.
    void SetRenderAgent(Ptr<Agent> agent);

    // The render agent while it exists; null when none was set or it is gone.
    Agent* GetRenderAgent() const { return mpRenderAgent.Get(); }
    MovieFile* GetMovie() const { return mpMovie.get(); }
    D3DTexture* GetTexture() const;
    const Handle<D3DTexture>& GetTextureHandle() const { return mhTexture; }
    // Ends the movie and lets go of the texture kept for the next one (shutdown,
    // before the object cache goes).
    void Release() {
        mpMovie.reset();
        mhTexture = HandleLock<D3DTexture>();
    }

private:
    // The texture's handle, found or registered when missing.
    D3DTexture* Texture();
    // The texture at the movie's size, and what depends on its format.
    void FitTexture(D3DTexture& texture);
    // The render agent's mesh as it is now; null without one.
    RenderObject_Mesh* RenderMesh() const;
    void Fail(const std::string& error);

    WeakPtr<Agent> mpRenderAgent;
    HandleLock<D3DTexture> mhTexture;
    std::unique_ptr<MovieCompletion> mpCompletion;
    MovieFile::PixelLayout mLayout = MovieFile::PixelLayout::BGRX;
    bool mbCanCopy = false;
    bool mbAlphaFix = false;
    bool mbFinished = false;
    std::unique_ptr<MovieFile> mpMovie;
};
