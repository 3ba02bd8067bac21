/*
 * Turns the window's messages into raw input events during play and switches the window between
 * play and movie. Messages and frame hooks arrive at the game mode, which passes them to the
 * sub-mode that miSubMode selects through InForce. Entering play turns on the process-wide input
 * flag, without which InputMapper refuses raw events, and leaving it turns the flag off. A
 * finished movie leads back to play from its own PostPresent, through the game mode's SetSubMode.
 */
#include "app/GameWindow_GameMode.h"

#include "app/GameWindow.h"
#include "app/InputMapper.h"
#include "core/Seams.h"
#include "core/String.h"

// ---------------------------------------------------------------------------
// Play mode

namespace {

// Does nothing while no system window exists, so a mode can be entered or left then without a
// check of its own.
void MouseOutside(bool outside) {
    if (GameWindow* window = GameWindow::Get()) window->SetMouseOutside(outside);
}

} // namespace

void GameWindow_PlayMode::Enter() {
    InputMapper::SetInputEnabled(true);
    MouseOutside(false);
}

// Events still queued at this point are cleared, not dispatched, by the next
// InputMapper::UpdateAll, unless input is enabled again before it.
void GameWindow_PlayMode::Exit() {
    InputMapper::SetInputEnabled(false);
    MouseOutside(true);
}

void GameWindow_PlayMode::DrawOverlay() { Seams::DrawCursor(); }

namespace {

// A mouse event at the cursor, with the game-selectable agent under it.
void QueueMouseEvent(InputCode code, InputMapper::EventType type) {
    // The position is the cursor's at the time of handling, not the one packed in the message.
    const Vector2 at = GameWindow::GetNormalizedCursorPosition();
    Agent* agent = GameWindow::AgentUnderCursor(true).Get();
    InputMapper::QueueRawEvent(code, type, at.x, at.y, agent);
}

} // namespace

bool GameWindow_PlayMode::HandleMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam,
                                        MessageResult& result, uint32_t mapId) {
    if (mapId != 0) return false;
    WindowSystem& windows = WindowSystem::Get();
    switch (message) {
    case WM_ACTIVATE:
        if (wParam != 0) MouseOutside(false);
        break;
    case WM_KEYDOWN:
        // An auto-repeat (the key was down already) queues nothing.
        if (!IsKeyRepeat(lParam))
            InputMapper::QueueRawEvent(VirtualKeyToInputCode(int(wParam)), InputMapper::eEvent_Begin, 0, 0, nullptr);
        break;
    case WM_KEYUP:
        InputMapper::QueueRawEvent(VirtualKeyToInputCode(int(wParam)), InputMapper::eEvent_End, 0, 0, nullptr);
        break;
    case WM_LBUTTONDOWN:
        // With the capture held, a release outside the client area still reaches this window, so
        // the Begin gets its End.
        windows.SetCapture(window);
        QueueMouseEvent(eInputCode_MouseLeftButton, InputMapper::eEvent_Begin);
        break;
    case WM_LBUTTONUP:
        windows.ReleaseCapture();
        QueueMouseEvent(eInputCode_MouseLeftButton, InputMapper::eEvent_End);
        break;
    case WM_MBUTTONDOWN: QueueMouseEvent(eInputCode_MouseMiddleButton, InputMapper::eEvent_Begin); break;
    case WM_MBUTTONUP: QueueMouseEvent(eInputCode_MouseMiddleButton, InputMapper::eEvent_End); break;
    case WM_RBUTTONDOWN: QueueMouseEvent(eInputCode_MouseRightButton, InputMapper::eEvent_Begin); break;
    case WM_RBUTTONUP: QueueMouseEvent(eInputCode_MouseRightButton, InputMapper::eEvent_End); break;
    // One notch away from the user is +120 (0x0078) and gives up; one notch back is -120, read as
    // 0xFF88, and gives down. The size of the turn is dropped: each message queues one End and no
    // Begin.
    case WM_MOUSEWHEEL:
        // The delta word read unsigned: every turn toward the user is at or above 0x7FFF.
        QueueMouseEvent(HighWord(wParam) < 0x7FFF ? eInputCode_MouseWheelUp : eInputCode_MouseWheelDown,
                        InputMapper::eEvent_End);
        break;
    case WM_MOUSEMOVE:
        // The test against 0 matters because GetActiveWindow can also give 0, which would match a
        // null window. Coordinates are read signed, since a captured drag can go past the left or
        // top edge: 0xFFFB is -5. Leave tracking ends once it has reported, so every move asks for
        // it again.
        if (windows.GetActiveWindow() == window && window != 0) {
            const Vector2 at = GameWindow::ClientToNormalized({LowSigned(WParam(lParam)), HighSigned(WParam(lParam))});
            InputMapper::QueueRawEvent(eInputCode_MouseMove, InputMapper::eEvent_Begin, at.x, at.y, nullptr);
            windows.TrackMouseLeave(window);
            MouseOutside(false);
        }
        break;
    case WM_MOUSELEAVE:
        InputMapper::QueueRawEvent(eInputCode_MouseMove, InputMapper::eEvent_End, 0, 0, nullptr);
        MouseOutside(true);
        break;
    // Windows sends this in place of the second WM_LBUTTONDOWN, so that press queues no
    // left-button Begin, though its release still queues an End.
    case WM_LBUTTONDBLCLK: QueueMouseEvent(eInputCode_MouseDoubleLeftButton, InputMapper::eEvent_End); break;
    default: return false;
    }
    // Reached by every message listed above, even one that queued nothing, such as a key repeat;
    // only unlisted messages go back to the caller as unhandled.
    result = 1;
    return true;
}

// ---------------------------------------------------------------------------
// Movie mode

void GameWindow_MovieMode::Exit() {
    mpEnded = mPlayback.Exit();
    if (!mbReturning) mpEnded.reset();
}

void GameWindow_MovieMode::PostPresent() {
    if (!mPlayback.IsFinished() || !mpGameMode) return;
    // SetSubMode calls this mode's Exit before it returns, and Exit reads the flag to keep the
    // record in mpEnded. The record then moves to a local, so the member is already empty if its
    // completion starts another movie.
    mbReturning = true;
    mpGameMode->SetSubMode(GameWindow_GameMode::eSubMode_Play);
    mbReturning = false;
    // Whoever waited goes on now, in play mode, free to play the next movie.
    std::unique_ptr<MovieCompletion> ended = std::move(mpEnded);
}

// ---------------------------------------------------------------------------
// Game mode

GameWindow_GameMode::GameWindow_GameMode()
    : mpPlayMode(new GameWindow_PlayMode), mpMovieMode(new GameWindow_MovieMode(this)) {}

GameWindow_GameMode::~GameWindow_GameMode() {
    delete mpPlayMode;
    delete mpMovieMode;
}

// Null for any value outside the enum: after SetSubMode(0) the hooks do nothing and HandleMessage
// returns false.
CGameWinMessageMap* GameWindow_GameMode::InForce() const {
    switch (miSubMode) {
    case eSubMode_Play: return mpPlayMode;
    case eSubMode_Movie: return mpMovieMode;
    default: return nullptr;
    }
}

void GameWindow_GameMode::Enter() {
    if (CGameWinMessageMap* mode = InForce()) mode->Enter();
}

void GameWindow_GameMode::Exit() {
    if (CGameWinMessageMap* mode = InForce()) mode->Exit();
}

void GameWindow_GameMode::DrawOverlay() {
    if (CGameWinMessageMap* mode = InForce()) mode->DrawOverlay();
}

void GameWindow_GameMode::PreRender() {
    if (miSubMode == eSubMode_Movie) mpMovieMode->PreRender();
}

void GameWindow_GameMode::PostPresent() {
    if (CGameWinMessageMap* mode = InForce()) mode->PostPresent();
}

bool GameWindow_GameMode::HandleMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam,
                                        MessageResult& result, uint32_t mapId) {
    CGameWinMessageMap* mode = InForce();
    return mode && mode->HandleMessage(window, message, wParam, lParam, result, mapId);
}

// InForce is asked twice on purpose: before the assignment it gives the mode to leave, after it
// the one to enter. From movie to play, the movie's Exit thus runs before play enables input.
void GameWindow_GameMode::SetSubMode(int subMode) {
    if (subMode == miSubMode) return;
    if (CGameWinMessageMap* mode = InForce()) mode->Exit();
    miSubMode = subMode;
    if (CGameWinMessageMap* mode = InForce()) mode->Enter();
}

// While a movie is already in force there is no Exit or Enter, just another Open on the same
// playback. The switch to the movie sub-mode stands whatever Open returns.
bool GameWindow_GameMode::PlayMovie(const String& name, MovieCompletion* completion) {
    if (miSubMode != eSubMode_Movie) {
        if (miSubMode == eSubMode_Play) mpPlayMode->Exit();
        miSubMode = eSubMode_Movie;
        mpMovieMode->Enter();
    }
    return mpMovieMode->Open(name, completion);
}

void GameWindow_GameMode::SetMovieRenderAgent(Ptr<Agent> agent) { mpMovieMode->SetRenderAgent(agent); }
