// libFuzzer's mutator and crossover, which change an input as calls, and the
// dictionary of the input's words for its byte changes.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include "ScriptCalls.h"

namespace script_calls {

void WriteDictionary(const char* path)
{
    std::ofstream out(path);
    // libFuzzer's form: one quoted word a line, a backslash and a quote escaped.
    auto word = [&out](const std::string& text) {
        out << '"';
        for (const char c : text) out << (c == '\\' || c == '"' ? "\\" : "") << c;
        out << "\"\n";
    };
    out << "# The script_calls target's words: every registered function and the input's own.\n";
    for (const Function& f : gFunctions) word(f.name + "(");
    for (const char* step : {"Frames(", "Wake(", "SaveLoad(", "Language(", "Remake(", "Rename(", "Press(", "Close(",
                             "Finalizer(", "HeavyFinalizer(", "NoFinalizer("})
        word(step);
    for (const char* named : kNamedValues) word(named);
    for (const Pool pool : {Pool::Agent, Pool::Scene, Pool::Chore, Pool::Animation, Pool::Sound, Pool::Dialog,
                            Pool::Language, Pool::Property, Pool::Key, Pool::Value, Pool::File})
        for (const std::string& name : Names(pool))
            if (!name.empty()) word("\"" + name + "\"");
    for (const char* text : {"function Cb1()", "end", "Cb1", "Cb2", "Cb3", "\"Cb1()\"",
                             "$", "@", "nil", "true", "false", "nan", "inf", "-inf", "huge", "{}",
                             "{x = 1, y = 2, z = 3}", "\\0", "\\n", "..", "link/", "-- "})
        word(text);
}

// ---- the mutator: changes that keep an input a sequence of calls ----
//
// Bytes changed at random seldom turn one call into another or one name of a pool
// into the next, and such two-token changes are what reach a joint between two
// subsystems (the figure's remake rather than the hero's, an Unload of what a play
// holds). So the mutator works on the calls: a function swapped for another of the
// registered table or for a step, an argument picked afresh within its pool, moved
// to the next name or form or given a name another call of the sequence has, a call
// or step inserted (half the time a function that takes what the sequence's calls
// take, as system-call fuzzers choose calls on the resources a program holds), a line
// dropped, doubled or moved. A part of its work is left to libFuzzer's own byte changes, which reach
// what no pool holds.

}  // namespace script_calls

extern "C" __attribute__((weak)) size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace script_calls {

struct StepShape {
    const char* name;
    std::vector<Pool> parameters;
};
const StepShape kSteps[] = {{"Frames", {}},
                            {"Wake", {}},
                            {"SaveLoad", {Pool::File}},
                            {"Language", {Pool::Language}},
                            {"Remake", {Pool::Agent, Pool::Number}},
                            {"Rename", {Pool::Agent, Pool::Agent}},
                            {"Press", {Pool::Number}},
                            {"Close", {Pool::Function}},
                            {"Finalizer", {Pool::Number, Pool::Value, Pool::Function}},
                            {"HeavyFinalizer", {Pool::Number, Pool::Value, Pool::Function}},
                            {"NoFinalizer", {}}};

const StepShape* StepNamed(const std::string& name)
{
    for (const StepShape& step : kSteps)
        if (name == step.name) return &step;
    return nullptr;
}

const std::vector<Pool>& ParametersOf(const std::string& name)
{
    if (const StepShape* step = StepNamed(name)) return step->parameters;
    return FunctionNamed(name).parameters;
}

// The input with every pick written as the value it picks now, so that a kept input
// means the same calls after a pool grows (SCRIPT_CALLS_LITERAL). Frames and Wake
// read no pick.
std::string LiteralText(std::vector<Call> calls)
{
    for (Call& call : calls) {
        if (call.name == "Frames" || call.name == "Wake" || call.name == kFunctionLine || call.name == kEndLine) continue;
        const std::vector<Pool>& pools = ParametersOf(call.name);
        for (size_t i = 0; i < call.arguments.size(); ++i)
            if (Value& v = call.arguments[i]; v.kind == Value::Named && v.text == "$" && call.picks[i].empty())
                v = Pick(i < pools.size() ? pools[i] : Pool::Any, uint64_t(v.number));
    }
    return InputText(calls);
}

class Mutator {
public:
    explicit Mutator(unsigned seed) : mRandom(seed) {}

    size_t Below(size_t n) { return n ? size_t(mRandom() % n) : 0; }

    // A pick of the pool: mostly a name as it is, else any form or a wrong type.
    Value FreshPick(Pool pool)
    {
        size_t plain = 0, all = 0;
        switch (pool) {
        case Pool::Number: plain = std::size(kNumbers), all = plain + 6; break;
        case Pool::Bool: plain = 3, all = 9; break;
        case Pool::Vector: plain = 7, all = 13; break;
        case Pool::Result: plain = 4, all = 10; break;
        case Pool::Value: plain = 4 * Names(pool).size(), all = plain * (kHostileForms + 2); break;
        case Pool::Any: plain = 5 * 8, all = 5 * 16; break;
        default:
            plain = std::max<size_t>(1, Names(pool).size());
            all = plain * (kHostileForms + 2);
        }
        Value v = Named("$");
        v.number = double(Below(2) ? Below(plain) : Below(all));
        return v;
    }

    // The names a call was given, each with the pool of its parameter.
    static std::vector<std::pair<Value, Pool>> NamesOf(const Call& call)
    {
        std::vector<std::pair<Value, Pool>> names;
        const std::vector<Pool>& pools = ParametersOf(call.name);
        for (size_t i = 0; i < call.arguments.size(); ++i) {
            const Pool pool = i < pools.size() ? pools[i] : Pool::Any;
            const Value& v = call.arguments[i];
            const Value name = v.kind == Value::Named && v.text == "$" ? Pick(pool, uint64_t(v.number)) : v;
            if (name.kind == Value::Text) names.emplace_back(name, pool);
        }
        return names;
    }

    // A name another call of the sequence was given: the same object reached by
    // two calls (a chore played, then unloaded) is where lifetimes meet. Mostly one a
    // parameter of a pool that takes this one's was given (an agent's name for an
    // agent), else any.
    Value SharedName(const std::vector<Call>& calls, Pool pool)
    {
        std::vector<Value> names, alike;
        for (const Call& call : calls)
            for (const auto& [name, from] : NamesOf(call)) {
                names.push_back(name);
                if (Takes(pool, from)) alike.push_back(name);
            }
        if (!alike.empty() && Below(4)) return alike[Below(alike.size())];
        return names.empty() ? FreshPick(pool) : names[Below(names.size())];
    }

    Value NewArgument(Pool pool, const Value* old, const std::vector<Call>& calls)
    {
        switch (Below(12)) {
        case 10:
        case 11: return SharedName(calls, pool);
        case 0: return Named(kNamedValues[Below(std::size(kNamedValues))]);
        case 1: {
            Value v;
            v.kind = Value::Result;
            v.index = int(Below(4));
            return v;
        }
        case 2: return Below(2) ? Value() : Num(kNumbers[Below(std::size(kNumbers))]);
        case 3:
        case 4:
            // The next name, or the same name in the next form.
            if (old && old->kind == Value::Named && old->text == "$") {
                const double step = Below(2) ? 1 : double(std::max<size_t>(1, Names(pool).size()));
                Value v = *old;
                v.number = Below(2) || v.number < step ? v.number + step : v.number - step;
                return v;
            }
            [[fallthrough]];
        default: return FreshPick(pool);
        }
    }

    // Resource pools, whose names are all files of the game too.
    static bool IsResource(Pool pool)
    {
        switch (pool) {
        case Pool::Scene:
        case Pool::Chore:
        case Pool::Animation:
        case Pool::Sound:
        case Pool::Dialog:
        case Pool::Language:
        case Pool::Property:
        case Pool::File: return true;
        default: return false;
        }
    }
    // Whether a parameter of one pool takes what a parameter of another names: the same
    // pool, or a file and a resource.
    static bool Takes(Pool one, Pool other)
    {
        return one == other || (IsResource(one) && IsResource(other) && (one == Pool::File || other == Pool::File));
    }

    // The functions with a parameter that takes what a parameter of the input's calls
    // takes (names, not numbers or flags).
    const std::vector<size_t>& Related(const std::vector<Call>& calls)
    {
        std::set<Pool> used;
        for (const Call& call : calls)
            for (const Pool pool : ParametersOf(call.name))
                if (IsResource(pool) || pool == Pool::Agent || pool == Pool::Key || pool == Pool::Function)
                    used.insert(pool);
        mRelated.clear();
        for (size_t i = 0; i < gFunctions.size(); ++i)
            for (const Pool pool : gFunctions[i].parameters)
                if (std::any_of(used.begin(), used.end(), [pool](Pool u) { return Takes(pool, u); })) {
                    mRelated.push_back(i);
                    break;
                }
        return mRelated;
    }

    // Whether a function's name says it ends what it is given, or makes something
    // under a name it is given.
    static bool NameHas(const std::string& name, std::initializer_list<const char*> words)
    {
        return std::any_of(words.begin(), words.end(),
                           [&](const char* w) { return name.find(w) != std::string::npos; });
    }
    static bool Ends(const std::string& name)
    {
        return NameHas(name, {"Destroy", "Delete", "Kill", "Unload", "Remove", "Stop", "Close", "Detach", "End"});
    }
    static bool Makes(const std::string& name)
    {
        return NameHas(name, {"Create", "Add", "Duplicate", "Open", "Load", "SetName", "Attach", "Insert"});
    }

    // A call on what the call before it names, right after it: the agent a call made
    // or bound a name into (from a set file, a handle key set) walked, played, made
    // again; a name a call ended given to one that makes anew. A fault of two
    // subsystems needs the same object in two calls, in that order. Half the time,
    // after a call that ends what it names, the call makes something under the name.
    bool FollowUp(std::vector<Call>& calls, size_t at)
    {
        if (calls.empty() || int(calls.size()) >= kMaxCalls) return false;
        const Call& before = calls[at];
        const auto isName = [](Pool pool) {
            return pool != Pool::Any && pool != Pool::Value && pool != Pool::Number && pool != Pool::Key;
        };
        std::vector<std::pair<Value, Pool>> names;
        for (const auto& named : NamesOf(before))
            if (isName(named.second)) names.push_back(named);
        if (names.empty()) return false;
        // Now and then a name tied to one of them by an earlier call (the agent an
        // earlier call made from the set this call changed) or by the game (the
        // figure of a shadow, the agent made from a set).
        if (!Below(3)) {
            std::vector<std::pair<Value, Pool>> tied;
            for (const auto& named : names)
                for (const Tie& tie : TiesOf(named.first.text)) tied.emplace_back(Text(tie.name), tie.pool);
            for (size_t c = 0; c < at; ++c) {
                const auto other = NamesOf(calls[c]);
                const bool shares = std::any_of(other.begin(), other.end(), [&](const auto& o) {
                    return std::any_of(names.begin(), names.end(),
                                       [&](const auto& n) { return n.first.text == o.first.text; });
                });
                if (shares)
                    for (const auto& named : other)
                        if (isName(named.second)) tied.push_back(named);
            }
            if (!tied.empty()) names = std::move(tied);
        }
        const auto [name, pool] = names[Below(names.size())];
        const bool remade = Ends(before.name) && Below(2);
        std::vector<std::pair<size_t, size_t>> takers;  // function, parameter
        for (size_t f = 0; f < gFunctions.size(); ++f) {
            if (remade && !Makes(gFunctions[f].name)) continue;
            const std::vector<Pool>& parameters = gFunctions[f].parameters;
            for (size_t i = 0; i < parameters.size(); ++i)
                if (Takes(parameters[i], pool)) {
                    takers.emplace_back(f, i);
                    break;
                }
        }
        Call call;
        // Now and then a step on it: a remake or rename of an agent, a save under the name.
        const StepShape* step = nullptr;
        if (!Below(6))
            for (const StepShape& shape : kSteps)
                if (!shape.parameters.empty() && Takes(shape.parameters[0], pool) && (!step || Below(2))) step = &shape;
        if (step || takers.empty()) {
            if (!step) return false;
            call.name = step->name;
            for (const Pool p : step->parameters)
                call.arguments.push_back(call.arguments.empty() ? name : p == Pool::Number ? Num(double(Below(3))) : FreshPick(p));
        } else {
            const auto [f, taking] = takers[Below(takers.size())];
            call.name = gFunctions[f].name;
            for (size_t i = 0; i < gFunctions[f].parameters.size(); ++i)
                call.arguments.push_back(i == taking ? name : FreshPick(gFunctions[f].parameters[i]));
        }
        call.picks.assign(call.arguments.size(), std::string());
        calls.insert(calls.begin() + std::ptrdiff_t(at + 1), std::move(call));
        return true;
    }

    // A pick of the pool as the game has it: a name in its own form, a number at its
    // edges, not a value of the wrong type. In a call that sets a key, its value is
    // mostly a name of a resource, of any class (what a handle key is given).
    Value PlainPick(Pool pool, bool keyed)
    {
        Value v = Named("$");
        size_t n = 0;
        switch (pool) {
        case Pool::Number: n = Below(std::size(kNumbers)); break;
        case Pool::Bool: n = Below(2); break;
        case Pool::Vector: n = Below(7); break;
        case Pool::Result: n = Below(4); break;
        case Pool::Value: n = keyed && Below(4) ? 4 * Below(Names(pool).size()) : Below(4 * Names(pool).size()); break;
        case Pool::Any: n = Below(5 * 8); break;
        default: n = Below(std::max<size_t>(1, Names(pool).size()));
        }
        v.number = double(n);
        return v;
    }

    // Whether a function starts what goes on over frames on what it is given (a walk,
    // a play: it returns the controller or thread, or waits for its end).
    static bool Starts(const Function& f)
    {
        const std::string returns = Lower(f.returns);
        return returns == "controller" || returns == "playbackcontroller" || returns == "pbc" ||
               returns == "thread" || f.name.find("AndWait") != std::string::npos;
    }
    // Whether a call changes what it names: sets it, makes it, ends it, attaches it.
    static bool Changes(const std::string& name)
    {
        return Ends(name) || Makes(name) || NameHas(name, {"Set", "Import", "Hide", "Enable", "Remake", "Rename"});
    }
    // Whether a function returns an object (what it made or found), not a plain value.
    static bool ReturnsObject(const Function& f)
    {
        static const std::set<std::string> kPlain = {"", "nil", "bool", "string", "float", "int", "num", "number"};
        return !kPlain.count(Lower(f.returns));
    }
    enum Kind { kMakes, kStarts, kSetsKey, kChanges, kEnds, kAny };
    // A call of a function of that kind with `name` given to a parameter that takes
    // what `pool` names, the other arguments picked as the game has them (a key set
    // is `key` where given); false where no function of the kind takes it.
    bool CallOfKind(std::vector<Call>& out, const Value& name, Pool pool, Kind kind, const HeldKey* key = nullptr)
    {
        std::vector<std::pair<size_t, size_t>> takers;  // function, parameter
        for (size_t f = 0; f < gFunctions.size(); ++f) {
            const Function& function = gFunctions[f];
            const std::vector<Pool>& parameters = function.parameters;
            const bool keyed = std::find(parameters.begin(), parameters.end(), Pool::Key) != parameters.end();
            // What makes one under the name returns it (not a controller of a play on it).
            const bool fits = kind == kMakes     ? Makes(function.name) && ReturnsObject(function) && !Starts(function)
                              : kind == kStarts  ? Starts(function)
                              : kind == kSetsKey ? keyed && NameHas(function.name, {"Set"})
                              : kind == kChanges ? Changes(function.name)
                              : kind == kEnds    ? Ends(function.name)
                                                 : true;
            if (!fits) continue;
            for (size_t i = 0; i < parameters.size(); ++i)
                if (Takes(parameters[i], pool)) {
                    takers.emplace_back(f, i);
                    break;
                }
        }
        if (takers.empty()) return false;
        const auto [f, taking] = takers[Below(takers.size())];
        const std::vector<Pool>& parameters = gFunctions[f].parameters;
        const bool keyed = std::find(parameters.begin(), parameters.end(), Pool::Key) != parameters.end();
        Call call;
        call.name = gFunctions[f].name;
        // A key it holds, given the value it holds or a name of any class.
        const std::vector<HeldKey>& held = name.kind == Value::Text ? KeysOf(name.text) : std::vector<HeldKey>();
        const bool given = key;
        if (!key && keyed && !held.empty() && Below(4)) key = &held[Below(held.size())];
        for (size_t i = 0; i < parameters.size(); ++i)
            call.arguments.push_back(i == taking                           ? name
                                     : key && parameters[i] == Pool::Key   ? Text(key->key)
                                     : key && parameters[i] == Pool::Value && Below(given ? 4 : 2) ? key->value
                                                                           : PlainPick(parameters[i], keyed));
        call.picks.assign(call.arguments.size(), std::string());
        out.push_back(std::move(call));
        return true;
    }

    // The names a call was given that name an object (not a number, a flag or a key).
    static std::vector<std::pair<Value, Pool>> ObjectsOf(const Call& call)
    {
        std::vector<std::pair<Value, Pool>> objects;
        for (const auto& named : NamesOf(call))
            if (named.second != Pool::Any && named.second != Pool::Value && named.second != Pool::Number &&
                named.second != Pool::Key)
                objects.push_back(named);
        return objects;
    }

    // A change of an object and its use, as one change, as system-call fuzzers insert
    // a call that makes or changes a resource with the calls that consume it: a fault
    // between two subsystems needs both in one input, and a change alone that shows
    // nothing new is seldom kept. The change is a call of the input that changes
    // what it names (sets, makes, ends, attaches, a remake or rename; one that makes
    // or ends counts twice), else a new one on a name the input holds (a set of a key,
    // any change, or an end, half of them of an agent that hangs with another); after it,
    // where it ended its object, mostly a call that makes one under the name and
    // returns it; then one or two calls on the object or on a name tied to it in the
    // game (the figure of a shadow, the agent made from a set), mostly the latter where
    // the name was made anew, and then one that hangs with it rather than its set:
    // mostly a set of the key that ties them where there is one, else one that
    // starts a walk or a play on it, sets one of its keys, or any (the frames the
    // input plays after, and those at its end, show what they did: a frame more an
    // insertion made every input a little slower). Or, before a call that starts a
    // walk or a play, a change of what it is given.
    bool Chain(std::vector<Call>& calls)
    {
        if (int(calls.size()) + 5 > kMaxCalls) return false;
        // Now and then the other way round: before a call of the input that starts a
        // walk or a play, a change of what it is given (one of its keys set).
        std::vector<size_t> starts;
        for (size_t i = 0; i < calls.size(); ++i)
            if (!StepNamed(calls[i].name) && Starts(FunctionNamed(calls[i].name)) && !ObjectsOf(calls[i]).empty())
                starts.push_back(i);
        if (!starts.empty() && !Below(3)) {
            const size_t before = starts[Below(starts.size())];
            const std::vector<std::pair<Value, Pool>> objects = ObjectsOf(calls[before]);
            const auto [name, pool] = objects[Below(objects.size())];
            std::vector<Call> change;
            if (!CallOfKind(change, name, pool, Below(4) ? kSetsKey : kChanges)) return false;
            calls.insert(calls.begin() + std::ptrdiff_t(before), std::move(change.front()));
            return true;
        }
        std::vector<size_t> changes;
        // A call that ends or makes what it names counts twice: where lifetimes meet.
        for (size_t i = 0; i < calls.size(); ++i)
            if (Changes(calls[i].name) && !ObjectsOf(calls[i]).empty())
                changes.insert(changes.end(), Ends(calls[i].name) || Makes(calls[i].name) ? 2 : 1, i);
        size_t at = 0;
        if (!changes.empty() && Below(4)) {
            at = changes[Below(changes.size())];
        } else {
            const Pool pool = Below(3) ? Pool::Agent : Pool::Property;
            const Kind kinds[] = {kSetsKey, kChanges, kEnds};
            const Kind kind = kinds[Below(std::size(kinds))];
            Value name = Below(2) ? SharedName(calls, pool) : PlainPick(pool, false);
            // Half the ends of what hangs with another of its kind (a shadow, its
            // figure): where one's end and the other's use meet.
            if (kind == kEnds && Below(2)) {
                std::vector<std::string> hanging;
                for (const std::string& n : Names(pool))
                    for (const Tie& tie : TiesOf(n))
                        if (tie.pool == pool) {
                            hanging.push_back(n);
                            break;
                        }
                if (!hanging.empty()) name = Text(hanging[Below(hanging.size())]);
            }
            std::vector<Call> change;
            if (!CallOfKind(change, name, pool, kind)) return false;
            at = Below(calls.size() + 1);
            calls.insert(calls.begin() + std::ptrdiff_t(at), std::move(change.front()));
        }
        const std::vector<std::pair<Value, Pool>> objects = ObjectsOf(calls[at]);
        if (objects.empty()) return true;
        const auto [name, pool] = objects[Below(objects.size())];
        std::vector<Call> chain;
        bool anew = Makes(calls[at].name);
        if (Ends(calls[at].name) && Below(4)) anew = CallOfKind(chain, name, pool, kMakes) || anew;
        for (size_t uses = 1 + Below(2); uses > 0; --uses) {
            Value target = name;
            Pool targetPool = pool;
            // A name made anew: what the game ties to it may still hold its old object,
            // the more so what hangs with it (an agent's parent or child, not its set).
            std::vector<Tie> ties = TiesOf(name.text);
            const Pool own = pool;
            if (anew && std::any_of(ties.begin(), ties.end(), [own](const Tie& t) { return t.pool == own; }))
                std::erase_if(ties, [own](const Tie& t) { return t.pool != own; });
            const Tie* tie = !ties.empty() && Below(4) < (anew ? 3u : 2u) ? &ties[Below(ties.size())] : nullptr;
            if (tie) {
                target = Text(tie->name);
                targetPool = tie->pool;
            }
            // Mostly the key that ties them, where one does: the figure's shadow
            // properties set again once its shadow was ended.
            const HeldKey tying{tie ? tie->key : std::string(), tie ? tie->value : Value()};
            if (!tying.key.empty() && Below(4) && CallOfKind(chain, target, targetPool, kSetsKey, &tying)) continue;
            const Kind kinds[] = {kStarts, kSetsKey, kAny};
            const Kind kind = kinds[Below(std::size(kinds))];
            if (!CallOfKind(chain, target, targetPool, kind)) CallOfKind(chain, target, targetPool, kAny);
        }
        calls.insert(calls.begin() + std::ptrdiff_t(at + 1), chain.begin(), chain.end());
        if (int(calls.size()) > kMaxCalls) calls.resize(size_t(kMaxCalls));
        return true;
    }

    static bool IsBlockLine(const Call& call) { return call.name == kFunctionLine || call.name == kEndLine; }

    // A call for a function's body: mostly (as ends are favoured elsewhere) one that
    // frees or replaces what the engine's work may hold (a purge, an unload, a language
    // switch, a scene opened or added, an agent destroyed, a new game or load); an end
    // is half the time given a name of what the game holds: one an earlier call of the
    // body (`body`) names, else one the work that runs the function takes (`work`: what
    // it plays or loads, what that ties to) or one the game had loaded at its start.
    // Else any call, never a step.
    Call BodyCall(const std::vector<Call>& body, const std::vector<Call>& work)
    {
        static const char* const kFreeing[] = {"ResourcePurge", "ResourcePurgeAll", "Unload", "UnloadAll",
                                               "LanguageSetDatabase", "SceneOpen", "SceneAdd", "SceneRemove",
                                               "AgentDestroy", "ResourceDelete", "NewGame", "LoadGame",
                                               "AgentSetProperty", "ChorePlay", "MoviePlayAndChorePlay"};
        const char* name = kFreeing[Below(std::size(kFreeing))];
        if (Below(4) && IsRegistered(name)) {
            std::vector<std::pair<Value, Pool>> own, held;
            for (const Call& call : body)
                for (const auto& named : NamesOf(call)) own.push_back(named);
            for (const Call& call : work)
                for (const auto& [n, pool] : NamesOf(call)) {
                    held.emplace_back(n, pool);
                    for (const Tie& tie : TiesOf(n.text)) held.emplace_back(Text(tie.name), tie.pool);
                }
            for (const std::string& loaded : LoadedAtStart()) held.emplace_back(Text(loaded), Pool::File);
            // A switch or an open is given a name of its own pool: what it replaces is what
            // the game holds already.
            const bool ending = Releases(name);
            Call call;
            call.name = name;
            for (const Pool pool : FunctionNamed(name).parameters) {
                const auto taken = [pool](const std::vector<std::pair<Value, Pool>>& names) {
                    std::vector<Value> out;
                    for (const auto& [n, from] : names)
                        if (Takes(pool, from)) out.push_back(n);
                    return out;
                };
                std::vector<Value> names = taken(own);
                if (names.empty() || Below(2)) names = taken(held);
                call.arguments.push_back(ending && !names.empty() && Below(2) ? names[Below(names.size())]
                                         : Below(4)                 ? PlainPick(pool, false)
                                                                    : FreshPick(pool));
            }
            call.picks.assign(call.arguments.size(), std::string());
            return call;
        }
        for (;;) {
            Call call = NewCall(body);
            if (!StepNamed(call.name)) return call;
        }
    }

    // Whether a function ends or lets go of what it names (an unload, a purge, a destroy).
    static bool Releases(const std::string& name) { return Ends(name) || NameHas(name, {"Purge"}); }

    // `count` calls for a function's body (see BodyCall). Half the time a call that
    // brings something in (a switch, an open, a load) is followed by a release of what
    // it named: the callback lets go of what it made current while the work still
    // reads it.
    std::vector<Call> BodyCalls(size_t count, const std::vector<Call>& work)
    {
        std::vector<Call> body;
        while (body.size() < count) {
            body.push_back(BodyCall(body, work));
            const std::vector<std::pair<Value, Pool>> names = NamesOf(body.back());
            if (Releases(body.back().name) || names.empty() || Below(2)) continue;
            const auto [name, pool] = names[Below(names.size())];
            std::vector<std::pair<size_t, size_t>> takers;  // function, parameter
            for (size_t f = 0; f < gFunctions.size(); ++f) {
                if (!NameHas(gFunctions[f].name, {"Purge", "Unload"})) continue;
                const std::vector<Pool>& parameters = gFunctions[f].parameters;
                for (size_t i = 0; i < parameters.size(); ++i)
                    if (Takes(parameters[i], pool)) {
                        takers.emplace_back(f, i);
                        break;
                    }
            }
            if (takers.empty()) continue;
            const auto [f, taking] = takers[Below(takers.size())];
            Call release;
            release.name = gFunctions[f].name;
            for (size_t i = 0; i < gFunctions[f].parameters.size(); ++i)
                release.arguments.push_back(i == taking ? name : PlainPick(gFunctions[f].parameters[i], false));
            release.picks.assign(release.arguments.size(), std::string());
            body.push_back(std::move(release));
        }
        return body;
    }

    // The lines of the input's function `name`: its "function" line, or calls.size().
    static size_t FunctionAt(const std::vector<Call>& calls, const std::string& name)
    {
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].name == kFunctionLine && !calls[i].arguments.empty() && calls[i].arguments[0].text == name)
                return i;
        return calls.size();
    }

    // A function of the input's (a new one, or one it defines) handed to a function that
    // takes a callback or a loading call, and a call that makes the engine run it inside
    // its work: a set of the key a key callback watches, else a play, a dialog, a load
    // or frames. The body is drawn for that work (see BodyCalls); a function the input
    // defines is given one more such call half the time, anywhere in its body, so that
    // bodies grow toward what ends the work's objects.
    static Call Line(const char* name, std::vector<Value> arguments)
    {
        Call call;
        call.name = name;
        call.arguments = std::move(arguments);
        call.picks.assign(call.arguments.size(), std::string());
        return call;
    }

    // The names Cb1 to Cb3 that no function of the input's holds yet.
    static std::vector<std::string> FreeFunctionNames(const std::vector<Call>& calls)
    {
        std::vector<std::string> free;
        for (const char* name : {"Cb1", "Cb2", "Cb3"})
            if (FunctionAt(calls, name) == calls.size()) free.push_back(name);
        return free;
    }

    // A block of lines put between the input's functions (not inside one); false where
    // the input has no room for it.
    bool InsertBlock(std::vector<Call>& calls, std::vector<Call> functions, const std::vector<Call>& block)
    {
        if (calls.size() + functions.size() + block.size() > size_t(kMaxCalls)) return false;
        std::vector<size_t> places;
        bool inside = false;
        for (size_t i = 0; i <= calls.size(); ++i) {
            if (!inside) places.push_back(i);
            if (i < calls.size()) inside = calls[i].name == kFunctionLine || (inside && calls[i].name != kEndLine);
        }
        const size_t at = places[Below(places.size())];
        functions.insert(functions.end(), block.begin(), block.end());
        calls.insert(calls.begin() + std::ptrdiff_t(at), functions.begin(), functions.end());
        return true;
    }

    static void Define(std::vector<Call>& lines, const std::string& name, const std::vector<Call>& body)
    {
        lines.push_back(Line(kFunctionLine, {Text(name)}));
        lines.insert(lines.end(), body.begin(), body.end());
        lines.push_back(Line(kEndLine, {}));
    }

    // Key callbacks on sets that have a parent and siblings: runtime sets "kc1.prop" …
    // made children of a parent (a runtime set "kp.prop" with a key "K", itself under
    // "kq.prop" half the time, or the hero's "box.prop" and its "Glow"), a function of
    // the input's watching the key on one or two children, then the parent's key set
    // (or, for "Glow", the chore that animates it): the change is handed down to every
    // child while the function takes a child off the parent, makes the parent's key
    // again, removes it, unloads or purges a set of the family, or makes any call on
    // its names.
    bool InsertFamily(std::vector<Call>& calls)
    {
        const std::vector<std::string> free = FreeFunctionNames(calls);
        if (free.empty()) return false;
        const std::string name = free[Below(free.size())];
        const bool hero = Below(3) == 0;
        const Value parent = Text(hero ? "box.prop" : "kp.prop"), key = Text(hero ? "Glow" : "K");
        std::vector<Call> block;
        if (!hero) {
            block.push_back(Line("SaveLoadGetRuntimeProperties", {parent}));
            block.push_back(Line("PropertyCreate", {parent, key, Text("float")}));
            if (Below(2)) {
                block.push_back(Line("SaveLoadGetRuntimeProperties", {Text("kq.prop")}));
                block.push_back(Line("PropertyAddGlobal", {parent, Text("kq.prop")}));
            }
        }
        const size_t children = 2 + Below(2);
        std::vector<Value> kids;
        for (size_t c = 1; c <= children; ++c) {
            kids.push_back(Text("kc" + std::to_string(c) + ".prop"));
            block.push_back(Line("SaveLoadGetRuntimeProperties", {kids.back()}));
            block.push_back(Line("PropertyAddGlobal", {kids.back(), parent}));
        }
        block.push_back(Line("PropertyAddKeyCallback", {kids[0], key, Named(name.c_str())}));
        if (Below(2)) block.push_back(Line("PropertyAddKeyCallback", {kids[1 + Below(children - 1)], key, Named(name.c_str())}));
        block.push_back(hero && Below(2) ? Line("ChorePlay", {Text("wave")})
                                         : Line("PropertySet", {parent, key, PlainPick(Pool::Value, true)}));
        // The body: changes of the family, the child first, else any call on its names.
        std::vector<Call> body;
        for (size_t count = 1 + Below(3); body.size() < count;) {
            const Value child = Below(2) ? kids[0] : kids[Below(kids.size())];
            switch (Below(10)) {
            case 0:
            case 1: body.push_back(Line("PropertyRemoveGlobal", {child, parent})); break;
            case 2: body.push_back(Line("PropertyCreate", {parent, key, FreshPick(Pool::Type)})); break;
            case 3: body.push_back(Line("PropertyRemove", {parent, key})); break;
            case 4: body.push_back(Line("PropertyAddGlobal", {child, Below(2) ? Text("kq.prop") : PlainPick(Pool::Property, false)})); break;
            case 5: body.push_back(Line(Below(2) ? "Unload" : "ResourcePurge", {Below(2) ? child : parent})); break;
            case 6: body.push_back(Line("PropertySet", {Below(2) ? child : parent, key, PlainPick(Pool::Value, true)})); break;
            case 7: body.push_back(Line("SaveLoadClearRuntimeProperties", {})); break;
            default: body.push_back(BodyCall(body, block));
            }
        }
        std::vector<Call> function;
        Define(function, name, body);
        return InsertBlock(calls, function, block);
    }

    // A thread of the input's waiting on a play or a movie, woken inside a load: the
    // loading call (another function of the input's) starts a movie that replaces the
    // waited one, or plays or kills, while a chore's resource is set (its load) or a
    // chore plays; the waiter's calls after its wait (mostly releases) then run inside
    // that load.
    bool InsertWokenWaiter(std::vector<Call>& calls)
    {
        const std::vector<std::string> free = FreeFunctionNames(calls);
        if (free.size() < 2) return false;
        const size_t first = Below(free.size());
        const std::string waiter = free[first], loading = free[(first + 1 + Below(free.size() - 1)) % free.size()];
        std::vector<Call> waiterBody;
        switch (Below(3)) {
        case 0: waiterBody.push_back(Line("ChorePlayAndWait", {Text("talk")})); break;
        case 1: waiterBody.push_back(Line("MoviePlayAndWait", {Text("nomovie1")})); break;
        default: waiterBody.push_back(Line("MoviePlayAndChorePlay", {Text("nomovie1"), Text(Below(2) ? "talk" : "wave")}));
        }
        std::vector<Call> block;
        block.push_back(Line("DoString", {Text("ThreadStart(" + waiter + ")")}));
        block.push_back(Line("ResourceSetLoadingCall", {Named(loading.c_str())}));
        if (Below(2)) {
            block.push_back(Line("ResourcePurge", {Text("glow.anm")}));
            for (size_t id = 0, ids = 1 + Below(3); id < ids; ++id)
                block.push_back(Line("ChoreSetResourceName", {Text("wave"), Num(double(id)), Text("glow.anm")}));
        } else {
            block.push_back(Line("ChorePlay", {Text(Below(2) ? "talk" : "wave")}));
        }
        block.push_back(Line("ResourceSetLoadingCall", {Text("")}));
        block.push_back(Line("Frames", {Num(double(1 + Below(3)))}));
        for (size_t count = 1 + Below(2); waiterBody.size() <= count;) waiterBody.push_back(BodyCall(waiterBody, block));
        std::vector<Call> loadingBody;
        switch (Below(4)) {
        case 0: loadingBody.push_back(Line("ChorePlay", {Text("talk")})); break;
        case 1: loadingBody.push_back(Line("ControllerKill", {PlainPick(Pool::Result, false)})); break;
        default: loadingBody.push_back(Line("MoviePlay", {Text("nomovie2")}));
        }
        std::vector<Call> functions;
        Define(functions, waiter, waiterBody);
        Define(functions, loading, loadingBody);
        return InsertBlock(calls, functions, block);
    }

    bool InsertCallback(std::vector<Call>& calls)
    {
        // A third of the time one of the shapes whose work walks what the function changes.
        if (Below(3) == 0) return Below(2) ? InsertFamily(calls) : InsertWokenWaiter(calls);
        std::vector<std::string> defined;
        for (const Call& call : calls)
            if (call.name == kFunctionLine && !call.arguments.empty() && call.arguments[0].kind == Value::Text)
                defined.push_back(call.arguments[0].text);
        std::vector<size_t> setters, loading;
        for (size_t f = 0; f < gFunctions.size(); ++f)
            for (const Pool pool : gFunctions[f].parameters)
                if (pool == Pool::Function || pool == Pool::Code) {
                    setters.push_back(f);
                    if (pool == Pool::Code && NameHas(gFunctions[f].name, {"Set"})) loading.push_back(f);
                    break;
                }
        if (setters.empty()) return false;
        // Half the time the loading call: it runs inside every load any call makes, the
        // widest of the places the engine runs a game's function inside its own work.
        const Function& setter = gFunctions[!loading.empty() && Below(2) ? loading[Below(loading.size())]
                                                                         : setters[Below(setters.size())]];
        const std::string name = !defined.empty() && Below(3) ? defined[Below(defined.size())]
                                                              : "Cb" + std::to_string(1 + Below(3));
        Call set;
        set.name = setter.name;
        for (const Pool pool : setter.parameters)
            set.arguments.push_back(pool == Pool::Function || pool == Pool::Code ? Named(name.c_str()) : PlainPick(pool, false));
        set.picks.assign(set.arguments.size(), std::string());
        Call run;
        if (setter.name == "PropertyAddKeyCallback" && set.arguments.size() >= 2 && IsRegistered("PropertySet")) {
            run.name = "PropertySet";
            run.arguments = {set.arguments[0], set.arguments[1], PlainPick(Pool::Value, true)};
        } else {
            // Mostly a play of the chore that speaks a line: it loads the chore, the
            // line and its voice, and makes a subtitle.
            switch (Below(6)) {
            case 0:
            case 1:
            case 2: run.name = "ChorePlay", run.arguments = {Text("talk")}; break;
            case 3: run.name = "DialogRun", run.arguments = {Text("talk.dlg"), Text("greeting")}; break;
            case 4: run.name = "Load", run.arguments = {PlainPick(Pool::File, false)}; break;
            default: run.name = "Frames", run.arguments = {Num(double(1 + Below(5)))};
            }
        }
        run.picks.assign(run.arguments.size(), std::string());
        const std::vector<Call> work = {run, set};
        std::vector<Call> block;
        bool grown = false;
        const size_t at = FunctionAt(calls, name);
        if (at == calls.size()) {
            Call line;
            line.name = kFunctionLine;
            line.arguments.push_back(Text(name));
            line.picks.emplace_back();
            block.push_back(line);
            for (Call& call : BodyCalls(2 + Below(3), work)) block.push_back(std::move(call));
            line.name = kEndLine;
            line.arguments.clear();
            line.picks.clear();
            block.push_back(line);
        } else if (Below(2) && int(calls.size()) < kMaxCalls) {
            size_t end = at + 1;
            while (end < calls.size() && calls[end].name != kEndLine) ++end;
            const size_t place = at + 1 + Below(end - at);
            const std::vector<Call> before(calls.begin() + std::ptrdiff_t(at + 1), calls.begin() + std::ptrdiff_t(place));
            calls.insert(calls.begin() + std::ptrdiff_t(place), BodyCall(before, work));
            grown = true;
        }
        block.push_back(set);
        block.push_back(run);
        if (calls.size() + block.size() > size_t(kMaxCalls)) return grown;
        // Between the input's functions, not inside one.
        std::vector<size_t> places;
        bool inside = false;
        for (size_t i = 0; i <= calls.size(); ++i) {
            if (!inside) places.push_back(i);
            if (i < calls.size()) inside = calls[i].name == kFunctionLine || (inside && calls[i].name != kEndLine);
        }
        calls.insert(calls.begin() + std::ptrdiff_t(places[Below(places.size())]), block.begin(), block.end());
        return true;
    }

    Call NewCall(const std::vector<Call>& calls)
    {
        Call call;
        if (Below(4) == 0) {
            const StepShape& step = kSteps[Below(std::size(kSteps))];
            call.name = step.name;
            if (call.name == "Frames") call.arguments.push_back(Num(double(1 + Below(10))));
            for (const Pool pool : step.parameters)
                call.arguments.push_back(pool == Pool::Number ? Num(double(Below(3))) : FreshPick(pool));
        } else {
            // Half the time a function that takes what the input's calls take: a call
            // on the objects the sequence already holds.
            const std::vector<size_t>& related = Below(2) ? Related(calls) : std::vector<size_t>();
            const Function& f = gFunctions[related.empty() ? Below(gFunctions.size()) : related[Below(related.size())]];
            call.name = f.name;
            for (const Pool pool : f.parameters)
                call.arguments.push_back(Below(4) ? FreshPick(pool) : SharedName(calls, pool));
        }
        call.picks.assign(call.arguments.size(), std::string());
        return call;
    }

    // One change to the calls; false where it found nothing to change.
    bool Change(std::vector<Call>& calls)
    {
        const size_t at = Below(calls.size());
        // The lines around a function's body change only as lines (moved, dropped, doubled).
        const bool block = !calls.empty() && IsBlockLine(calls[at]);
        switch (Below(19)) {
        case 17:
        case 18: return InsertCallback(calls);
        case 14:
        case 15:
        case 16: return Chain(calls);
        case 12:
        case 13: return !block && FollowUp(calls, at);
        case 0:
        case 1:
        case 2: {  // another function, its arguments kept where it has them
            if (calls.empty() || block) return false;
            Call& call = calls[at];
            const Call fresh = NewCall(calls);
            call.name = fresh.name;
            const size_t count = ParametersOf(call.name).size();
            if (call.arguments.size() > count && Below(8)) {
                call.arguments.resize(count);
                call.picks.resize(count);
            }
            for (size_t i = call.arguments.size(); i < count; ++i) {
                call.arguments.push_back(fresh.arguments.size() > i ? fresh.arguments[i] : FreshPick(Pool::Any));
                call.picks.emplace_back();
            }
            return true;
        }
        case 3:
        case 4:
        case 5:
        case 6: {  // one argument changed, or one more given
            if (calls.empty() || block) return false;
            Call& call = calls[at];
            const std::vector<Pool>& pools = ParametersOf(call.name);
            const size_t i = Below(std::max(pools.size(), call.arguments.size()) + (Below(8) ? 0 : 1));
            const Pool pool = i < pools.size() ? pools[i] : Pool::Any;
            if (i >= call.arguments.size()) {
                call.arguments.resize(i + 1);
                call.picks.resize(i + 1);
            }
            call.arguments[i] = NewArgument(pool, &call.arguments[i], calls);
            call.picks[i].clear();
            return true;
        }
        case 7:
        case 8:  // a call or a step inserted
            if (int(calls.size()) >= kMaxCalls) return false;
            calls.insert(calls.begin() + std::ptrdiff_t(Below(calls.size() + 1)), NewCall(calls));
            return true;
        case 9:  // a line doubled
            if (calls.empty() || int(calls.size()) >= kMaxCalls) return false;
            calls.insert(calls.begin() + std::ptrdiff_t(Below(calls.size() + 1)), calls[at]);
            return true;
        case 10:  // a line dropped
            if (calls.size() < 2) return false;
            calls.erase(calls.begin() + std::ptrdiff_t(at));
            return true;
        default: {  // a line moved
            if (calls.size() < 2) return false;
            Call moved = calls[at];
            calls.erase(calls.begin() + std::ptrdiff_t(at));
            calls.insert(calls.begin() + std::ptrdiff_t(Below(calls.size() + 1)), std::move(moved));
            return true;
        }
        }
    }

private:
    std::minstd_rand mRandom;
    std::vector<size_t> mRelated;
};

size_t Written(const std::string& text, uint8_t* data, size_t maxSize)
{
    if (text.empty() || text.size() > maxSize || text.size() > kMaxInput) return 0;
    std::memcpy(data, text.data(), text.size());
    return text.size();
}

}  // namespace script_calls

// libFuzzer's own changes, where its driver runs (not in ShowMutations, which runs
// before it starts, nor in the replay binary).
static bool gByteChanges = true;

using namespace script_calls;

// Two-token changes on the calls (see Mutator), and now and then libFuzzer's own.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed)
{
    Mutator mutator(seed);
    if (LLVMFuzzerMutate && gByteChanges && mutator.Below(4) == 0) return LLVMFuzzerMutate(data, size, maxSize);
    std::vector<Call> calls = Calls(data, size);
    bool changed = false;
    for (size_t i = 0, n = 1 + mutator.Below(2); i < n; ++i) changed = mutator.Change(calls) || changed;
    if (const size_t written = changed ? Written(InputText(calls), data, maxSize) : 0) return written;
    return LLVMFuzzerMutate && gByteChanges ? LLVMFuzzerMutate(data, size, maxSize) : size;
}

// The first lines of one input followed by the last of another.
extern "C" size_t LLVMFuzzerCustomCrossOver(const uint8_t* data1, size_t size1, const uint8_t* data2, size_t size2,
                                            uint8_t* out, size_t maxOutSize, unsigned seed)
{
    Mutator mutator(seed);
    const std::vector<Call> first = Calls(data1, size1), second = Calls(data2, size2);
    std::vector<Call> calls(first.begin(), first.begin() + std::ptrdiff_t(mutator.Below(first.size() + 1)));
    calls.insert(calls.end(), second.begin() + std::ptrdiff_t(mutator.Below(second.size() + 1)), second.end());
    if (int(calls.size()) > kMaxCalls) calls.resize(size_t(kMaxCalls));
    return Written(InputText(calls), out, maxOutSize);
}

namespace script_calls {

void ShowMutations(const char* path)
{
    const std::string input = ReadFile(path);
    gByteChanges = false;
    std::vector<uint8_t> data(kMaxInput);
    for (unsigned seed = 1; seed <= 1000; ++seed) {
        const size_t size = std::min(input.size(), data.size());
        std::memcpy(data.data(), input.data(), size);
        const size_t made = LLVMFuzzerCustomMutator(data.data(), size, data.size(), seed);
        std::fprintf(gOut, "----\n%.*s", int(made), reinterpret_cast<const char*>(data.data()));
    }
}

}  // namespace script_calls
