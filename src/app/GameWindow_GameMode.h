#pragma once
// The game window's game mode and its two sub-modes: the play mode, which turns the
// window's key and mouse messages into raw input events while it is entered, and the
// movie mode, in force while a full-screen movie plays. The game mode forwards to the
// sub-mode in force. The game and play modes are per-frame objects whose updates do
// nothing: made, they link themselves into the frame loop's list, deleted, they leave it.
#include "app/CGameWinMessageMap.h"
#include "core/Periodic.h"
#include "core/Ptr.h"

class Agent;
class String;
struct MovieCompletion;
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

// Until the movies exist: opening a movie fails and play comes back at once.
class GameWindow_MovieMode final : public CGameWinMessageMap {
public:
    explicit GameWindow_MovieMode(GameWindow_GameMode* gameMode) : mpGameMode(gameMode) {}
    void Enter() override {}
    void Exit() override {}
    void DrawOverlay() override {}
    bool HandleMessage(WindowHandle, uint32_t, WParam, LParam, MessageResult&, uint32_t) override { return false; }
    // Takes over the completion record.
    bool Open(const String& name, MovieCompletion* completion);
    void SetRenderAgent(Ptr<Agent> agent) { mpRenderAgent = agent; }
    Agent* GetRenderAgent() const { return mpRenderAgent.Get(); }

private:
    GameWindow_GameMode* mpGameMode;
    Ptr<Agent> mpRenderAgent;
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
