#pragma once
// Acting commands: the short directions writers put into line texts ("look at
// Hero", "Clerk very angry", "stop looking", "pause 1.5"). A command is parsed
// word by word by one process-wide state machine: who acts, whether the
// command is about looking, acting or both, whether it starts, stops or
// pauses, and its named words.
//
// Words are classified against the project's actor-to-agent mapper (actor
// names), the agents that exist, a few keywords, numbers and the acting
// actor's style guide (palette-class names). A name with blanks in it is
// recognised when the word that starts it fails alone and the phrase of it and
// the following words succeeds.
//
// Parsing runs on the main thread only: the machine is shared and a parse is
// not re-entrant.
#include "chore/DFA.h"
#include "core/Map.h"
#include "core/String.h"

class ActingCommand {
public:
    // mAspect
    enum : int { eAspectActing = 0, eAspectLooking = 1, eAspectBoth = 3 };
    // mMode
    enum : int { eModeStart = 0, eModeStop = 1, eModePause = 2 };

    ActingCommand() = default;
    ActingCommand(const String& text, const String& defaultActor) { Parse(text, defaultActor); }

    // Parses one command of any length; `defaultActor` acts unless the command
    // names an actor. Answers (and keeps in mbValid) whether the command is
    // complete; what the words before a failing one set stays set.
    bool Parse(const String& text, const String& defaultActor);

    // The named word under `key` ("natlangmod", "palclass", "looktarget",
    // "pausetime"); false when absent. The typed reads take the leading decimal
    // number of the text.
    bool GetValue(const String& key, String& out) const;
    bool GetIntValue(const String& key, int& out) const;
    bool GetFloatValue(const String& key, float& out) const;

    // Every named word of this command is in `other`'s with the same text.
    bool ValuesContainedIn(const ActingCommand& other) const;
    // Whether one of the two is a stop that ends the other (same actor in any
    // letter case; a pause matches every command of its actor).
    bool Matches(const ActingCommand& other) const;

    Map<String, String> mValues;
    String mActorName;
    int mAspect = eAspectBoth;
    int mMode = eModeStart;
    bool mbValid = false;
};

// The acting-command machine, built on first use.
DFA<String>& BuildActingCommandDFA();

// The input class of a word (see ActingCommand), given the command being parsed.
void ClassifyActingWord(const String& word, String& inputClass, void* context);
