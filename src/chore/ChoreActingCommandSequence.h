#pragma once
// The acting commands embedded in a chore's lines ("{look at Bob}"), in line
// order, each with where in its line it stood and the chore time it takes
// effect. Built by Chore::ParseEmbeddedActingCommands for one auto-acting run.
#include "chore/ActingCommand.h"
#include "chore/Chore.h"
#include "core/DCArray.h"
#include "core/String.h"

class ChoreResource;

class Chore::ActingCommandSequence {
public:
    class Context {
    public:
        ActingCommand mCommand;
        // The line's track; the chore owns it.
        ChoreResource* mpLineResource = nullptr;
        // The line block's index in the run's line-block list.
        int mLineIndex = 0;
        // 0..1: where the command stood in the line's text without its commands.
        float mLinePosition = 0.0f;
        // Chore seconds.
        float mTime = 0.0f;
    };

    // "Any" for Filter's aspect and mode.
    static constexpr int kAny = -1;

    // A bare stop ("stop") takes the aspect of the nearest earlier start it
    // ends; one that ends none keeps "both" and so drives neither acting nor looking.
    void ResolveUnspecifiedStops();
    // `out` (emptied first) gets, in order, the contexts of that aspect, that
    // mode and that actor (ignoring case); kAny and an empty actor pass all.
    void Filter(ActingCommandSequence& out, int aspect, int mode, const String& actorName) const;

    DCArray<Context> mContexts;
};
