#include "core/Console.h"

#include "core/FunctionBase.h"
#include "platform/DebugOutput.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
ConsoleBase* gConsole = nullptr;
}

ConsoleBase* ConsoleBase::GetGlobal() { return gConsole; }
void ConsoleBase::SetGlobal(ConsoleBase* console) { gConsole = console; }

// --- Stream ---

ConsoleBase::ConsoleStreamBuf::ConsoleStreamBuf(ConsoleBase* console) : mConsole(console) {
    setp(mBuffer, mBuffer + kStreamBufferSize);
}

bool ConsoleBase::ConsoleStreamBuf::PassOn() {
    if (gConsole) mConsole = gConsole;
    for (char* p = pbase(); p < pptr(); ++p) mConsole->PutChar(*p);
    setp(mBuffer, mBuffer + kStreamBufferSize);
    return true;
}

int ConsoleBase::ConsoleStreamBuf::sync() {
    PassOn();
    return 0;
}

ConsoleBase::ConsoleStreamBuf::int_type ConsoleBase::ConsoleStreamBuf::overflow(int_type c) {
    if (pptr() != pbase() && !PassOn()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) mConsole->PutChar(traits_type::to_char_type(c));
    return 0;
}

// --- Console ---

ConsoleBase::ConsoleBase() : mStream(this), mName("Unnamed console") { mLines.Init(kLineBufferSize); }

ConsoleBase::~ConsoleBase() {
    if (gConsole == this) gConsole = nullptr;
    while (mListeners.mpHead) mListeners.RemoveHead()->Destroy(true);
}

void ConsoleBase::AddListener(FunctionBase* callback) { mListeners.AddTail(callback); }

void ConsoleBase::RemoveListener(FunctionBase* callback) { mListeners.Remove(callback); }

bool ConsoleBase::PutChar(char c) {
    if (c == '\n') {
        mLines.SetCurrentLineTag(mLevel, mChannel);
        TextBuffer::Line line = mLines.GetCurrentLine();
        MetaClassDescription* type = MetaClassDescription_Typed<TextBuffer::Line>::GetMetaClassDescription();
        // A listener may remove itself while it is called.
        for (FunctionBase* l = mListeners.mpHead; l;) {
            FunctionBase* next = LinkedList<FunctionBase>::Next(l);
            l->Invoke(&line, type);
            l = next;
        }
    }
    mLines.AddChar(c);
    return true;
}

void ConsoleBase::Printf(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return;
    for (const char* p = buffer; *p; ++p) PutChar(*p);
}

void ConsoleBase::Clear() { mLines.Clear(); }

// --- Reporting ---

namespace {
bool gScriptReportsShown = false;

// The scripts' own reports, the files they named that are missing, the mistakes in a
// game's data that the run goes on past, and the states a script met that are worth knowing.
bool IsScriptChannel(const char* channel) {
    return channel && (std::strcmp(channel, "ScriptError") == 0 || std::strcmp(channel, "ScriptOutput") == 0 ||
                       std::strcmp(channel, "MissingFile") == 0 || std::strcmp(channel, "GameData") == 0 ||
                       std::strcmp(channel, "ScriptWarning") == 0);
}

// A channel of detail: every resource the cache loads, unloads or purges, hundreds of
// lines a play that would bury the rest; shown only when asked for (VQ_DEBUG_OUTPUT=all).
bool IsDetailChannel(const char* channel) { return channel && std::strcmp(channel, "Cache") == 0; }

// Whether a report on `channel` reaches standard error.
bool IsEchoed(const char* channel) {
    if (IsDebugOutputEnabled()) return !IsDetailChannel(channel) || IsDebugOutputAll();
    return gScriptReportsShown && !IsDebugOutputSilenced() && IsScriptChannel(channel);
}

// Set while ConsoleReportScriptText hands its text on.
bool gScriptText = false;

void Echo(const char* channel, const String& text) {
    if (!IsEchoed(channel)) return;
    String line(channel ? channel : "Console");
    line.append(": ").append(text);
    DebugOutputShownLine(std::string_view(line.data(), line.size()), !gScriptText);
}
}  // namespace

void SetScriptReportsShown(bool shown) { gScriptReportsShown = shown; }

ConsoleBase& ConsoleDiscard(ConsoleBase& console, String text) {
    Echo(console.GetChannel(), text);
    return console;
}

namespace {
ConsoleReportWatcher gReportWatcher = nullptr;
}  // namespace

ConsoleReportWatcher SetConsoleReportWatcher(ConsoleReportWatcher watcher) {
    ConsoleReportWatcher old = gReportWatcher;
    gReportWatcher = watcher;
    return old;
}

namespace {
ConsoleSaidOnce* gpSaidOnce = nullptr;

bool IsMistakeChannel(const char* channel) {
    return channel && (std::strcmp(channel, "ScriptError") == 0 || std::strcmp(channel, "ScriptWarning") == 0 ||
                       std::strcmp(channel, "MissingFile") == 0 || std::strcmp(channel, "GameData") == 0);
}

// A record of messages that differ each time (a count in them) must not grow without end.
constexpr size_t kMostSaidOnce = 256;
}  // namespace

void ConsoleSaidOnce::Forget() { mSaid.clear(); }

bool ConsoleSaidOnce::Note(const char* channel, const String& text) {
    std::string key(channel ? channel : "");
    key.append(1, '\0').append(text.c_str(), text.size());
    if (mSaid.count(key)) return false;
    if (mSaid.size() >= kMostSaidOnce) mSaid.clear();
    mSaid.insert(std::move(key));
    return true;
}

ConsoleSaidOnce::Scope::Scope(ConsoleSaidOnce& record) : mpOuter(gpSaidOnce) { gpSaidOnce = &record; }

ConsoleSaidOnce::Scope::~Scope() { gpSaidOnce = mpOuter; }

void ConsoleReport(int level, const char* channel, const String& text) {
    if (gpSaidOnce && IsMistakeChannel(channel) && !gpSaidOnce->Note(channel, text)) return;
    if (channel && std::strcmp(channel, "ScriptError") == 0) ++ConsoleState::gScriptErrorReports;
    if (gReportWatcher) gReportWatcher(level, channel, text);
    if (ConsoleBase* console = gConsole) {
        console->SetLevel(level);
        console->SetChannel(channel);
        ConsoleDiscard(*console, text);
    } else {
        Echo(channel, text);
    }
}

void ConsoleReportScriptText(int level, const char* channel, const String& text) {
    const bool wasScriptText = gScriptText;
    gScriptText = true;
    ConsoleReport(level, channel, text);
    gScriptText = wasScriptText;
}

bool IsConsoleReportShown(const char* channel) { return IsEchoed(channel); }

void ConsoleReportf(int level, const char* channel, const char* format, ...) {
    // The text is only ever echoed: skip formatting when nobody reads it.
    String text;
    if (IsEchoed(channel) || gReportWatcher) {
        char buffer[1024];
        va_list args;
        va_start(args, format);
        va_list again;
        va_copy(again, args);
        const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        if (n > 0 && size_t(n) < sizeof buffer) {
            text = String(buffer, size_t(n));
        } else if (n > 0) {
            // A long name is reported whole, not cut at the buffer's end.
            text = String(size_t(n), '\0');
            std::vsnprintf(text.data(), size_t(n) + 1, format, again);
        }
        va_end(again);
    }
    ConsoleReport(level, channel, text);
}

void ConsoleResetState(const char*, int) {
    if (ConsoleBase* console = gConsole) {
        console->SetLevel(2);
        console->SetChannel(nullptr);
    }
}
