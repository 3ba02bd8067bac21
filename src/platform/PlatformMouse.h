#pragma once
// The system's mouse cursor: its position in screen pixels, the rectangle it is
// confined to, and the display count of the system cursor (shown while it is 0 or
// more). Capture is the window layer's (WindowSystem::SetCapture).
#include "platform/WindowMessages.h"

class PlatformMouse {
public:
    virtual ~PlatformMouse() = default;
    // The source in force; the headless one until a backend installs its own.
    static PlatformMouse& Get();
    // Installs a mouse (not owned); null restores the headless one.
    static void Set(PlatformMouse* mouse);

    virtual PlatformPoint GetPosition() const = 0;
    // Moves the cursor; it stays inside the confining rectangle and the desktop.
    virtual void SetPosition(PlatformPoint screen) = 0;
    // Confines the cursor to the rectangle (screen pixels); null frees it.
    virtual void SetClip(const PlatformRect* rect) = 0;
    // The confining rectangle: the desktop when none is set.
    virtual PlatformRect GetClip() const = 0;
    // Raises (true) or lowers the display count and returns the new count.
    virtual int ShowCursor(bool show) = 0;
    // Takes the shape away from the cursor over the window (it shows nothing there
    // until the shape is set again).
    virtual void ClearCursorShape() = 0;
};

// No device: the position moves only when told (by the engine or injected input).
class HeadlessMouse final : public PlatformMouse {
public:
    static HeadlessMouse& Instance();

    PlatformPoint GetPosition() const override { return mPosition; }
    void SetPosition(PlatformPoint screen) override;
    void SetClip(const PlatformRect* rect) override;
    PlatformRect GetClip() const override;
    int ShowCursor(bool show) override { return show ? ++mShowCount : --mShowCount; }
    void ClearCursorShape() override { ++mShapeClears; }
    int GetShowCount() const { return mShowCount; }
    int GetShapeClears() const { return mShapeClears; }
    bool HasClip() const { return mHasClip; }

    // At the desktop's top-left corner, free, display count 0.
    void Reset();

private:
    PlatformPoint mPosition;
    PlatformRect mClip;
    bool mHasClip = false;
    int mShowCount = 0;
    int mShapeClears = 0;
};
