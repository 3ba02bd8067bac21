/*
 * Decides which dialogs answer a file request and supplies the headless ones, which need no
 * screen. A headless request takes the oldest queued answer, or the default cancel, is kept with
 * that answer in the list of shown dialogs, and is logged before the answer goes back to the
 * caller.
 */
#include "platform/FileDialogs.h"

#include "platform/DebugOutput.h"
#include "platform/PlatformBackend.h"
#include "platform/ZenityFileDialogs.h"

#include <cstdio>

namespace {
FileDialogs* gDialogs = nullptr;

void WriteField(const char* label, const std::string& text) {
    std::fprintf(stderr, ", %s \"", label);
    // Titles and paths may hold quotes of other encodings or control bytes, so the text goes
    // through the escaper while the fixed label does not.
    WriteEscaped(stderr, text.c_str());
    std::fputc('"', stderr);
}
} // namespace

const char* FileDialogKindName(FileDialogKind kind) {
    switch (kind) {
    case FileDialogKind::Open: return "open";
    case FileDialogKind::OpenSeveral: return "open several";
    case FileDialogKind::Save: return "save";
    case FileDialogKind::Folder: return "folder";
    }
    return "?";
}

FileDialogs& FileDialogs::Get() {
    // Looked up anew on each call, so a Set takes effect with the next Get; a reference obtained
    // earlier still leads to the old dialogs.
    if (gDialogs) return *gDialogs;
    if (GetPlatformBackend() == PlatformBackend::Sdl) return ZenityFileDialogs::Instance();
    return HeadlessFileDialogs::Instance();
}

void FileDialogs::Set(FileDialogs* dialogs) { gDialogs = dialogs; }

HeadlessFileDialogs& HeadlessFileDialogs::Instance() {
    static HeadlessFileDialogs* dialogs = new HeadlessFileDialogs; // outlives static destruction
    return *dialogs;
}

FileDialogAnswer HeadlessFileDialogs::Run(const FileDialogRequest& request) {
    FileDialogAnswer answer;
    if (!mAnswers.empty()) {
        answer = std::move(mAnswers.front());
        mAnswers.pop_front();
    }
    mShown.push_back({request, answer});
    // Nobody can pick a file: whoever watches the run reads here what was asked.
    std::fprintf(stderr, "[file dialog: %s", FileDialogKindName(request.kind));
    WriteField("title", request.title);
    WriteField("filter", request.filterName);
    WriteField("pattern", request.filterPattern);
    WriteField("folder", request.folder);
    WriteField("name", request.name);
    // An Unavailable answer is logged as cancelled as well; the caller still receives its outcome
    // and problem text unchanged.
    if (answer.outcome != FileDialogAnswer::Outcome::Chosen) {
        std::fputs("; cancelled]\n", stderr);
        return answer;
    }
    std::fputs("; chosen]\n", stderr);
    for (const std::string& path : answer.paths) {
        WriteEscaped(stderr, path.c_str());
        std::fputc('\n', stderr);
    }
    return answer;
}

void HeadlessFileDialogs::Reset() {
    mShown.clear();
    mAnswers.clear();
}
