#pragma once
// Lua helpers for tests of errors met inside script functions: a game's userdata whose
// finalizer raises (newproxy; Lua 5.1 runs finalizers unprotected), made due at the
// collector's next step.
//   Prime()        leaves one raising finalizer due and the collector running
//   ARM            finalizers raise "gc raised" only while it is set
//   Hit(f, ...)    pcall(f, ...) with a finalizer due and ARM set: "ok", or what it raised
//   Try(f, ...)    the same with nothing due beforehand (f's own callbacks prime)
// Both end with ARM cleared and every finalizer run.
//   Storm(n, f, ...)  n calls pcall(f, ...) with the collector always busy and fresh
//                  garbage each time; its finalizers raise only when the collector runs
//                  them while f's own C function runs. The number of such raises.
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
function Hit(f, ...)
  Prime()
  ARM = true
  return Try(f, ...)
end
)";
