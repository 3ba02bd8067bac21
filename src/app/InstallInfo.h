#pragma once
// What the game's installer recorded: the install folder, the language chosen
// and the names of the manual, readme and uninstaller. Elsewhere these are
// values of a machine-wide registry key; here they are a read-only text file
// "install.ini" in the project folder, written by whoever packages the game,
// so they travel with the installed game for every user of it:
//
//     [Software\Velquist Games\mygame]
//     Install Location=/opt/mygame/
//     Language=english
//
// One section per install key, named by its full sub-key, then "Name=Value"
// lines. Section and value names match without regard to ASCII case; a value
// is the text after the first '=' up to the line end, byte for byte. Lines
// starting with ';' or '#' are comments.
#include "core/String.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace InstallInfo {

inline constexpr const char* kFileName = "install.ini";
// Every install key's name starts with this, followed directly by the
// executable's name.
inline constexpr const char* kKeyPrefix = "Software\\Velquist Games\\";
// The reader's buffer: a value this long or longer, with its terminator,
// counts as absent.
inline constexpr size_t kValueBufferSize = 1024;

// Finds `valueName` in the first section named `key` that holds it; `value`
// receives its bytes as written. False when no such section holds the value.
bool FindValue(std::string_view text, std::string_view key, std::string_view valueName, std::string& value);

// The value as the game sees it: the bytes up to the first NUL, or empty when
// the file, the key or the value is missing, or the value does not fit the
// reader's buffer. The executable name is only compared with section names.
String Read(const String& exeName, const char* valueName);

}  // namespace InstallInfo
