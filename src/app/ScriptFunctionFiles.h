#pragma once
// Calls the anchor of every file of script functions (SCRIPT_FUNCTION_FILE), so
// that the linker keeps each file's records in every program whose script host
// registers its functions. The script host calls it through a seam: the list
// names files of every layer, so it is the shell's.
void KeepScriptFunctionFiles();
