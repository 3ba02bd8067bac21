#pragma once
// The desktop's file chooser, through the "zenity" program (optional: when it is
// not on the path every dialog is unavailable). The engine waits for it, as the
// dialogs are modal.
#include "platform/FileDialogs.h"

class ZenityFileDialogs final : public FileDialogs {
public:
    static constexpr const char* kProgram = "zenity";

    static ZenityFileDialogs& Instance();
    FileDialogAnswer Run(const FileDialogRequest& request) override;

    // The argument vector for a request, the program's name first.
    static std::vector<std::string> Arguments(const FileDialogRequest& request);
    // The answer that the program's output and exit code give. A saved file's
    // name typed without an extension gets the default one, as the system's
    // save dialogs add it.
    static FileDialogAnswer ParseOutput(const FileDialogRequest& request, const std::string& output, int exitCode);
};
