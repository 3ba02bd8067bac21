/*
 * Finds the program file and the working folder, and starts, stops and ends the platform layer.
 * Start takes the headless input schedule when that backend is chosen or SDL cannot be installed;
 * one flag pairs Start with Stop, so repeating either does nothing.
 */
#include "platform/PlatformProcess.h"

#include "platform/InputSchedule.h"
#include "platform/DebugOutput.h"
#include "platform/PlatformBackend.h"
#ifdef VQ_PLATFORM_HAVE_SDL
#include "platform/sdl/SdlPlatform.h"
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
PlatformExitHook gExitHook = nullptr;
bool gStarted = false;
} // namespace

std::string PlatformExecutablePath() {
    std::vector<char> buf(1024);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return std::string();
        // readlink adds no ending zero and does not report a cut, so a result that fills the
        // buffer is doubtful: 1024 bytes read into 1024 means another try with 2048.
        if (size_t(n) < buf.size()) return std::string(buf.data(), size_t(n));
        buf.resize(buf.size() * 2); // cut short: a longer path
    }
}

std::string PlatformWorkingFolder() {
    std::vector<char> buf(1024);
    while (!getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE) return std::string();
        buf.resize(buf.size() * 2);
    }
    std::string folder(buf.data());
    if (folder.empty() || folder.back() != '\\') folder.push_back('\\');
    return folder;
}

namespace {
std::string CurrentNativeFolder() {
    std::string folder = PlatformWorkingFolder();
    // The last character is the '\\' that PlatformWorkingFolder ensures, so swapping it leaves a
    // '/' ending.
    if (!folder.empty()) folder.back() = '/';
    return folder;
}
// Read while the process starts, before anything can move the working folder.
const std::string gStartFolder = CurrentNativeFolder();
} // namespace

const std::string& PlatformStartFolder() { return gStartFolder; }

void SetPlatformExitHook(PlatformExitHook hook) { gExitHook = hook; }

void PlatformExitProcess(int exitCode) {
    if (gExitHook) gExitHook(exitCode);
    std::exit(exitCode);
}

void PlatformSystemStart() {
    if (gStarted) return;
    // Set before the backend is chosen, so a start that falls back to headless is still undone by
    // PlatformSystemStop.
    gStarted = true;
    if (GetPlatformBackend() == PlatformBackend::Headless) {
        HeadlessInput::Get().LoadFromSetting();
        return;
    }
#ifdef VQ_PLATFORM_HAVE_SDL
    std::string problem;
    if (!InstallSdlPlatform(problem)) {
        // No display: the program goes on as headless.
        WriteEscaped(stderr, (problem + "; using \"headless\"\n").c_str());
        HeadlessInput::Get().LoadFromSetting();
    }
#endif
}

void PlatformSystemStop() {
    if (!gStarted) return;
    gStarted = false;
    HeadlessInput::Get().Clear();
#ifdef VQ_PLATFORM_HAVE_SDL
    UninstallSdlPlatform();
#endif
}
