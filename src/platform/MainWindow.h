#pragma once
// The program's one game window as the renderer, the cameras and the script
// functions see it: whether it exists, its system window, its place and size,
// and the hooks its current mode runs around a frame's drawing. The shell's game
// window is the one implementation; it makes itself current when its system
// window is created and stops being current when that window goes.
//
// Main thread only.
#include "core/Ptr.h"
#include "platform/WindowMessages.h"

class Agent;
class String;
struct MovieCompletion;

class MainWindow {
public:
    // The current game window; null while there is none.
    static MainWindow* Get() { return spCurrent; }

    virtual WindowHandle GetHandle() const = 0;
    // Whether the system window still exists (the window layer may have dropped it).
    virtual bool HasWindow() const = 0;

    // Moves the window back to its saved position.
    virtual void RestorePosition() = 0;
    // Resizes so that the client area is width x height; false without a window.
    virtual bool SetClientSize(int width, int height, bool activate) = 0;

    // The current mode's hooks: before the scenes are drawn, over them, and after
    // the frame is presented.
    virtual void CallModePreRender() = 0;
    virtual void CallModeOverlay() = 0;
    virtual void CallModePostPresent() = 0;

    // Plays the movie in the game mode's movie sub-mode (leaving the editor mode), which
    // takes over the completion record; false when it does not play.
    virtual bool PlayMovie(const String& name, MovieCompletion* completion) = 0;
    // The agent whose mesh shows the movies, until the next movie ends.
    virtual void SetMovieRenderAgent(Ptr<Agent> agent) = 0;

protected:
    MainWindow() = default;
    ~MainWindow() = default;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    static void SetCurrent(MainWindow* window) { spCurrent = window; }

private:
    static inline MainWindow* spCurrent = nullptr;
};
