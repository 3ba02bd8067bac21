#pragma once
// The system's dialogs for choosing files and folders: open one file, open
// several, save, choose a folder. A dialog is modal; it answers with the chosen
// native paths or a cancel.
//
// Which dialogs stand behind FileDialogs::Get: ones installed with Set, else
// with the "sdl" backend the desktop's file chooser (ZenityFileDialogs.h), else
// the headless ones, which log each dialog and answer it from a list of answers
// given beforehand, cancelling when none is left.
#include "platform/WindowMessages.h"

#include <deque>
#include <string>
#include <vector>

enum class FileDialogKind { Open, OpenSeveral, Save, Folder };

// "open", "open several", "save", "folder".
const char* FileDialogKindName(FileDialogKind kind);

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::Open;
    WindowHandle owner = 0;
    std::string title;            // empty: the system's own
    std::string filterName;       // shown to the user, e.g. "Scenes(*.scene)"
    std::string filterPattern;    // e.g. "*.scene"; empty: no filter
    std::string defaultExtension; // added to a typed name without one
    std::string folder;           // starting folder as the engine names it; may be empty
    std::string name;             // proposed file name (file dialogs); may be empty
};

struct FileDialogAnswer {
    enum class Outcome { Chosen, Cancelled, Unavailable };
    Outcome outcome = Outcome::Cancelled;
    std::vector<std::string> paths; // full native paths, one unless several were asked for
    std::string problem;            // why the dialog was unavailable

    static FileDialogAnswer Chosen(std::vector<std::string> paths) {
        return {Outcome::Chosen, std::move(paths), {}};
    }
    static FileDialogAnswer Cancel() { return {}; }
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    static FileDialogs& Get();
    // Installs dialogs (not owned); null goes back to the backend's choice.
    static void Set(FileDialogs* dialogs);

    // Shows the dialog and waits for the user's answer.
    virtual FileDialogAnswer Run(const FileDialogRequest& request) = 0;
};

class HeadlessFileDialogs final : public FileDialogs {
public:
    struct Shown {
        FileDialogRequest request;
        FileDialogAnswer answer;
    };

    static HeadlessFileDialogs& Instance();
    // Written to standard error (control bytes escaped) and kept for tests.
    FileDialogAnswer Run(const FileDialogRequest& request) override;

    // Answers for the next dialogs, used in order.
    void QueueAnswer(FileDialogAnswer answer) { mAnswers.push_back(std::move(answer)); }
    const std::vector<Shown>& GetShown() const { return mShown; }
    // No dialogs shown, no answers left.
    void Reset();

private:
    std::vector<Shown> mShown;
    std::deque<FileDialogAnswer> mAnswers;
};
