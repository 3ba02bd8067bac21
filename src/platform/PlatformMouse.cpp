/*
 * Routes callers to the installed mouse or, with none installed, to a headless one that lives in
 * memory. The headless position is clamped into the clip in force, or into WindowSystem's desktop
 * rectangle when there is none.
 */
#include "platform/PlatformMouse.h"

#include "platform/WindowSystem.h"

#include <algorithm>

namespace {
PlatformMouse* gMouse = nullptr;

// Inside `r`, whose right and bottom edges lie outside it.
PlatformPoint ClampInto(PlatformPoint p, const PlatformRect& r) {
    // With left 0 and right 800, x = 800 becomes 799; the inner max keeps clamp's upper bound from
    // falling below its lower one when the rectangle is empty.
    return {std::clamp(p.x, r.left, std::max(r.left, r.right - 1)),
            std::clamp(p.y, r.top, std::max(r.top, r.bottom - 1))};
}
} // namespace

PlatformMouse& PlatformMouse::Get() { return gMouse ? *gMouse : HeadlessMouse::Instance(); }

void PlatformMouse::Set(PlatformMouse* mouse) { gMouse = mouse; }

HeadlessMouse& HeadlessMouse::Instance() {
    static HeadlessMouse* mouse = new HeadlessMouse; // outlives static destruction
    return *mouse;
}

void HeadlessMouse::SetPosition(PlatformPoint screen) { mPosition = ClampInto(screen, GetClip()); }

void HeadlessMouse::SetClip(const PlatformRect* rect) {
    mHasClip = rect != nullptr;
    if (rect) {
        // The system keeps only the part on the desktop.
        const PlatformRect desk = WindowSystem::Get().GetDesktopRect();
        mClip = {std::max(rect->left, desk.left), std::max(rect->top, desk.top),
                 std::min(rect->right, desk.right), std::min(rect->bottom, desk.bottom)};
        // A rectangle wholly off the desktop has nothing left after the cut, so it counts as no
        // clip.
        if (mClip.Width() <= 0 || mClip.Height() <= 0) mHasClip = false;
    }
    mPosition = ClampInto(mPosition, GetClip());
}

PlatformRect HeadlessMouse::GetClip() const {
    return mHasClip ? mClip : WindowSystem::Get().GetDesktopRect();
}

void HeadlessMouse::Reset() {
    mHasClip = false;
    mShowCount = 0;
    mShapeClears = 0;
    const PlatformRect desk = WindowSystem::Get().GetDesktopRect();
    mPosition = {desk.left, desk.top};
}
