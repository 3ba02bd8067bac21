-- Shapes the engine's scripts use: tables of fields, closures, coroutines, long strings.
local hero = {name = "Hero", pos = {x = 1, y = 0, z = -2.5}, tint = {r = 1, g = 0.5, b = 0, a = 1}}
function hero:move(dx) self.pos.x = self.pos.x + dx return self.pos end
local co = coroutine.create(function(a, b) local c = coroutine.yield(a + b) return c * 2 end)
local text = [[a long
string]] .. "\n\t\"escaped\"" .. 'single' .. #hero.name
for i = 1, 3 do hero:move(i) end
while false do end
repeat local k = nil until true
if hero.pos.x > 5 and not nil or false then print(text) elseif ... then else end
return hero, co, {1, 2, 3; n = 3}
