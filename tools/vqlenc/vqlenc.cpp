// vqlenc: writes the enciphered ("lenc") form of Lua scripts, which the engine
// loads in place of the plain file of the same name.
//
//   vqlenc <script.lua>... [-o <out>]
//
// Each script is checked to compile first; its source text is then enciphered
// with the engine cipher's key in force (VQ_CIPHER_KEY, else the built-in
// one) over its whole 8-byte blocks, and written beside it with the extension
// "lenc" (or to <out>, for a single script). Precompiled chunks are refused:
// the engine does not load them.
#include "core/BlowfishCipher.h"
#include "platform/AtomicFileWrite.h"
#include "platform/DebugOutput.h"
#include "platform/PlatformError.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

int Usage() {
    std::fprintf(stderr, "usage: vqlenc <script>... [-o <out>]\n");
    return 2;
}

bool Fail(const std::string& text) {
    // Names may hold control bytes: printed escaped.
    std::fputs("vqlenc: ", stderr);
    WriteEscaped(stderr, text.c_str());
    std::fputc('\n', stderr);
    return false;
}

// The path with its extension (after the last '.' of the file name) replaced.
std::string LencPath(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ".lenc";
    return path.substr(0, dot) + ".lenc";
}

bool Encipher(const std::string& path, const std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail(path + ": cannot be read");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    if (in.bad()) return Fail(path + ": cannot be read");
    if (!text.empty() && text[0] == LUA_SIGNATURE[0]) return Fail(path + ": a precompiled chunk; give the source");

    lua_State* L = luaL_newstate();
    if (!L) return Fail("no memory for the Lua compiler");
    std::string chunk = "@" + path;
    bool compiles = luaL_loadbuffer(L, text.data(), text.size(), chunk.c_str()) == 0;
    std::string error = compiles ? "" : lua_tostring(L, -1);
    lua_close(L);
    if (!compiles) return Fail(error);

    BlowfishCipher cipher;
    cipher.Initialize();
    cipher.Encrypt(text.data(), text.size() & ~size_t(7));
    if (!PlatformWriteFileAtomic(out, text.data(), text.size()))
        return Fail(out + ": cannot be written: " + PlatformErrorText());
    WriteEscaped(stdout, out.c_str());
    std::fputc('\n', stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> scripts;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-o") {
            if (++i >= argc || !out.empty()) return Usage();
            out = argv[i];
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage();
        } else {
            scripts.push_back(arg);
        }
    }
    if (scripts.empty() || (!out.empty() && scripts.size() != 1)) return Usage();
    bool ok = true;
    for (const std::string& script : scripts) ok &= Encipher(script, out.empty() ? LencPath(script) : out);
    return ok ? 0 : 1;
}
