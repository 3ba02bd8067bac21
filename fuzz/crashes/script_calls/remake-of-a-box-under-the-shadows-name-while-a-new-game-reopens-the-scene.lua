-- A box made under the figure's shadow's name, then a new game asked for before its remake: the scene the new game's script opens again, a frame later, holds the figure's own shadow under the name, as its file has it; the remake is not compared
Remake("fig_shadow", 0)
NewGame("fuzz.lua")
Remake("fig_shadow", 1)
