-- The loading call asks for a new game, whose script the remake's first frame runs: the game's script asks for its scene again, which opens at the next frame and holds no agent a script made (the box "one"), as a new game's should not; the remake is not compared
AgentCreate("one", "box.prop")
function Cb2()
  NewGame("fuzz.lua")
end
ResourceSetLoadingCall(Cb2)
ChorePlay("wave")
Remake("fig", 2)
