// The engine program. The game's command line is one engine command; the engine takes
// it as one text: the arguments joined by single blanks, an argument that is empty or
// holds a blank, tab or line end put in double quotes.
#include "app/GameEngine.h"

#include <string>

int main(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (i > 1) line += ' ';
        if (argument.empty() || argument.find_first_of(" \t\n\r") != std::string::npos)
            line += '"' + argument + '"';
        else
            line += argument;
    }
    return GameEngine::WinMain(line.c_str());
}
