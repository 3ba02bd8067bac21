// The engine program: everything but the entry is in the engine library.
#include <cstdio>
#include <cstring>

#include "app/GameEngine.h"

namespace {

// No engine command starts with '-', so these two words are the program's own.
bool AsksForHelp(int argc, char** argv) {
    // The count is tested first because with no argument argv[1] is null, which strcmp must not be
    // given. It must be exactly 2, so "vqengine --help Run" is not a request for help and goes to
    // the engine as a command.
    return argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
}

// The adjacent literals join into one string, so each line needs its own \n. The defaults and exit
// codes described here are repeated by hand and must be changed along with the engine's behaviour.
const char kUsage[] =
    "usage: cd <game folder> && vqengine [engine command]\n"
    "\n"
    "The game folder is the one that holds Pack/ (the game's data).\n"
    "\n"
    "Engine commands (the arguments, joined by blanks, are one command):\n"
    "  (none)                      LoadScript _boot.lua\n"
    "  Run                         open the game window and run frames until the game quits\n"
    "  LoadScript <script>         the same, starting from the script\n"
    "  SetLanguageDatabase <name>  choose the language database\n"
    "Headless, every report on ScriptError makes the exit code 1. A script error that ends\n"
    "a script (the command line's script, a thread, a scene's entry, a callback, a later\n"
    "LoadScript or NewGame, a save's script), an empty script name, an unknown command, a\n"
    "scene that cannot be opened and a game in which nothing can act any more end the run\n"
    "after the report on standard error; other ScriptError reports let the game play on.\n"
    "In a window they are reported and the game goes on.\n"
    "\n"
    "Sound effects play at a quarter of their amplitude (voices whole) until the game's\n"
    "preferences define the keys \"Volume Sound\", \"Volume Ambient\" and \"Volume Music\".\n"
    "\n"
    "Settings (environment variables):\n"
    "  VQ_PLATFORM=headless|sdl    headless (the default) or a window (SDL)\n"
    "  VQ_DEBUG_OUTPUT=1|all|0     the engine's console on standard error (all: with the\n"
    "                              cache's detail, each resource loaded and purged), or none\n"
    "                              of it (unset: headless runs show ScriptError, ScriptOutput,\n"
    "                              ScriptWarning, MissingFile and GameData)\n"
    "  VQ_INPUT_SCHEDULE=<file>    input to inject, headless, by frame number\n"
    "  VQ_AUDIO_CAPTURE=<file>     the sound mix written as WAV, headless\n"
    "  VQ_CIPHER_KEY=<hex>         the cipher's key (archives, scripts, data)\n"
    "  VQ_CACHE_CEILING_MB, VQ_CACHE_TARGET_MB  the object cache's memory check\n";

}  // namespace

int main(int argc, char** argv) {
    // Tested before the engine is entered, so help works from any folder, without game data or a
    // window.
    if (AsksForHelp(argc, argv)) {
        // fputs takes the text as it stands: a percent sign needs no doubling, and no newline is
        // added after the last line.
        std::fputs(kUsage, stdout);
        return 0;
    }
    // The value WinMain returns becomes the process's exit code. The c_str() pointer is used
    // within the same expression, so even a temporary string outlives the call.
    return GameEngine::WinMain(GameEngine::CommandLineOf(argc, argv).c_str());
}
