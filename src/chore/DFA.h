#pragma once
// A small deterministic state machine over words. A classifier turns each word
// into an input class (without one the word is its own class); a state's
// transitions map input classes to the names of target states; entering a
// state runs its entry action with the word that led there. The context is
// whatever the owner hands the classifier and the actions.
#include "core/Map.h"

template <class T>
class DFA {
public:
    using EntryAction = void (*)(const T& word, void* context);
    using Classifier = void (*)(const T& word, T& inputClass, void* context);

    template <class N>
    struct State {
        // Input class -> target state name.
        Map<N, N> mTransitions;
        N mName;
        bool mbAccepting = false;
        EntryAction mpOnEnter = nullptr;
    };

    // Adds a state without transitions; a state of that name stays as it is.
    void AddState(const T& name, bool accepting, EntryAction onEnter) {
        if (mStates.Find(name)) return;
        State<T>& state = mStates[name];
        state.mName = name;
        state.mbAccepting = accepting;
        state.mpOnEnter = onEnter;
    }

    // The from-state's transition on `inputClass` leads to `to` (which need not
    // exist yet), replacing an earlier one; nothing without the from-state.
    void AddTransition(const T& from, const T& inputClass, const T& to) {
        if (State<T>* state = mStates.Find(from)) state->mTransitions.Insert(inputClass, to);
    }

    void SetStartState(const T& name) { mStartState = name; }
    void SetClassifier(Classifier classifier) { mpClassifier = classifier; }
    void SetContext(void* context) { mpContext = context; }

    // Back to the start state.
    void Reset() {
        mCurrentState = mStartState;
        const State<T>* start = mStates.Find(mStartState);
        mbAccepting = start && start->mbAccepting;
    }

    // Follows the transition of the word's input class from the current state:
    // false, and nothing changed, when there is none.
    bool Step(const T& word) {
        const State<T>* current = mStates.Find(mCurrentState);
        if (!current) return false;
        T inputClass;
        if (mpClassifier)
            mpClassifier(word, inputClass, mpContext);
        else
            inputClass = word;
        const T* target = current->mTransitions.Find(inputClass);
        if (!target) return false;
        // Copied: the target name lives in the state being left.
        mCurrentState = *target;
        const State<T>* next = mStates.Find(mCurrentState);
        mbAccepting = next && next->mbAccepting;
        if (next && next->mpOnEnter) next->mpOnEnter(word, mpContext);
        return true;
    }

    bool IsAccepting() const { return mbAccepting; }
    const T& GetCurrentState() const { return mCurrentState; }

    Map<T, State<T>> mStates;
    T mCurrentState;
    T mStartState;
    bool mbAccepting = false;
    void* mpContext = nullptr;
    Classifier mpClassifier = nullptr;
};
