#pragma once
// Window-message numbers, flags and parameter packing of the window layer. The numbers
// and bit layouts are the ones the game's message handling was written against (they
// are Win32's), declared here so that handlers, the headless queue and real backends
// agree on them. Message parameters are pointer-wide.
#include <cstdint>

using WindowHandle = std::uintptr_t; // 0: no window
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using MessageResult = std::intptr_t;

struct PlatformPoint {
    int x = 0, y = 0;
    bool operator==(const PlatformPoint&) const = default;
};

// Edges in pixels; right and bottom lie just outside.
struct PlatformRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Intersects(const PlatformRect& o) const {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
    bool operator==(const PlatformRect&) const = default;
};

inline constexpr uint32_t WM_NULL = 0x0000;
inline constexpr uint32_t WM_CREATE = 0x0001;
inline constexpr uint32_t WM_DESTROY = 0x0002;
inline constexpr uint32_t WM_MOVE = 0x0003;
inline constexpr uint32_t WM_SIZE = 0x0005;
inline constexpr uint32_t WM_ACTIVATE = 0x0006;
inline constexpr uint32_t WM_SETFOCUS = 0x0007;
inline constexpr uint32_t WM_KILLFOCUS = 0x0008;
inline constexpr uint32_t WM_CLOSE = 0x0010;
inline constexpr uint32_t WM_QUIT = 0x0012;
inline constexpr uint32_t WM_ACTIVATEAPP = 0x001C;
inline constexpr uint32_t WM_SETCURSOR = 0x0020;
inline constexpr uint32_t WM_WINDOWPOSCHANGED = 0x0047;
inline constexpr uint32_t WM_SETICON = 0x0080;
inline constexpr uint32_t WM_KEYDOWN = 0x0100;
inline constexpr uint32_t WM_KEYUP = 0x0101;
inline constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
inline constexpr uint32_t WM_SYSKEYUP = 0x0105;
inline constexpr uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
inline constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr uint32_t WM_RBUTTONUP = 0x0205;
inline constexpr uint32_t WM_RBUTTONDBLCLK = 0x0206;
inline constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
inline constexpr uint32_t WM_MBUTTONUP = 0x0208;
inline constexpr uint32_t WM_MBUTTONDBLCLK = 0x0209;
inline constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
inline constexpr uint32_t WM_DEVICECHANGE = 0x0219;
inline constexpr uint32_t WM_EXITSIZEMOVE = 0x0232;
inline constexpr uint32_t WM_MOUSELEAVE = 0x02A3;

// WM_ACTIVATE's wParam.
inline constexpr WParam WA_INACTIVE = 0;
inline constexpr WParam WA_ACTIVE = 1;

// Mouse messages' wParam: the buttons and modifier keys held.
inline constexpr WParam MK_LBUTTON = 0x0001;
inline constexpr WParam MK_RBUTTON = 0x0002;
inline constexpr WParam MK_SHIFT = 0x0004;
inline constexpr WParam MK_CONTROL = 0x0008;
inline constexpr WParam MK_MBUTTON = 0x0010;

// One notch of the wheel.
inline constexpr int WHEEL_DELTA = 120;

// Show commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;

// Key messages' lParam: bits 0-15 repeat count, 16-23 scan code, 29 Alt held
// (a system key), 30 the key was already down (an auto-repeat), 31 the key is going up.
inline constexpr LParam kKeyAltBit = LParam(1) << 29;
inline constexpr LParam kKeyRepeatBit = LParam(1) << 30;
inline constexpr LParam kKeyUpBit = LParam(1) << 31;

inline LParam KeyLParam(bool alreadyDown, bool goingUp, bool alt) {
    return 1 | (alt ? kKeyAltBit : 0) | (alreadyDown ? kKeyRepeatBit : 0) | (goingUp ? kKeyUpBit : 0);
}
inline bool IsKeyRepeat(LParam lParam) { return (lParam & kKeyRepeatBit) != 0; }

// Two 16-bit halves in the low 32 bits, zero-extended, as the system packs them.
inline LParam MakeLParam(int low, int high) {
    return LParam(uint32_t(uint16_t(low)) | (uint32_t(uint16_t(high)) << 16));
}
inline WParam MakeWParam(int low, int high) { return WParam(uint32_t(MakeLParam(low, high))); }
// The halves read back as signed 16-bit numbers (coordinates may be negative).
inline int LowSigned(std::uintptr_t v) { return int16_t(uint16_t(v & 0xFFFF)); }
inline int HighSigned(std::uintptr_t v) { return int16_t(uint16_t((v >> 16) & 0xFFFF)); }
inline unsigned HighWord(std::uintptr_t v) { return unsigned((v >> 16) & 0xFFFF); }
// WM_MOUSEWHEEL: the signed delta in wParam's high word, positive away from the user.
inline int WheelDelta(WParam wParam) { return HighSigned(wParam); }

// One queued message.
struct WindowMessage {
    WindowHandle window = 0;
    uint32_t message = WM_NULL;
    WParam wParam = 0;
    LParam lParam = 0;
    bool operator==(const WindowMessage&) const = default;
};

// WM_DEVICECHANGE: a device arrived; lParam points to a notice starting with its header.
inline constexpr WParam DBT_DEVICEARRIVAL = 0x8000;
struct DeviceBroadcastHeader {
    uint32_t mSize;
    uint32_t mDeviceType; // 2: a volume
    uint32_t mReserved;
};
// The notice of a volume: which drive letters (bit 0 is A) and what kind of change.
struct DeviceBroadcastVolume {
    DeviceBroadcastHeader mHeader;
    uint32_t mUnitMask;
    uint16_t mFlags; // 1: media in a drive, 2: a network volume
};
inline constexpr uint32_t kDeviceTypeVolume = 2;
inline constexpr uint16_t kVolumeFlagMedia = 1;
