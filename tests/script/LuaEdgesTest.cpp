// A game whose scripts drive Lua's own libraries at their edges, in the engine's state (its
// heap of 2 MB): numbers at 2^24, 2^31, huge, tiny, NaN and the infinities as keys, counts
// and indices; every string function with empty, negative and huge arguments; every
// conversion of string.format; io at the end of a file, on closed files, with odd modes;
// os.date's formats; deep nesting, long texts and many constants in one chunk; select,
// unpack and varargs at their limits. The test build halts at any sanitizer report, so
// each scene plays to its end or the process fails. A scene asserts only what holds
// whether the script's numbers are doubles or floats, and counts with string.format("%d").
#include "ScriptFixture.h"

namespace {

// Every scene has these: E, the edge values; try(f, ...), a protected call that counts.
constexpr const char kHelpers[] = R"lua(
E = {0, -0, 0.5, -0.5, 1, -1, 2^24, -2^24, 2^24 + 1, 2^31, -2^31, 2^31 - 1, -2^31 - 1, 2^32, -2^32,
     2^53, 2^62, 2^64, 1e38, -1e38, 3e38, 1e300, -1e300, 1e-7, 1e-45, 1e-300, 1/0, -1/0, 0/0}
CALLS, FAILED = 0, 0
function try(f, ...)
  CALLS = CALLS + 1
  local ok = pcall(f, ...)
  if not ok then FAILED = FAILED + 1 end
  return ok
end
function small(x) return x == x and x > -1e6 and x < 1e6 end
)lua";

// Scenes run in this order in one Lua state, so a global that a scene sets outlives it, while its
// locals end with its chunk. Two kinds of check mix in a script: a bare try only asks that the
// call returns or raises a Lua error, and the outcome is counted but not judged; an assert, or an
// error raised outside try, ends the scene and fails it. A new row needs at least one try, because
// the test refuses a scene that counted no calls. Arguments that would make a loop or a text too
// long go through small first: small(2^24) is false, so string.rep is given -2^31 there, and NaN
// fails x == x.
const struct {
    // Shown by SCOPED_TRACE when a check fails; nothing looks a scene up by it.
    const char* name;
    // A whole chunk in a raw string, so that escapes such as \0 reach Lua as written and are
    // decoded there, not by the C++ compiler. The delimiter lua is needed because the scripts
    // contain a parenthesis followed by a quote, as in the list of patterns, which would end a
    // plain raw string early.
    const char* script;
} kScenes[] = {
    {"numbers as keys, counts and indices", R"lua(
for _, k in ipairs(E) do
  try(function() local t = {} t[k] = 1 assert(t[k] == 1 and rawget(t, k) == 1 and next(t) == k) end)
  try(function() local t = {1, 2, 3} return t[k], rawget(t, k), rawset(t, k, 2) end)
  try(function() for i = k, k + 2 do break end for i = 1, k do break end for i = k, 1, -1 do break end end)
  try(function() for i = 1, 3, k do break end end)
  try(select, k, 1, 2, 3)
  try(function() return ({1, 2, 3})[k], ("abc"):sub(k), #tostring(k), tonumber(tostring(k)) end)
  try(function() return math.floor(k), math.ceil(k), math.abs(k), math.mod(k, 3), math.fmod(3, k), math.ldexp(1, k),
                        math.frexp(k), math.max(k, 1), math.sqrt(k), math.log(k), math.exp(k), k % 0, k ^ k end)
  try(math.random, k) try(math.random, -2^31, k) try(math.random, k, 2^30) try(math.randomseed, k)
  try(tonumber, "10", k) try(tonumber, tostring(k), 16)
end
assert(not try(function() local t = {} t[0/0] = 1 end))
assert(({})[0/0] == nil)
local l = {} l[-2147483648] = "low" l[2147483647] = "high" assert(l[-2^31] == "low")
)lua"},
    {"table functions and sizes", R"lua(
for _, k in ipairs(E) do
  try(table.insert, {1, 2}, k, "x") try(table.remove, {1, 2}, k) try(table.remove, {}, k)
  try(table.concat, {1, 2}, ",", k) try(table.concat, {1, 2}, ",", 1, k) try(table.concat, {}, "", k, k)
  try(unpack, {1, 2, 3}, k) try(unpack, {1, 2, 3}, 1, k) try(unpack, {}, k, k) try(unpack, {}, -2^31, k)
  try(function() local t = {} table.setn(t, k) return table.getn(t), table.insert(t, "x"), table.getn(t) end)
  try(function() local t = {n = k, "a"} table.insert(t, "b") return table.getn(t), unpack(t, 1, 3) end)
  try(table.foreachi, {n = small(k) and k or 3, 1, 2}, function() end)
  try(table.sort, {n = small(k) and k or 3, 3, 1, 2}, function(a, b) return (a or 0) < (b or 0) end)
  try(function() return table.maxn({[k] = 1}) end) try(table.setn, {}, k)
end
try(table.sort, {3, 1, "x"}) try(table.sort, {3, 2, 1}, function() return true end) try(table.concat, {{}})
try(table.insert, {}) try(table.insert, {}, 1, 2, 3) try(table.foreach, {1, 2}, function() end)
)lua"},
    {"string functions", R"lua(
local texts = {"", "a", "hello world", "\0\1\255", string.rep("ab", 300)}
for _, s in ipairs(texts) do
  for _, a in ipairs(E) do
    try(string.sub, s, a) try(string.byte, s, a) try(string.char, a) try(string.rep, s, small(a) and a or -2^31)
    try(string.find, s, "o", a) try(string.find, s, "o", a, true) try(string.match, s, ".", a)
    try(string.gsub, s, "l", "L", a) try(string.gsub, s, "", "-", a)
    for _, b in ipairs(E) do try(string.sub, s, a, b) try(string.byte, s, a, b) end
  end
  try(string.upper, s) try(string.lower, s) try(string.len, s) try(string.reverse, s) try(string.format, "%q", s)
  for w in string.gmatch(s, "%a*") do end for w in string.gfind(s, ".") do end
end
assert(not try(string.rep, "x", 2^30), "a huge rep is a memory error")
assert(string.rep("", 2^30) == "" and string.rep("ab", -2^31) == "")
local patterns = {"", "%", "(", ")", "[", "[^", "%b", "%bx", "%f", "%f[", "%1", "(()", "%0", "[%a-%z]", "[a-]",
                  "[]", "[^]]", ".-", "(.-)%1", "%g", string.rep("(", 40), string.rep("()", 31), string.rep("()", 33),
                  string.rep("a?", 150), string.rep(".-", 3) .. "x"}
for _, p in ipairs(patterns) do
  try(string.find, "abcabc", p) try(string.gsub, "abcabc", p, "%0") try(string.gsub, "abcabc", p, "%1")
  try(string.match, "aaaaaaaa", p) try(function() for a in string.gmatch("abcabc", p) do end end)
end
try(string.gsub, "abc", "(b)", "%2") try(string.gsub, "abc", "b", "%") try(string.gsub, "abc", "b", {})
try(string.gsub, "abc", "b", function() return {} end) try(string.char) try(string.byte, "")
assert(string.match(string.rep("a", 150), string.rep("a?", 150)) == string.rep("a", 150))
assert(not try(string.match, string.rep("a", 100000), string.rep("a?", 100000)), "pattern too complex")
)lua"},
    {"string.format's conversions", R"lua(
local conversions = {"d", "i", "u", "c", "x", "X", "o", "e", "E", "f", "g", "G", "q", "s"}
local shapes = {"%", "%5", "%-5", "%+.3", "%099", "%-99.99", "%#99.99", "% 0.0", "%.99", "%99", "%-+ #0"}
for _, c in ipairs(conversions) do
  for _, shape in ipairs(shapes) do
    for _, v in ipairs(E) do try(string.format, shape .. c, v) end
    try(string.format, shape .. c, "text") try(string.format, shape .. c)
  end
end
for _, f in ipairs{"%%", "%5%", "%", "%y", "%123d", "%1234.5f", "%-+ #0-d", "%.100f", "%5.3s|%-10s", "%s %s"} do
  try(string.format, f, 1, 2)
end
assert(string.format("%d", 2^24) == "16777216" and string.format("%5.2f", 0.5) == " 0.50")
assert(string.format("%q", "a\0b\n\"\\") == '"a\\000b\\\n\\"\\\\"')
assert(#string.format("%-99.99f", -1e38) > 99)
)lua"},
    {"io at its ends", R"lua(
local name = os.tmpname()
local f = io.open(name, "w") f:write("12 abc\n", 3.5, "\n") f:close()
for _, m in ipairs{f.read, f.write, f.lines, f.seek, f.setvbuf, f.flush, f.close} do assert(not try(m, f)) end
assert(io.type(f) == "closed file" and not try(io.close, f))
f = io.open(name, "r")
try(f.read, f, "*n", "*n", "*l", "*a", 0, 5, "*l", "*n", "*a", 0, 1, -1) f:seek("end")
assert(f:read(0) == nil and f:read("*a") == "" and f:read("*l") == nil and f:read(1) == nil)
try(f.read, f, "*x") try(f.read, f, 2^31) try(f.read, f, -5) try(f.read, f, 1/0) try(f.read, f, 0/0)
try(f.seek, f, "set", -1) try(f.seek, f, "end", 2^31) try(f.seek, f, "cur", 1e300) try(f.seek, f, "bad")
try(f.setvbuf, f, "full", -1) try(f.setvbuf, f, "line", 2^31) try(f.setvbuf, f, "no", 0) try(f.setvbuf, f, "bad")
try(f.write, f, "x") try(function() for l in f:lines() do end end)
f:close()
for _, m in ipairs{"", "r+", "rw", "rb+", "a+b", "rrrr", "+", "b", "r\0w", "wx", string.rep("r", 300)} do
  try(function() local g = io.open(name, m) if g then g:read(0) g:read("*a") g:close() end end)
end
try(function() for l in io.lines(name) do end end)
try(function() local it = io.lines(name) it() io.close(io.input()) it() end)
io.input(name) io.read("*a") assert(io.read(0) == nil and io.read("*a") == "") io.input():close()
try(io.read) try(io.lines) io.input(io.stdin)
local g = io.tmpfile() g:write("x") g:seek("set") assert(g:read(0) == "" and g:read(1) == "x" and g:read(0) == nil) g:close()
try(io.open) try(io.open, name, {}) try(io.output, {}) try(io.type) assert(io.type(1) == nil)
os.remove(name) assert(not try(function() return assert(io.open(name)) end))
)lua"},
    {"os.date and os.time", R"lua(
local formats = {"%", "%%", "%E", "%O", "%Ec", "%Oy", "%+", "%q", "%k", "%s", "%z", "%Z", "!%c", "!", "*t", "!*t",
                 "%#c", "%-d", "%_H", "%010Y", "%~", "", string.rep("%c", 50), "%a %A %b %B %c %d %H %I %j %m %M %p %S %U %w %W %x %X %y %Y"}
for _, fmt in ipairs(formats) do
  for _, t in ipairs(E) do try(os.date, fmt, t) end
  try(os.date, fmt) try(os.date, fmt, 15778462 * 2^32)
end
local far = os.date("!*t", 15778462 * 2^32)
assert(far == nil or far.year >= 2^31, "a year past an int's end is said as itself")
for _, v in ipairs(E) do
  try(os.time, {year = v, month = 1, day = 1}) try(os.time, {year = 2000, month = v, day = v, hour = v, min = v, sec = v})
  try(os.difftime, v, 0) try(os.difftime, v, v)
end
try(os.time, {}) try(os.time, {year = "x"}) try(os.setlocale, nil, "bad") try(os.getenv, "") try(os.clock)
)lua"},
    {"chunks: nesting, long texts, many constants", R"lua(
local function load(text) local f = loadstring(text) if f then try(f) end return f end
assert(not load("return " .. string.rep("{", 300) .. string.rep("}", 300)))
assert(not load("return " .. string.rep("(", 300) .. "1" .. string.rep(")", 300)))
assert(not load(string.rep("do ", 300) .. string.rep("end ", 300)))
load("local a = " .. string.rep("-", 150) .. "1") load("local a = 1" .. string.rep(" .. 1", 150))
assert(not load("local a = " .. string.rep("-", 1000) .. "1"))
assert(load("return [==[" .. string.rep("x", 100000) .. "]==]"))
assert(load("return [[a [[b]] " .. string.rep("[[x]]", 100) .. "]]"))
local parts = {} local function put(i) parts[i] = string.format("%d,", i) end
for i = 1, 3000 do put(i) end
assert(load("return {" .. table.concat(parts) .. "}"))
for i = 1, 3000 do parts[i] = string.format("x%d = %d\n", i, -i) end
assert(load(table.concat(parts)))
assert(not load("local " .. string.rep("a,", 250) .. "a"))
load("local t = {} t[-2147483648] = 1 t[2147483647] = 2 t[-2^31] = 3 return t[-2147483648], -2147483648 % 7")
)lua"},
    {"select, unpack and varargs at their limits", R"lua(
local function count(...) return select("#", ...) end
assert(count(unpack({}, 1, 7000)) == 7000)
assert(not try(unpack, {}, 1, 9000) and not try(unpack, {}, -2^31, 2^30))
assert(select("#", unpack({}, 2^31 - 1, 2^31 - 1)) == 1)
for _, v in ipairs(E) do try(select, v) try(select, v, 1, 2, 3) try(unpack, {1, 2}, v, v) end
assert(select(-1, 1, 2, 3) == 3 and not try(select, -4, 1, 2, 3) and not try(select, 0, 1))
local function pass(...) return ... end
assert(select("#", pass(unpack({}, 1, 7000))) == 7000)
local function deep(n) if n > 0 then return deep(n - 1) end return n end assert(deep(10000) == 0)
local function nest(n) if n > 0 then return 1 + nest(n - 1) end return 0 end
try(nest, 180) try(nest, 100000)
try(string.format, string.rep("%d", 200), unpack({}, 1, 199))
local co = coroutine.wrap(function(...) return select("#", coroutine.yield(...)) end)
assert(select("#", co(unpack({}, 1, 3000))) == 3000)
)lua"},
    {"the debug library at its edges", R"lua(
for _, v in ipairs(E) do
  try(debug.getinfo, v) try(function(a) return debug.getlocal(1, v), debug.setlocal(1, v, 1) end, 1)
  try(debug.getupvalue, try, v)
  try(debug.setupvalue, function() end, v, 1) try(debug.traceback, "x", v) try(getfenv, v) try(error, "x", v)
end
assert(debug.traceback("x", -2^31) == "x\nstack traceback:" and debug.getinfo(-1) == nil)
assert(debug.traceback("x", 2^31 - 1) == "x\nstack traceback:")
assert(select(2, pcall(function(a) return debug.getlocal(1, -2^31) end, 1)) == nil)
)lua"},
};

// Adds nothing to the fixture and only groups the tests under a name. The state comes from
// ScriptFixture; the helper functions and the heap limit do not, so a test that needs them sets
// them up itself.
class LuaEdgesTest : public ScriptFixture {};

// The helpers are run once, then each scene goes through the same four steps: counters to zero,
// the script, a small chunk that proves the state still works, and a collection. The script's own
// result is an EXPECT, so one failing scene does not hide those after it; the steps around it are
// ASSERTs, because a state that cannot run a one-line chunk makes the later scenes meaningless.
TEST_F(LuaEdgesTest, AGameDrivingLuasLibrariesAtTheirEdgesPlaysToItsEnd) {
    // The game's heap: 2 MB.
    ScriptManager::CollectGarbage();
    // The limit is what is in use now plus 2,097,152 bytes, so the scripts get the same headroom
    // however much the host already holds. Collecting first matters: garbage counted into the base
    // would be freed later and widen the headroom. Scenes depend on both sides of this size: the
    // text of 100,000 characters has to fit, while string.rep("x", 2^30), a gigabyte, has to be
    // refused.
    ScriptManager::SetAllocationLimit(ScriptManager::GetMemoryInUse() + 0x200000);
    // Has to come before the first scene: E, CALLS, FAILED, try and small are globals made here,
    // and they stay for the chunks that follow.
    ASSERT_EQ(Run(kHelpers), "");
    // What a scene leaves in the globals is seen by the next ones. The scene on chunks, for
    // instance, assigns x1 to x3000; the names used by the checks here, R and X, are in capitals
    // and do not meet them.
    for (const auto& scene : kScenes) {
        SCOPED_TRACE(scene.name);
        // Without this reset a scene that made no calls would pass on the count left by the scene
        // before it.
        ASSERT_EQ(Run("CALLS, FAILED = 0, 0"), "");
        // Run gives an empty text on success and the error's message otherwise, so a failed assert
        // in the script shows up here with its message.
        EXPECT_EQ(Run(scene.script), "");
        // Each scene ran its calls, and the state plays on after it.
        ASSERT_EQ(Run("R = string.format('%d calls, %d refused', CALLS, FAILED) X = 1 + 2"), "");
        // Shows that the state still compiles, computes and hands out a number after the scene's
        // errors, including those raised for lack of memory.
        EXPECT_EQ(Number("X"), 3);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: "0 calls, 0 refused" fails it, and "10 calls, 4 refused" passes because it starts
        // with a 1. The refused count is there for the reader of a failure and is not checked.
        EXPECT_NE(Text("R").rfind("0 calls", 0), 0u) << Text("R");
        // The limit is set once for all scenes, so what one scene dropped is freed here; otherwise
        // the next would start with less room and could fail for memory it did not use.
        ScriptManager::CollectGarbage();
    }
}

// Numbers past an int's range, each handed to Lua's library functions: every number the
// library makes an integer of is clamped to the integer's range (NaN as 0), and
// string.format's whole-number conversions refuse NaN and the infinities. Each row is one
// call with each value of kPast in turn, and what it gives: its values (whole numbers by
// their digits, texts quoted with their unprintable bytes as \ddd), "none", or the error
// (without the chunk's place).
constexpr const char kPast[] = R"lua(
PAST = {1e30, -1e30, 2^31 + 256, 2^31 - 256, -2^31 + 256, -2^31 - 256, 1/0, -1/0, 0/0}
local function one(v)
  if type(v) == "number" then return string.format("%.0f", v) end
  if type(v) == "string" then return "'" .. (string.gsub(v, "[^%w%p ]", function(c) return "\\" .. string.byte(c) end)) .. "'" end
  return tostring(v)
end
function drawn(low, v) return v >= low and v <= 2^31 and v == math.floor(v) end
function show(ok, ...)
  if not ok then return "error: " .. (string.gsub(tostring((...)), "^test:%d+: ", "")) end
  if select("#", ...) == 0 then return "none" end
  local parts = {}
  for i = 1, select("#", ...) do parts[i] = one((select(i, ...))) end
  return table.concat(parts, ", ")
end
)lua";

// The argument is #2 because the format text is #1. Only the last three columns give this: a
// finite number past the range is still written, with 1e30 under %d stopping at
// 9223372036854775807, the top of 64 bits.
constexpr const char kNoWhole[] = "error: bad argument #2 to 'format' (number has no integer representation)";
// Given by string.rep alone, for the four values that are large and positive. Even the smallest of
// them, 2^31 - 256, asks for 4,294,966,784 bytes of 'ab'.
constexpr const char kMemory[] = "error: not enough memory";
// Two results of a failed seek as show writes them: nil through tostring, then the system's
// message in quotes. A seek that works gives the place first and nil for the message, as in "5,
// nil".
constexpr const char kInvalid[] = "nil, 'Invalid argument'";
// string.char takes 0 to 255. Eight of the nine values are outside that before and after clamping;
// NaN becomes 0 and gives a text of one zero byte, written '\0'.
constexpr const char kChar[] = "error: bad argument #1 to 'char' (invalid value)";
// Comes from a start far below the end: from -2147483392 to 2 there would be 2,147,483,395 values.
// A start above the end is no error and gives "none", and NaN starts at 0, which adds one nil
// before 1 and 2.
constexpr const char kUnpack[] = "error: too many results to unpack";
// Given for positions below 1, which includes NaN taken as 0. A position far above the size is
// accepted, so the large values store "x" there instead of being refused.
constexpr const char kInsert[] = "error: bad argument #2 to 'insert' (position out of bounds)";
// A negative index counts from the end, and with two values nothing lies beyond -2; 0, which NaN
// becomes, is refused as well. An index past the last value is allowed and selects nothing.
constexpr const char kSelect[] = "error: bad argument #1 to 'select' (index out of range)";
// With one argument the interval is 1 to n and n is argument #1, so each value below 1 is reported
// against it, NaN as 0 among them.
constexpr const char kEmpty1[] = "error: bad argument #1 to 'random' (interval is empty)";
// With two arguments the upper end is the one blamed. In the row that draws from -n to n a
// negative n turns the ends round and leaves the interval empty, while NaN gives 0 to 0, which
// holds one number and so draws it.
constexpr const char kEmpty2[] = "error: bad argument #2 to 'random' (interval is empty)";

//                    1e30, -1e30, 2^31 + 256, 2^31 - 256, -2^31 + 256, -2^31 - 256, inf, -inf, NaN
const struct {
    // An expression, since the test puts it after "return" in a function of n; a row that needs
    // statements wraps them in a function it calls at once. It is evaluated afresh for each value,
    // so a row that changes the state's settings has to put them back, as the one for the
    // collector's pause does by setting 200.
    const char* call;  // a function of n
    // In the order of PAST, but counted from 0: gives[3] belongs to PAST[4]. A value added to PAST
    // needs a column in each row, this bound and the loop's bound changed together. The fourth and
    // fifth columns, 2^31 - 256 and -2^31 + 256, lie inside an int's range and show that such
    // numbers pass unchanged. A clamped 2147483647 reads back as 2147483648 where it returns as a
    // script number, because single precision has no nearer value; the steps of 256 are exact in
    // it.
    const char* gives[9];
} kPastRows[] = {
    {"string.sub('hello', n)", {"''", "'hello'", "''", "''", "'hello'", "'hello'", "''", "'hello'", "'hello'"}},
    {"string.sub('hello', 1, n)", {"'hello'", "''", "'hello'", "'hello'", "''", "''", "'hello'", "''", "''"}},
    {"string.rep('ab', n)", {kMemory, "''", kMemory, kMemory, "''", "''", kMemory, "''", "''"}},
    {"string.char(n)", {kChar, kChar, kChar, kChar, kChar, kChar, kChar, kChar, "'\\0'"}},
    {"string.format('%d', n)",
     {"'9223372036854775807'", "'-9223372036854775808'", "'2147483904'", "'2147483392'", "'-2147483392'",
      "'-2147483904'", kNoWhole, kNoWhole, kNoWhole}},
    {"string.format('%x', n)",
     {"'ffffffffffffffff'", "'8000000000000000'", "'80000100'", "'7fffff00'", "'ffffffff80000100'",
      "'ffffffff7fffff00'", kNoWhole, kNoWhole, kNoWhole}},
    {"string.format('%u', n)",
     {"'18446744073709551615'", "'9223372036854775808'", "'2147483904'", "'2147483392'", "'18446744071562068224'",
      "'18446744071562067712'", kNoWhole, kNoWhole, kNoWhole}},
    // An int's last byte: 2^31 - 1 ends in 255, -2^31 and the others here in 0, which
    // Lua's %c writes as nothing.
    {"string.format('%c', n)", {"'\\255'", "''", "'\\255'", "''", "''", "''", kNoWhole, kNoWhole, kNoWhole}},
    {"unpack({1, 2}, n)", {"none", kUnpack, "none", "none", kUnpack, kUnpack, "none", kUnpack, "nil, 1, 2"}},
    // Where "x" went, and the size then.
    {"(function() local t = {1, 2} table.insert(t, n, 'x') for k, v in pairs(t) do if v == 'x' then return k, table.getn(t) end end end)()",
     {"2147483648, 2", kInsert, "2147483648, 2", "2147483392, 2147483392", kInsert, kInsert, "2147483648, 2", kInsert,
      kInsert}},
    {"(function() local t = {1, 2} table.setn(t, n) return table.getn(t) end)()",
     {"2", "2", "2", "2147483392", "2", "2", "2", "2", "0"}},
    {"select(n, 'a', 'b')", {"none", kSelect, "none", "none", kSelect, kSelect, "none", kSelect, kSelect}},
    // Whether the number drawn is whole and within the interval.
    {"drawn(1, math.random(1, n))", {"true", kEmpty2, "true", "true", kEmpty2, kEmpty2, "true", kEmpty2, kEmpty2}},
    {"drawn(1, math.random(n))", {"true", kEmpty1, "true", "true", kEmpty1, kEmpty1, "true", kEmpty1, kEmpty1}},
    {"drawn(-2^31, math.random(-n, n))", {"true", kEmpty2, "true", "true", kEmpty2, kEmpty2, "true", kEmpty2, "true"}},
    // A time past time_t's range is no date.
    {"os.date('!%Y', n)", {"nil", "nil", "'2038'", "'2038'", "'1901'", "'1901'", "nil", "nil", "'1970'"}},
    // The pause kept, read back as the next one is set.
    {"(function() collectgarbage('setpause', n) return collectgarbage('setpause', 200) end)()",
     {"2147483648", "-2147483648", "2147483648", "2147483392", "-2147483392", "-2147483648", "2147483648",
      "-2147483648", "0"}},
    // From the end of a file of 5 bytes: past a file offset's range the system refuses the place.
    {"(function() local f = io.tmpfile() f:write('hello') local p, e = f:seek('end', n) f:close() return p, e end)()",
     {kInvalid, kInvalid, "2147483904, nil", "2147483392, nil", kInvalid, kInvalid, kInvalid, kInvalid, "5, nil"}},
    {"type(debug.getinfo(n))", {"'nil'", "'nil'", "'nil'", "'nil'", "'nil'", "'nil'", "'nil'", "'nil'", "'table'"}},
};

// Each cell of the table becomes one small chunk that calls the row's expression under pcall and
// leaves its outcome as text in R. Errors and values go through the same text comparison, so a
// call that should be refused but returns something fails as clearly as a wrong number does.
TEST_F(LuaEdgesTest, NumbersPastAnIntsRangeAreClampedToItAndFormatsRefuseNoWholeNumber) {
    ScriptManager::CollectGarbage();
    // The limit makes the out-of-memory results certain: without it, a machine with enough memory
    // could really build the text of some 4 GB that string.rep is asked for.
    ScriptManager::SetAllocationLimit(ScriptManager::GetMemoryInUse() + 0x200000);
    // Defines PAST, drawn and show as globals for the chunks below. Their helper one is a local of
    // that chunk and lives on only inside show.
    ASSERT_EQ(Run(kPast), "");
    for (const auto& row : kPastRows) {
        // The bound is the length of both gives and PAST; a column past either would compare with
        // nothing useful.
        for (int i = 0; i < 9; ++i) {
            // Names the value by its Lua index, one more than i, so that a failure can be looked
            // up in PAST directly.
            SCOPED_TRACE(std::string(row.call) + " with PAST[" + std::to_string(i + 1) + "]");
            // For the first row and i = 0 the chunk is R = show(pcall(function(n) return
            // string.sub('hello', n) end, PAST[1])), and R becomes ''. show receives all that
            // pcall returns and counts it with select("#"), so a nil at the end is kept in the
            // text. The ASSERT is on the chunk itself: an error of the tested call is caught by
            // pcall, so a message here means that the row does not compile or that show failed.
            ASSERT_EQ(Run("R = show(pcall(function(n) return " + std::string(row.call) + " end, PAST[" +
                          std::to_string(i + 1) + "]))"),
                      "");
            // An EXPECT, so the other values and rows are still tried and one run shows the whole
            // pattern of what changed.
            EXPECT_EQ(Text("R"), row.gives[i]);
        }
    }
}

// table.setn with a negative size keeps none: the size is counted, as 5.0 counted it, and
// what the size tells (unpack, table.insert) follows.
TEST_F(LuaEdgesTest, ANegativeSizeIsNoSize) {
    // The rows pass from the plain case to what a negative size could disturb: a size of 5 set
    // before it, which must not survive; an insert after it, which must append at 3; and a table
    // with its own n field, where setn does write -100 into the field but getn still counts the
    // two items.
    const struct {
        // The body of a function, so it needs its own return. Its values must be numbers or texts,
        // because table.concat refuses others.
        const char* script;
        // The returned values joined by single spaces: "2 2" is a size of 2 and two values from
        // unpack.
        const char* gives;
    } rows[] = {
        {"local t = {1, 2} table.setn(t, -100) return table.getn(t), select('#', unpack(t))", "2 2"},
        {"local t = {1, 2} table.setn(t, -5) return table.getn(t), select('#', unpack(t))", "2 2"},
        {"local t = {1, 2} table.setn(t, -1) return table.getn(t), select('#', unpack(t))", "2 2"},
        {"local t = {1, 2} table.setn(t, 5) table.setn(t, -100) return table.getn(t), select('#', unpack(t))", "2 2"},
        {"local t = {1, 2} table.setn(t, -100) table.insert(t, 'c') return table.getn(t), t[3]", "3 c"},
        {"local t = {1, 2, n = 2} table.setn(t, -100) return table.getn(t), t.n", "2 -100"},
    };
    // Each script makes its own table, so the rows do not depend on each other or on their order.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.script);
        // The call stands last in the braces, so the table takes all of its results and not only
        // the first: a return of 3, 'c' makes {3, 'c'} and then "3 c".
        ASSERT_EQ(Run(std::string("R = table.concat({(function() ") + row.script + " end)()}, ' ')"), "");
        EXPECT_EQ(Text("R"), row.gives);
    }
}

}  // namespace
