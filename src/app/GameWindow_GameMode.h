#pragma once
// The game window's game mode and its two sub-modes: the play mode, which turns the
// window's key and mouse messages into raw input events while it is entered, and the
// movie mode, in force while a full-screen movie plays. The game mode forwards to the
// sub-mode in force. The game and play modes are per-frame objects whose updates do
// nothing: made, they link themselves into the frame loop's list, deleted, they leave it.
#include "app/CGameWinMessageMap.h"
#include "core/Periodic.h"
#include "core/Ptr.h"
#include "media/MoviePlayback.h"

#include <memory>

class Agent;
class String;
class GameWindow_GameMode;

class GameWindow_PlayMode final : public CGameWinMessageMap, public Periodic {
public:
    void Update() override {}
    void Enter() override;
    void Exit() override;
    void DrawOverlay() override;
    bool HandleMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam, MessageResult& result,
                       uint32_t mapId) override;
};

// The movie sub-mode: the movie's playback in the game mode's frame hooks and messages.
class GameWindow_MovieMode final : public CGameWinMessageMap {
public:
    explicit GameWindow_MovieMode(GameWindow_GameMode* gameMode) : mpGameMode(gameMode) {}
    void Enter() override { mPlayback.Enter(); }
    // Ends the movie; its record is finished now unless the mode is switching back to
    // play after a finished movie, which finishes it once the switch is done.
    void Exit() override;
    void DrawOverlay() override {}
    void PreRender() override { mPlayback.PreRender(); }
    // After the present of the frame that finished the movie: back to play.
    void PostPresent() override;
    bool HandleMessage(WindowHandle, uint32_t message, WParam wParam, LParam, MessageResult& result,
                       uint32_t mapId) override {
        return mPlayback.HandleMessage(message, wParam, result, mapId);
    }
    // Takes over the completion record; false when the movie does not play.
    bool Open(const String& name, MovieCompletion* completion) { return mPlayback.Open(name, completion); }
    void SetRenderAgent(Ptr<Agent> agent) { mPlayback.SetRenderAgent(agent); }
    Agent* GetRenderAgent() const { return mPlayback.GetRenderAgent(); }
    MoviePlayback& GetPlayback() { return mPlayback; }

private:
    GameWindow_GameMode* mpGameMode;
    MoviePlayback mPlayback;
    std::unique_ptr<MovieCompletion> mpEnded;
    bool mbReturning = false;
};

class GameWindow_GameMode final : public CGameWinMessageMap, public Periodic {
public:
    enum SubMode { eSubMode_Play = 1, eSubMode_Movie = 2 };

    // The play sub-mode is in force but not yet entered.
    GameWindow_GameMode();
    ~GameWindow_GameMode() override;

    void Update() override {}
    void Enter() override;
    void Exit() override;
    void DrawOverlay() override;
    void PreRender() override;
    void PostPresent() override;
    bool HandleMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam, MessageResult& result,
                       uint32_t mapId) override;

    // Leaves the sub-mode in force and enters `subMode` (nothing when it is in force).
    void SetSubMode(int subMode);
    int GetSubMode() const { return miSubMode; }
    // Enters the movie sub-mode (when not in it) and opens the movie there.
    bool PlayMovie(const String& name, MovieCompletion* completion);
    void SetMovieRenderAgent(Ptr<Agent> agent);

    GameWindow_PlayMode* GetPlayMode() const { return mpPlayMode; }
    GameWindow_MovieMode* GetMovieMode() const { return mpMovieMode; }

private:
    CGameWinMessageMap* InForce() const;

    int miSubMode = eSubMode_Play;
    GameWindow_PlayMode* mpPlayMode;
    GameWindow_MovieMode* mpMovieMode;
};
