/*
 * Turns a short direction into an actor, an aspect, a mode and named values, and decides which
 * commands end one another. Parse cuts the text into words and steps the shared machine with them;
 * ClassifyActingWord gives each word a class, the transition table picks the next state, and that
 * state's entry action writes into the command. The command travels as the machine's context
 * pointer, so it has to be set before the first step. Classification depends on what was parsed so
 * far, since palette classes are looked up in the guide of the actor known at that moment.
 */
#include "chore/ActingCommand.h"

#include <vector>

#include "chore/StyleGuide.h"
#include "scene/ActorAgentMapper.h"
#include "scene/Agent.h"

namespace {

// Names of the values a command holds.
constexpr const char* kNatLangMod = "natlangmod";
constexpr const char* kPalClass = "palclass";
constexpr const char* kLookTarget = "looktarget";
constexpr const char* kPauseTime = "pausetime";

ActingCommand& Command(void* context) { return *static_cast<ActingCommand*>(context); }

// The decimal number the text starts with (sign, digits, point, exponent), 0
// when it starts with none. Only decimal: "0x10" reads as its 0, "inf" as nothing.
double LeadingDecimal(const String& text) {
    const char* p = text.c_str();
    if (*p == '+' || *p == '-') ++p;
    // A point counts only with a digit after it, so "-.5" passes and "." or "-" gives 0. The
    // conversion below starts from the whole text again, which keeps the sign.
    const bool digit = (*p >= '0' && *p <= '9') || (*p == '.' && p[1] >= '0' && p[1] <= '9');
    if (!digit || (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))) return 0.0;
    return StringToDouble(text.c_str());
}

String Upper(const String& word) {
    String upper = word;
    upper.ToUpper();
    return upper;
}

void OnActor(const String& word, void* context) { Command(context).mActorName = Upper(word); }
void OnLook(const String&, void* context) { Command(context).mAspect = ActingCommand::eAspectLooking; }
void OnAct(const String&, void* context) { Command(context).mAspect = ActingCommand::eAspectActing; }
void OnStop(const String&, void* context) { Command(context).mMode = ActingCommand::eModeStop; }
void OnPause(const String&, void* context) { Command(context).mMode = ActingCommand::eModePause; }

void OnNatLangMod(const String& word, void* context) {
    String lower = word;
    lower.ToLower();
    Command(context).mValues.Insert(String(kNatLangMod), lower);
}

// The class's own name when the actor's guide knows the word (an alternate
// name included), else the word as written.
void OnPalClass(const String& word, void* context) {
    ActingCommand& command = Command(context);
    // A palette class implies acting even when the word "act" is left out: "Clerk very angry" ends
    // with this aspect, where a bare "stop" keeps eAspectBoth.
    command.mAspect = ActingCommand::eAspectActing;
    String value = word;
    const Handle<StyleGuide> guide = ActorStyleGuide(command.mActorName);
    if (auto* loaded = static_cast<StyleGuide*>(guide.GetHandleObjectPointer()))
        if (ActingPaletteClass* paletteClass = loaded->FindPaletteClass(word)) value = paletteClass->mName;
    command.mValues.Insert(String(kPalClass), value);
}

void OnLookTarget(const String& word, void* context) {
    // Actor names are stored in upper case, as in mActorName; the name of a mere agent keeps its
    // spelling.
    Command(context).mValues.Insert(String(kLookTarget), IsActorName(word) ? Upper(word) : word);
}

void OnPauseTime(const String& word, void* context) { Command(context).mValues.Insert(String(kPauseTime), word); }

bool IsOneOf(const String& word, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (word.IsEqualNoCase(String(name))) return true;
    return false;
}

} // namespace

void ClassifyActingWord(const String& word, String& inputClass, void* context) {
    const char* result = nullptr;
    // The first match wins, so a word that names both an actor and an agent is an "actor". This
    // matters at START, which has a transition for actors but none for agents.
    if (IsActorName(word))
        result = "actor";
    else if (FindAgent(word))
        result = "agent";
    else if (IsOneOf(word, {"look", "looking"}))
        result = "look";
    else if (IsOneOf(word, {"act", "acting"}))
        result = "act";
    else if (IsOneOf(word, {"stop"}))
        result = "stop";
    else if (IsOneOf(word, {"slightly", "very"}))
        result = "natlangmod";
    else if (IsOneOf(word, {"at", "towards", "in", "on"}))
        result = "preposition";
    else if (const double number = LeadingDecimal(word); number > 1e-6 || number < -1e-6)
        result = "float";
    // Zero and text without a number both read as 0 and so get no "float" class, while "3rd" does
    // get it through its leading 3.
    if (result) {
        inputClass = result;
        return;
    }
    const ActingCommand* command = static_cast<const ActingCommand*>(context);
    // Without a known actor there is no guide to ask, so palette-class names are not recognised.
    if (command && !command->mActorName.empty()) {
        const Handle<StyleGuide> guide = ActorStyleGuide(command->mActorName);
        auto* loaded = static_cast<StyleGuide*>(guide.GetHandleObjectPointer());
        if (loaded && loaded->FindPaletteClass(word)) {
            inputClass = "palclass";
            return;
        }
    }
    // An unknown word becomes its own class. That is how "pause" reaches its transition, as it is
    // not among the keywords tested above.
    inputClass = word;
}

DFA<String>& BuildActingCommandDFA() {
    // Made on the first parse, so nothing depends on the order in which files
    // are initialised; kept until exit.
    static DFA<String> machine = [] {
        DFA<String> dfa;
        dfa.SetClassifier(&ClassifyActingWord);
        // Accepting states are those where a command may end. STOPLOOK and STOPACT repeat the
        // actions of LOOK and ACT but accept, because "stop looking" is complete while "look"
        // still needs a target. No action sets the mode back to start, so a stop lasts through the
        // states that follow.
        const struct {
            const char* mpName;
            bool mbAccepting;
            DFA<String>::EntryAction mpOnEnter;
        } states[] = {
            {"START", false, nullptr},
            {"ACTOR", false, &OnActor},
            {"LOOK", false, &OnLook},
            {"ACT", false, &OnAct},
            {"STOP", true, &OnStop},
            {"PAUSE", false, &OnPause},
            {"STOPLOOK", true, &OnLook},
            {"STOPACT", true, &OnAct},
            {"LOOKPREPOSITION", false, nullptr},
            {"NATLANGMOD", false, &OnNatLangMod},
            {"PALCLASS", true, &OnPalClass},
            {"LOOKTARGET", true, &OnLookTarget},
            {"MODPALCLASS", true, &OnPalClass},
            {"PAUSETIME", true, &OnPauseTime},
        };
        for (const auto& state : states) dfa.AddState(String(state.mpName), state.mbAccepting, state.mpOnEnter);
        dfa.SetStartState(String("START"));
        // "int" is a class no transition takes.
        const char* const transitions[][3] = {
            {"START", "actor", "ACTOR"},
            {"START", "look", "LOOK"},
            {"START", "act", "ACT"},
            {"START", "palclass", "PALCLASS"},
            {"START", "stop", "STOP"},
            {"START", "natlangmod", "NATLANGMOD"},
            {"START", "pause", "PAUSE"},
            {"PAUSE", "float", "PAUSETIME"},
            {"ACTOR", "look", "LOOK"},
            {"ACTOR", "act", "ACT"},
            {"ACTOR", "palclass", "PALCLASS"},
            {"ACTOR", "stop", "STOP"},
            {"ACTOR", "natlangmod", "NATLANGMOD"},
            {"LOOK", "preposition", "LOOKPREPOSITION"},
            {"LOOK", "agent", "LOOKTARGET"},
            {"LOOK", "actor", "LOOKTARGET"},
            {"ACT", "natlangmod", "NATLANGMOD"},
            {"ACT", "palclass", "PALCLASS"},
            {"STOP", "look", "STOPLOOK"},
            {"STOP", "act", "STOPACT"},
            {"STOP", "palclass", "PALCLASS"},
            {"STOP", "natlangmod", "NATLANGMOD"},
            {"STOPLOOK", "preposition", "LOOKPREPOSITION"},
            {"STOPLOOK", "agent", "LOOKTARGET"},
            {"STOPLOOK", "actor", "LOOKTARGET"},
            {"STOPACT", "natlangmod", "NATLANGMOD"},
            {"STOPACT", "palclass", "PALCLASS"},
            {"LOOKPREPOSITION", "agent", "LOOKTARGET"},
            {"LOOKPREPOSITION", "actor", "LOOKTARGET"},
            {"NATLANGMOD", "palclass", "MODPALCLASS"},
        };
        // "look at Hero" runs START, LOOK, LOOKPREPOSITION, LOOKTARGET and is accepted there.
        // START repeats the transitions of ACTOR because naming the actor is optional.
        for (const auto& t : transitions) dfa.AddTransition(String(t[0]), String(t[1]), String(t[2]));
        return dfa;
    }();
    return machine;
}

bool ActingCommand::Parse(const String& text, const String& defaultActor) {
    // The default has to be in place before the first step, since the classifier reads it;
    // entering ACTOR replaces it. Aspect, mode and values are not reset here, so a clean result
    // needs a fresh command.
    mActorName = defaultActor;
    DFA<String>& machine = BuildActingCommandDFA();
    machine.SetContext(this);
    machine.Reset();

    // Words that failed alone, each grown by the words after it until the
    // phrase steps: "Guard Dog" after "Guard" failed. The text is walked in
    // place, so a command of any length is parsed whole.
    std::vector<String> pending;
    const size_t length = text.size();
    size_t at = 0;
    while (at < length) {
        while (at < length && (text[at] == ' ' || text[at] == ',')) ++at;
        if (at == length) break;
        size_t end = at;
        while (end < length && text[end] != ' ' && text[end] != ',') ++end;
        const String word(text.c_str() + at, end - at);
        at = end;

        if (machine.Step(word)) {
            // A step that succeeds drops the words that failed before it, so an unknown word
            // between two known ones does not spoil the command.
            pending.clear();
            continue;
        }
        bool stepped = false;
        // The oldest, longest phrase is tried first. For "Big Guard Dog" with an agent "Guard
        // Dog", the pending phrases at "Dog" are "Big Guard" and "Guard"; the first grows and
        // fails, the second grows and steps. The parts are joined by one blank, whatever separated
        // them in the text.
        for (String& phrase : pending) {
            phrase += ' ';
            phrase += word;
            if (machine.Step(phrase)) {
                stepped = true;
                break;
            }
        }
        if (stepped)
            pending.clear();
        else
            pending.push_back(word);
    }
    // The machine outlives the command, so it must not keep a pointer to it.
    machine.SetContext(nullptr);
    // Only the state reached counts; words still pending at the end do not make the command
    // invalid.
    mbValid = machine.IsAccepting();
    return mbValid;
}

bool ActingCommand::GetValue(const String& key, String& out) const {
    const String* value = mValues.Find(key);
    if (!value) return false;
    out = *value;
    return true;
}

bool ActingCommand::GetIntValue(const String& key, int& out) const {
    const String* value = mValues.Find(key);
    if (!value) return false;
    out = StringToInt(value->c_str());
    return true;
}

bool ActingCommand::GetFloatValue(const String& key, float& out) const {
    const String* value = mValues.Find(key);
    if (!value) return false;
    // True means the key exists, not that its text is a number: "very" gives 0 and true.
    out = float(LeadingDecimal(*value));
    return true;
}

bool ActingCommand::ValuesContainedIn(const ActingCommand& other) const {
    // A command without values is contained in every other, which lets a bare "stop" end a command
    // whatever its values.
    for (const auto& [key, value] : mValues) {
        const String* theirs = other.mValues.Find(key);
        if (!theirs || !(*theirs == value)) return false;
    }
    return true;
}

bool ActingCommand::Matches(const ActingCommand& other) const {
    if (!mActorName.IsEqualNoCase(other.mActorName)) return false;
    // Only a pause on this side matches everything; a start or stop compared with a pause gives
    // false below.
    if (mMode >= eModePause) return true;
    // The stop must be no more specific than the start. "Clerk stop angry" ends "Clerk very
    // angry", as its one value is among the other's two; "Clerk stop looking" does not, because
    // the aspects differ.
    if (mMode == eModeStart)
        return other.mMode == eModeStop && (other.mAspect == eAspectBoth || other.mAspect == mAspect) &&
               other.ValuesContainedIn(*this);
    // The same test with the sides exchanged: here this command is the stop, so its aspect and
    // values have to fit the other's.
    if (mMode == eModeStop)
        return other.mMode == eModeStart && (mAspect == eAspectBoth || mAspect == other.mAspect) &&
               ValuesContainedIn(other);
    return false;
}
