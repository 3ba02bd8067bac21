#include "platform/MessageBoxes.h"

#include "platform/DebugOutput.h"

#include <cstdio>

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
    // Nobody can click it: whoever watches the run reads it here. Texts may carry
    // names from files and the command line, so control bytes go out escaped.
    std::fputs("[message box \"", stderr);
    WriteEscaped(stderr, caption);
    std::fprintf(stderr, "\", style 0x%X, answered %d]\n", unsigned(style), answer);
    WriteEscaped(stderr, text);
    std::fputc('\n', stderr);
    return answer;
}

void HeadlessMessageBoxes::Reset() {
    mShown.clear();
    mAnswers.clear();
}
