#include "platform/MessageBoxes.h"

#include "platform/DebugOutput.h"

#include <cstdio>
#include <string>

namespace {
MessageBoxes* gBoxes = nullptr;
}

int FirstButtonOf(uint32_t style) {
    switch (style & 0xF) {
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO: return IDYES;
    case MB_RETRYCANCEL: return IDRETRY;
    case MB_CANCELTRYCONTINUE: return IDCANCEL;
    default: return IDOK; // MB_OK, MB_OKCANCEL
    }
}

MessageBoxes& MessageBoxes::Get() { return gBoxes ? *gBoxes : HeadlessMessageBoxes::Instance(); }

void MessageBoxes::Set(MessageBoxes* boxes) { gBoxes = boxes; }

int ShowMessageBox(WindowHandle owner, const char* text, const char* caption, uint32_t style) {
    return MessageBoxes::Get().Show(owner, text ? text : "", caption ? caption : "", style);
}

HeadlessMessageBoxes& HeadlessMessageBoxes::Instance() {
    static HeadlessMessageBoxes* boxes = new HeadlessMessageBoxes; // outlives static destruction
    return *boxes;
}

int HeadlessMessageBoxes::Show(WindowHandle owner, const char* text, const char* caption, uint32_t style) {
    int answer = FirstButtonOf(style);
    if (!mAnswers.empty()) {
        answer = mAnswers.front();
        mAnswers.pop_front();
    }
    mShown.push_back({owner, caption ? caption : "", text ? text : "", style, answer});
    // Nobody can click it: whoever watches the run reads it here, on one line headed
    // "MessageBox" as every report is by its channel. Texts may carry names from files
    // and the command line, and line breaks of their own: they go out escaped.
    char answered[64];
    std::snprintf(answered, sizeof answered, "\" (style 0x%X, answered %d): ", unsigned(style), answer);
    std::string line = std::string("MessageBox: \"") + (caption ? caption : "") + answered + (text ? text : "");
    line = EscapedText(line, true).append("\n");
    std::fwrite(line.data(), 1, line.size(), stderr);
    return answer;
}

void HeadlessMessageBoxes::Reset() {
    mShown.clear();
    mAnswers.clear();
}
