// The engine program: everything but the entry is in the engine library.
#include "app/GameEngine.h"

int main(int argc, char** argv) { return GameEngine::WinMain(GameEngine::CommandLineOf(argc, argv).c_str()); }
