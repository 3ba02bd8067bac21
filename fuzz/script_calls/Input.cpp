// The input's text: one call a line, as Lua writes it (see ScriptCalls.h), read
// into calls and written back as the parser reads it.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "ScriptCalls.h"

namespace script_calls {

namespace {

// Turns an input's bytes into a list of calls and turns such a list back into text. Parser walks
// the text with a single position: Calls takes one line at a time, Argument chooses a reader by
// the first byte, and malformed text yields nil, zero or a skipped line rather than an error.
// ValueText and InputText go the other way and write forms that Argument reads again. Both
// directions rely on a call's picks running parallel to its arguments, where a non-empty pick
// holds the text of a table.
class Parser {
public:
    explicit Parser(std::string_view text) : mText(text) {}

    std::vector<Call> Calls()
    {
        std::vector<Call> calls;
        while (mPos < mText.size() && int(calls.size()) < kMaxCalls) {
            Skip();
            if (mPos >= mText.size()) break;
            // The word "--" opens a comment, which is dropped here, so it is gone once the calls
            // are written back.
            if (mText.compare(mPos, 2, "--") == 0) {
                SkipLine();
                continue;
            }
            Call call;
            call.name = Word();
            if (call.name.empty()) {
                SkipLine();
                continue;
            }
            // A function's first and last lines: its name, and nothing.
            if (call.name == kFunctionLine || call.name == kEndLine) {
                // Only blanks and tabs are passed over, so the name must stand on the same line;
                // otherwise it is empty. The "()" after it goes with SkipLine.
                if (call.name == kFunctionLine) {
                    while (Peek() == ' ' || Peek() == '\t') ++mPos;
                    call.arguments.push_back(Text(Word()));
                    call.picks.emplace_back();
                }
                SkipLine();
                calls.push_back(std::move(call));
                continue;
            }
            Skip();
            if (Peek() == '(') {
                ++mPos;
                // At most 12 arguments are read, and SkipLine drops what remains of the line.
                // Commas are optional between arguments, while a surplus one counts as nil: (1,,2)
                // gives 1, nil, 2.
                for (int i = 0; i < 12; ++i) {
                    Skip();
                    if (Peek() == ')' || Peek() == '\n' || mPos >= mText.size()) break;
                    std::string table;
                    call.arguments.push_back(Argument(table));
                    // Pushed even when empty, because ValueText is later handed the pick at the
                    // argument's own index.
                    call.picks.push_back(table);
                    Skip();
                    if (Peek() == ',') ++mPos;
                }
            }
            SkipLine();
            calls.push_back(std::move(call));
        }
        return calls;
    }

private:
    // Gives a zero byte at the end, so callers can compare without a bounds check. A zero byte in
    // the text looks the same, which is why loops also test the position.
    char Peek() const { return mPos < mText.size() ? mText[mPos] : '\0'; }
    void Skip()
    {
        while (mPos < mText.size() && (mText[mPos] == ' ' || mText[mPos] == '\t' || mText[mPos] == '\r' ||
                                       mText[mPos] == '\n' || mText[mPos] == ';'))
            ++mPos;
    }
    void SkipLine()
    {
        while (mPos < mText.size() && mText[mPos] != '\n') ++mPos;
    }
    // May return an empty string, and may start with a digit; callers decide what that means. The
    // cast keeps bytes above 127 from reaching isalnum as negative numbers, which is undefined.
    std::string Word()
    {
        std::string word;
        while (mPos < mText.size() && (std::isalnum(static_cast<unsigned char>(mText[mPos])) || mText[mPos] == '_'))
            word += mText[mPos++];
        return word;
    }
    // Without digits the result is 0, so a bare "$" is pick 0. A long run wraps around as unsigned
    // arithmetic does, and both callers then reduce it to their range.
    uint64_t Digits()
    {
        uint64_t n = 0;
        while (mPos < mText.size() && std::isdigit(static_cast<unsigned char>(mText[mPos])))
            n = n * 10 + uint64_t(mText[mPos++] - '0');
        return n;
    }
    // Must be called at the opening quote, whose kind also has to close the text. A line end or
    // the end of the input closes it too, so a missing quote cannot swallow the following lines.
    std::string Quoted()
    {
        const char quote = mText[mPos++];
        std::string out;
        while (mPos < mText.size() && mText[mPos] != quote && mText[mPos] != '\n') {
            char c = mText[mPos++];
            if (c == '\\' && mPos < mText.size()) {
                c = mText[mPos++];
                switch (c) {
                case 'n': c = '\n'; break;
                case 't': c = '\t'; break;
                case 'r': c = '\r'; break;
                default:
                    if (std::isdigit(static_cast<unsigned char>(c))) {
                        int n = c - '0';
                        // The first digit is already in c, so up to two more make a decimal
                        // escape: \0651 is the byte 65 and then the character 1. Larger values
                        // keep their low eight bits, as 999 becomes 231.
                        for (int i = 0; i < 2 && std::isdigit(static_cast<unsigned char>(Peek())); ++i)
                            n = n * 10 + (mText[mPos++] - '0');
                        c = char(n & 0xff);
                    }
                }
            }
            out += c;
        }
        if (Peek() == quote) ++mPos;
        return out;
    }
    // A flat table of numbers and texts, with or without keys, as Lua text of our own.
    std::string Table()
    {
        std::string out = "{";
        ++mPos;
        // The bound also ends the loop where Number consumes nothing, as at a stray parenthesis.
        for (int i = 0; i < 8; ++i) {
            Skip();
            if (Peek() == '}' || mPos >= mText.size()) break;
            // A word is a key only if "=" follows and it does not start with a digit. Otherwise
            // the position returns here and the word is read again as a value, as with the 12 in
            // {12}.
            const size_t start = mPos;
            std::string key = Word();
            Skip();
            if (!key.empty() && Peek() == '=' && !std::isdigit(static_cast<unsigned char>(key[0]))) {
                ++mPos;
                Skip();
                out += key + " = ";
            } else {
                mPos = start;
            }
            if (Peek() == '"' || Peek() == '\'') {
                const std::string text = Quoted();
                out += "\"";
                for (const char c : text) {
                    char escaped[8];
                    // Every byte becomes a three-digit escape, so A is written \065. Quotes and
                    // line ends need no special case, and a digit that follows cannot join the
                    // escape.
                    std::snprintf(escaped, sizeof escaped, "\\%03d", static_cast<unsigned char>(c));
                    out += escaped;
                }
                out += "\"";
            } else {
                // Written with six decimals: 1 becomes 1.000000, and 1e-7 becomes 0.000000.
                out += std::to_string(Number());
            }
            out += ", ";
            Skip();
            if (Peek() == ',') ++mPos;
        }
        if (Peek() == '}') ++mPos;
        return out + "}";
    }
    double Number()
    {
        const size_t start = mPos;
        // Taking a leading sign first means that any sign met in the loop has a byte before it to
        // look at. There it belongs to the number only after an e: 1e-5 is one token, but 1-2
        // stops after the 1.
        if (Peek() == '-' || Peek() == '+') ++mPos;
        while (mPos < mText.size() && (std::isalnum(static_cast<unsigned char>(mText[mPos])) || mText[mPos] == '.' ||
                                       ((mText[mPos] == '-' || mText[mPos] == '+') &&
                                        (mText[mPos - 1] == 'e' || mText[mPos - 1] == 'E'))))
            ++mPos;
        // strtod needs a terminated string, which a view does not give.
        std::string token(mText.substr(start, mPos - start));
        if (token == "nan") return NAN;
        if (token == "inf" || token == "huge") return INFINITY;
        if (token == "-inf" || token == "-huge") return -INFINITY;
        return std::strtod(token.c_str(), nullptr);
    }
    Value Argument(std::string& table)
    {
        const char c = Peek();
        if (c == '"' || c == '\'') return Text(Quoted());
        if (c == '$') {
            ++mPos;
            Value v;
            v.kind = Value::Named;
            v.text = "$";
            v.number = double(Digits() % 1000000);  // whole in a double, as the pick reads it back
            return v;
        }
        if (c == '@') {
            ++mPos;
            Value v;
            v.kind = Value::Result;
            // Kept within 0 to 999, so @1002 refers to index 2.
            v.index = int(Digits() % 1000);
            return v;
        }
        if (c == '{') {
            // The table's text leaves through the reference and the value itself is nil; Calls
            // stores the text as the argument's pick.
            table = Table();
            return Value();
        }
        // Words starting with i, n or h go on to the branches below, since they may be nil, nan,
        // inf or huge.
        if (std::isalpha(static_cast<unsigned char>(c)) && c != 'i' && c != 'n' && c != 'h') {
            const std::string word = Word();
            Value v;
            if (word == "true" || word == "false") {
                v.kind = Value::Boolean;
                v.number = word == "true";
            } else {
                v = Named(word.c_str());
            }
            return v;
        }
        if (c == 'n' && mText.compare(mPos, 3, "nil") == 0) {
            mPos += 3;
            return Value();
        }
        if (std::isalpha(static_cast<unsigned char>(c))) {
            const size_t start = mPos;
            const double n = Number();
            // A word that strtod cannot read gives 0, so the position goes back and the word is
            // taken as a name.
            if (n == 0 && mText.compare(start, 3, "nan") != 0) {
                mPos = start;
                return Named(Word().c_str());
            }
            return Num(n);
        }
        if (c == '-' || c == '+' || c == '.' || std::isdigit(static_cast<unsigned char>(c))) return Num(Number());
        ++mPos;  // a byte that starts nothing
        return Value();
    }

    // A view, not a copy: the caller's bytes must outlive the parser.
    std::string_view mText;
    size_t mPos = 0;
};

}  // namespace

// The input's text of a value, as the parser reads it back.
std::string ValueText(const Value& v, const std::string& table)
{
    // Comes before the kind, because a table's value is nil and would be written as such.
    if (!table.empty()) return table;
    char text[32];
    switch (v.kind) {
    case Value::Nil: return "nil";
    case Value::Boolean: return v.number != 0 ? "true" : "false";
    case Value::Number:
        if (std::isnan(v.number)) return "nan";
        if (std::isinf(v.number)) return v.number > 0 ? "inf" : "-inf";
        // Seventeen significant digits bring back the same double when read: 0.1 is written
        // 0.10000000000000001.
        std::snprintf(text, sizeof text, "%.17g", v.number);
        return text;
    case Value::Text: {
        std::string out = "\"";
        for (const char c : v.text) {
            const unsigned char byte = static_cast<unsigned char>(c);
            // A raw line end or quote would close the text early in Quoted, and a raw backslash
            // would start an escape. Bytes from 0x80 up pass unchanged.
            if (byte < 0x20 || byte == 0x7f || c == '"' || c == '\\') {
                std::snprintf(text, sizeof text, "\\%03d", byte);
                out += text;
            } else {
                out += c;
            }
        }
        return out + "\"";
    }
    case Value::Named: return v.text == "$" ? "$" + std::to_string(uint64_t(v.number)) : v.text;
    case Value::Result: return "@" + std::to_string(v.index);
    }
    return "nil";
}

std::string InputText(const std::vector<Call>& calls)
{
    std::string text;
    bool inside = false;
    for (const Call& call : calls) {
        if (call.name == kFunctionLine) {
            // A name the parser reads back as one word (a mutation may have made it a pick).
            const Value* name = call.arguments.empty() ? nullptr : &call.arguments[0];
            // Word stops at the first other character, so a name such as "a b" would come back as
            // "a". A name that fails the test is replaced by Cb1.
            const bool word = name && name->kind == Value::Text && !name->text.empty() &&
                              std::all_of(name->text.begin(), name->text.end(), [](char c) {
                                  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
                              });
            text += std::string(kFunctionLine) + " " + (word ? name->text : "Cb1") + "()\n";
            inside = true;
            continue;
        }
        if (call.name == kEndLine) {
            text += std::string(kEndLine) + "\n";
            inside = false;
            continue;
        }
        // Indentation is only for the reader of the text; Skip passes over it.
        if (inside) text += "  ";
        text += call.name + "(";
        for (size_t i = 0; i < call.arguments.size(); ++i)
            text += (i ? ", " : "") + ValueText(call.arguments[i], call.picks[i]);
        text += ")\n";
    }
    return text;
}

// The length is passed on because the bytes may hold zeros and need no terminator.
std::vector<Call> Calls(const uint8_t* data, size_t size)
{
    return Parser(std::string_view(reinterpret_cast<const char*>(data), size)).Calls();
}

}  // namespace script_calls
