-- A key callback of the input's: the set of the hero's key destroys the hero and unloads its set
function Cb1()
  AgentDestroy("hero")
  Unload("box.prop")
  AgentSetProperty("fig", "Shadow Properties", "shade.prop")
end
PropertyAddKeyCallback("box.prop", "Glow", Cb1)
AgentSetProperty("hero", "Glow", 2)
Frames(2)
PropertySet("box.prop", "Glow", 3)
Frames(2)
