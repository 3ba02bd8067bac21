#pragma once
// Lua helpers for tests of errors met inside script functions: a game's userdata whose
// finalizer raises (newproxy). The engine steps the collector only in the game's code and
// once a frame (script/Collector.h), and a finalizer runs once the step that found it has
// ended: none runs inside a script function's body but in the game's code it calls.
//   Prime()        leaves garbage with raising finalizers and the engine's steps due at
//                  once, each a small one: the cycle that finds them ends at one of the
//                  steps that follow (at a call, in a callback, after the body)
//   ARM            finalizers raise "gc raised" only while it is set
//   Hit(f, ...)    pcall(f, ...) so primed, ARM set. "ok", or what the pcall caught
//   Try(f, ...)    the same with nothing primed beforehand (f's own callbacks prime)
// Both end with ARM cleared, every finalizer run and the pace as Lua's default.
//   Storm(n, f, ...)  n calls pcall(f, ...) with a step always due and fresh garbage each
//                  time; its finalizers raise only when they run while f's own C function
//                  runs (which a collector stepping on its own inside it would do). The
//                  number of such raises.
//   BombsOn(see, quiet, big)  one finalizer always due and each of the engine's steps a
//                  whole cycle: each run (each big-th one when `big` is a number) first
//                  makes as much as the heap holds when `big` (Lua would step inside it),
//                  calls `see`, makes the next one and raises
//                  ("the bombs raised", 42, a table and a table whose __tostring raises, by
//                  turns) unless `quiet`. BOMBS counts the runs.
//   TouchEngine()  reads and writes STORM_SET's key T through its table (when set) and calls
//                  each library wrapper and handler the engine gives the game.
//   BombsOff()     no more of them, the pace as Lua's default, every finalizer run.
constexpr const char kRaisingFinalizers[] = R"(
FIN, ARM = 0, false
local function Bomb()
  getmetatable(newproxy(true)).__gc = function() FIN = FIN + 1 if ARM then error("gc raised") end end
end
function Prime()
  collectgarbage("collect")
  for i = 1, 64 do Bomb() end
  collectgarbage("setpause", 0)
  collectgarbage("setstepmul", 1)
end
function Try(f, ...)
  local ok, err = pcall(f, ...)
  ARM = false
  collectgarbage("collect")
  collectgarbage("setpause", 200)
  collectgarbage("setstepmul", 200)
  return ok and "ok" or tostring(err)
end
function Storm(n, f, ...)
  local raised = 0
  local function fuse() local caller = debug.getinfo(2, "f") if caller and caller.func == f then error("gc raised") end end
  collectgarbage("setpause", 1) collectgarbage("setstepmul", 400)
  for i = 1, n do
    for k = 1, 2 do getmetatable(newproxy(true)).__gc = fuse end
    local ok, err = pcall(f, ...)
    if not ok and tostring(err):find("gc raised") then raised = raised + 1 end
  end
  collectgarbage("setpause", 200) collectgarbage("setstepmul", 200)
  collectgarbage()
  return raised
end
BOMBS = 0
local function Bombs()
  getmetatable(newproxy(true)).__gc = function()
    if not BOMBING then return end
    BOMBS = BOMBS + 1
    if BIG == true or (BIG and BOMBS % BIG == 0) then
      -- gcinfo, not collectgarbage("count"), which would stop the collector again.
      local heap = string.rep("x", gcinfo() * 1024) .. BOMBS
    end
    BOMBING()
    Bombs()
    if QUIET then return end
    local turn = BOMBS % 4
    if turn == 0 then error(42, 0) end
    if turn == 1 then error("the bombs raised", 0) end
    if turn == 2 then error({}) end
    error(setmetatable({}, {__tostring = function() error("no text") end}))
  end
end
function TouchEngine()
  if STORM_SET then local t = STORM_SET.T STORM_SET.T = "touched" end
  loadfile("no such file") pcall(dofile, "no such file") pcall(require, "no such module")
  loadlib("a", "b") package.loadlib("a", "b")
  local t = {} table.setn(t, 1) table.getn(t)
  math.random() math.random(3) math.random(1, 3) math.randomseed(7)
  collectgarbage("count") debug.gethook() debug.sethook()
  debug.setmetatable(newproxy(), nil) newproxy(false)
  local co = coroutine.create(function() end) coroutine.resume(co) coroutine.wrap(function() end)()
  print(1) _ALERT(1)
end
function BombsOn(see, quiet, big)
  BOMBING, QUIET, BIG = see or function() end, quiet, big
  collectgarbage("setpause", 0) collectgarbage("setstepmul", 1000000) collectgarbage()
  Bombs()
end
function BombsOff()
  BOMBING = nil
  collectgarbage("setpause", 200) collectgarbage("setstepmul", 200) collectgarbage()
end
function Hit(f, ...)
  Prime()
  ARM = true
  return Try(f, ...)
end
)";
