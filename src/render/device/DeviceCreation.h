#pragma once
// Creation, reset and presentation of the one Direct3D 8 device: InitializeDevice
// builds the device for the game window from the preferences and the adapter's caps (or
// resets it when it exists), PresentFrame presents a finished frame (saving a requested
// screenshot first, following a lost device and running a pending reset), and the
// mode and size changes only request a reset for the next present. The settings derived
// from the caps are published for the shader, mesh and texture code.
//
// Main thread only.
#include "core/String.h"
#include "core/Vector2.h"
#include "platform/WindowMessages.h"
#include "platform/d3d8/D3D8Types.h"

struct DeviceSettings {
    bool windowed = false;               // "Windowed": the wanted mode
    bool resetRequested = false;         // a Reset is due at the next present
    bool usable = true;                  // false after Present reported a lost device
    bool softwareVertexProcessing = false;
    bool reducedTextureStages = false;
    Vector2 windowSize{800.0f, 600.0f};      // "Window Size"
    Vector2 fullscreenSize{800.0f, 600.0f};  // "Fullscreen Size"
    int antialiasingQuality = 0;         // "Fullscreen anti-aliasing quality"
    int antialiasingLevel = 0;           // supported multisample types below the chosen one
    D3DMULTISAMPLE_TYPE multiSampleType = D3DMULTISAMPLE_NONE;
    int backBufferWidth = 800;
    int backBufferHeight = 600;
    D3DTEXTUREOP bumpOperation = D3DTOP_DISABLE;
    D3DFORMAT bumpFormat = D3DFMT_X8R8G8B8;
    D3DTEXTUREFILTERTYPE minFilter = D3DTEXF_LINEAR;
    D3DTEXTUREFILTERTYPE magFilter = D3DTEXF_LINEAR;
    int presentCounter = 0;              // flips on every present that was not lost
    String pendingScreenshot;
    String pendingScreenshotPlace;  // the requesting script's place, for a report that it was not written
};

DeviceSettings& GetDeviceSettings();

// Creates the device, or resets it when it exists; false when Direct3D, the display
// mode or the device cannot be had (the first call's failure is fatal to the program).
bool InitializeDevice(WindowHandle window);
void PresentFrame();
// Presents until the present counter equals `wanted`; ends early once a present finds
// the device lost (the parity cannot be reached then).
void PresentUntilBufferParity(int wanted);
void ToggleFullScreen();
void ApplyWindowedRequest(bool windowed);
void SetWindowSize(Vector2 size);
void SetFullscreenSize(Vector2 size);
void SetFullscreenAntialiasingQuality(int quality);
int GetFullscreenAntialiasingQuality(const D3DCAPS8& caps);
// `place` is the requesting script's ("_boot.lua:3"), named if the shot is not written.
void RequestScreenshot(const String& name, const String& place = String());
// Writes the back buffer to `name` (below the game-data folder unless absolute) as
// BMP, JPG, TGA or DDS by its extension ("bmp" appended when it has none); any other
// extension writes nothing. False when nothing was written, said on "ScriptError" with
// the requesting script's place and why.
bool SaveScreenshot(const String& name);
// Why a screenshot could not be written as `name`: its extension is none of "bmp",
// "jpg", "tga", "dds" (case matters) or its folder does not exist; empty when it can be.
String ScreenshotNameProblem(const String& name);
// A screenshot still pending is dropped, said with `why` (the game ending first).
void DropPendingScreenshot(const char* why);
// Reads "Lightmaps only" and "Base Texture only", advances normal → lightmaps only →
// base texture only → normal, writes both back; the new lightmaps-only value.
bool CycleRenderDebugMode();

// Shutdown, and a window's device going: the renderer's own device resources, the
// built-in ones and the device buffers of every DeviceResourceHolder among them.
void ReleaseDeviceResources();
// ReleaseDeviceResources, the font cache, every shader object, the device and Direct3D.
bool ShutdownRenderer();
// The window is going: when the device draws with its GL context (a real display),
// the device's resources (ReleaseDeviceResources) and the device are released now,
// while that context exists (the next InitializeDevice makes a new one); a headless
// device keeps its own context and stays.
void ReleaseDeviceOfWindow(WindowHandle window);
// Back to the start state, for tests.
void ResetDeviceSettings();
