-- A set under the hero's set takes itself off it in its key callback while the box's change of "Glow" is handed down through the hero's set: the change goes on to the other set under it
function Cb1()
  PropertyRemoveGlobal("kc1.prop", props)
end
SaveLoadGetRuntimeProperties("kc1.prop")
SaveLoadGetRuntimeProperties("kc2.prop")
PropertyAddGlobal("kc1.prop", props)
PropertyAddGlobal("kc2.prop", props)
PropertyAddKeyCallback("kc1.prop", "Glow", Cb1)
PropertyAddKeyCallback("kc2.prop", "Glow", Cb1)
Frames(2)
PropertySet("box.prop", "Glow", 3)
Frames(2)
