#pragma once
// System message boxes: a text, a caption, a style of buttons and icon, an answer.
// The headless boxes never block: each is written to standard error and kept in a
// list for tests, and answered from a list of answers given beforehand, or with the
// box's first button when none is left.
#include "platform/WindowMessages.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// Buttons (the low four bits of the style).
inline constexpr uint32_t MB_OK = 0x0;
inline constexpr uint32_t MB_OKCANCEL = 0x1;
inline constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
inline constexpr uint32_t MB_YESNOCANCEL = 0x3;
inline constexpr uint32_t MB_YESNO = 0x4;
inline constexpr uint32_t MB_RETRYCANCEL = 0x5;
inline constexpr uint32_t MB_CANCELTRYCONTINUE = 0x6;
// Icons.
inline constexpr uint32_t MB_ICONHAND = 0x10;
inline constexpr uint32_t MB_ICONQUESTION = 0x20;
inline constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
inline constexpr uint32_t MB_ICONASTERISK = 0x40;
// Modality.
inline constexpr uint32_t MB_TASKMODAL = 0x2000;

// Answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDTRYAGAIN = 10;
inline constexpr int IDCONTINUE = 11;

// The answer of the leftmost button of a style's button set.
int FirstButtonOf(uint32_t style);

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // The boxes in force; the headless ones until a backend installs others.
    static MessageBoxes& Get();
    // Installs boxes (not owned); null restores the headless ones.
    static void Set(MessageBoxes* boxes);

    // Shows the box and returns the button chosen.
    virtual int Show(WindowHandle owner, const char* text, const char* caption, uint32_t style) = 0;
};

// Shows a box through the boxes in force (null texts read as empty).
int ShowMessageBox(WindowHandle owner, const char* text, const char* caption, uint32_t style);

class HeadlessMessageBoxes final : public MessageBoxes {
public:
    struct Shown {
        WindowHandle owner = 0;
        std::string caption;
        std::string text;
        uint32_t style = 0;
        int answer = 0;
    };

    static HeadlessMessageBoxes& Instance();
    int Show(WindowHandle owner, const char* text, const char* caption, uint32_t style) override;

    // Answers for the next boxes, used in order.
    void QueueAnswer(int answer) { mAnswers.push_back(answer); }
    const std::vector<Shown>& GetShown() const { return mShown; }
    // No boxes shown, no answers left.
    void Reset();

private:
    std::vector<Shown> mShown;
    std::deque<int> mAnswers;
};
