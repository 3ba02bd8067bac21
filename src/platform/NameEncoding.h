#pragma once
// The two encodings names meet: the game's texts (and so the names its scripts give)
// are Windows-1252, while the system names files in UTF-8.
#include <cstdint>
#include <string>
#include <string_view>

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or code
// points past U+10FFFF).
bool IsUtf8(std::string_view text);
// The character a Windows-1252 byte of 0x80 or more stands for; 0 for the five
// bytes the code page leaves without one.
uint32_t Cp1252Character(unsigned char byte);
// Appends a character of 0x80 to 0xFFFF (all Windows-1252 has) in UTF-8.
void AppendUtf8(std::string& out, uint32_t point);
// Whether any byte is outside ASCII.
bool HasNonAscii(std::string_view text);
// A file name as it is stored on disk: UTF-8 already, it stays; else each byte read
// as Windows-1252 (one the code page lacks as the control character of its number)
// and written in UTF-8.
std::string NameToDisk(std::string_view name);
// A name read from disk as the game's texts spell it: UTF-8 whose every character
// Windows-1252 has becomes those bytes (NameToDisk gives the name back); anything
// else stays as it is, and so is passed back to the disk unchanged.
std::string NameFromDisk(std::string_view name);
