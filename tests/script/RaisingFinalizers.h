#pragma once
// Lua helpers for tests of errors met inside script functions: a game's userdata whose
// finalizer raises (newproxy). The engine steps the collector only in the game's code and
// once a frame (script/Collector.h): a finalizer due as a script function's body starts
// waits for its end, and would run inside the body only if the collector stepped on its
// own there.
//   Prime()        leaves raising finalizers due (a step the game asked for stopped amid
//                  them) and the engine's next step due at once
//   ARM            finalizers raise "gc raised" only while it is set
//   Hit(f, ...)    pcall(f, ...) with finalizers due and ARM set: the engine's step at the
//                  call runs one (its error said), the others wait for a step after f's
//                  body. "ok", or what the pcall caught
//   Try(f, ...)    the same with nothing due beforehand (f's own callbacks prime)
// Both end with ARM cleared and every finalizer run.
//   Storm(n, f, ...)  n calls pcall(f, ...) with a step always due and fresh garbage each
//                  time; its finalizers raise only when they run while f's own C function
//                  runs (which a collector stepping on its own inside it would do). The
//                  number of such raises.
//   BombsOn(see, quiet)  one finalizer always due and each of the engine's steps a whole
//                  cycle: each run calls `see`, makes the next one and raises ("the bombs
//                  raised" and 42 by turns) unless `quiet`. BOMBS counts the runs.
//   BombsOff()     no more of them, the pace as Lua's default, every finalizer run.
constexpr const char kRaisingFinalizers[] = R"(
FIN, ARM = 0, false
local function Bomb()
  getmetatable(newproxy(true)).__gc = function() FIN = FIN + 1 if ARM then error("gc raised") end end
end
function Prime()
  collectgarbage("collect")
  collectgarbage("setstepmul", 1)
  -- A step may run several finalizers (the collector's debt): some stay due.
  for i = 1, 64 do Bomb() end
  local fin = FIN
  repeat collectgarbage("step", 0) until FIN > fin
  assert(FIN < fin + 64, "no finalizer left due")
  collectgarbage("setstepmul", 200)
  collectgarbage("restart")
end
function Try(f, ...)
  local ok, err = pcall(f, ...)
  ARM = false
  collectgarbage("collect")
  return ok and "ok" or tostring(err)
end
function Storm(n, f, ...)
  local raised = 0
  local function fuse() if debug.getinfo(2, "f").func == f then error("gc raised") end end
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
    BOMBING()
    Bombs()
    if QUIET then return end
    if BOMBS % 2 == 0 then error(42, 0) end
    error("the bombs raised", 0)
  end
end
function BombsOn(see, quiet)
  BOMBING, QUIET = see or function() end, quiet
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
