/*
 * Shows file dialogs by running an external chooser and reading its answer from standard text
 * output. Run finds the program, starts it with the list from Arguments, and passes the output and
 * exit code to ParseOutput. Those two helpers keep no state and start nothing, so they can be used
 * without a display. A chooser that cannot be found or run gives Unavailable with a problem text,
 * which differs from a user's cancel.
 */
#include "platform/ZenityFileDialogs.h"

#include "platform/PlatformFolder.h"
#include "platform/PlatformProgram.h"

namespace {

// Where the chooser opens: the proposed name in the starting folder, or the
// proposed name alone when it is a full path. Empty when neither is given.
std::string StartingPath(const FileDialogRequest& request) {
    std::string name = PlatformFolder::ToNative(request.name);
    if (!name.empty() && name[0] == '/') return name;
    std::string path = PlatformFolder::ToNative(request.folder);
    // The slash is added even when the name is empty: the folder "/data/saves" alone becomes
    // "/data/saves/", which the chooser takes as a directory to open, not as a file to select in
    // "/data".
    if (!path.empty() && path.back() != '/') path += '/';
    return path + name;
}

} // namespace

ZenityFileDialogs& ZenityFileDialogs::Instance() {
    static ZenityFileDialogs* dialogs = new ZenityFileDialogs; // outlives static destruction
    return *dialogs;
}

std::vector<std::string> ZenityFileDialogs::Arguments(const FileDialogRequest& request) {
    std::vector<std::string> args{kProgram, "--file-selection"};
    switch (request.kind) {
    case FileDialogKind::Open: break;
    case FileDialogKind::OpenSeveral:
        args.push_back("--multiple");
        // The chooser's default separator is "|", which can well occur in a file name. ParseOutput
        // splits at the same newline, so the two must change together.
        args.push_back("--separator=\n");
        break;
    case FileDialogKind::Save:
        args.push_back("--save");
        args.push_back("--confirm-overwrite");
        break;
    case FileDialogKind::Folder: args.push_back("--directory"); break;
    }
    if (!request.title.empty()) args.push_back("--title=" + request.title);
    const std::string start = StartingPath(request);
    if (!start.empty()) args.push_back("--filename=" + start);
    // The part before the bar is the label shown and the part after it the pattern, as in "Saves |
    // *.sav". Choosing a folder has no files to filter.
    if (request.kind != FileDialogKind::Folder && !request.filterPattern.empty())
        args.push_back("--file-filter=" + request.filterName + " | " + request.filterPattern);
    return args;
}

FileDialogAnswer ZenityFileDialogs::ParseOutput(const FileDialogRequest& request, const std::string& output,
                                                int exitCode) {
    const FileDialogKind kind = request.kind;
    // 0 is a choice; 1 a cancel, anything else a failure the program reported itself.
    if (exitCode != 0) return FileDialogAnswer::Cancel();
    std::string text = output;
    // Only the one newline that ends the program's output is removed; other white space may belong
    // to the file name.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    std::vector<std::string> paths;
    if (kind != FileDialogKind::OpenSeveral) {
        const size_t slash = text.rfind('/');
        const std::string name = text.substr(slash == std::string::npos ? 0 : slash + 1);
        // Only the last path component is searched for a dot, so with the extension "sav" the path
        // "/games/v1.2/slot" becomes "/games/v1.2/slot.sav", while "slot.txt" stays as it is. The
        // default extension is expected without its dot.
        if (kind == FileDialogKind::Save && !name.empty() && name.find('.') == std::string::npos &&
            !request.defaultExtension.empty())
            text += "." + request.defaultExtension;
        paths.push_back(text);
    } else {
        size_t start = 0;
        // Empty pieces are skipped. "/a\n/b" has length 5: the first pass takes "/a" and moves to
        // 3, the second finds no newline, takes "/b" up to 5 and moves to 6, which ends the loop.
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            if (end > start) paths.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        if (paths.empty()) return FileDialogAnswer::Cancel();
    }
    return FileDialogAnswer::Chosen(std::move(paths));
}

FileDialogAnswer ZenityFileDialogs::Run(const FileDialogRequest& request) {
    FileDialogAnswer answer;
    const std::string program = FindProgramOnPath(kProgram);
    if (program.empty()) {
        answer.outcome = FileDialogAnswer::Outcome::Unavailable;
        answer.problem = "No file chooser: \"zenity\" is not on the path; the dialog is cancelled";
        return answer;
    }
    std::string output;
    int exitCode = -1;
    // The problem text is filled by RunProgram and then wrapped in the longer message. A program
    // that ran but returned a failing exit code does not come here; ParseOutput makes that a
    // cancel.
    if (!RunProgram(program, Arguments(request), output, exitCode, answer.problem)) {
        answer.outcome = FileDialogAnswer::Outcome::Unavailable;
        answer.problem = "No file chooser: " + answer.problem + "; the dialog is cancelled";
        return answer;
    }
    return ParseOutput(request, output, exitCode);
}
