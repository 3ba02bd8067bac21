-- A child's key callback makes the parent's key again while the change is handed to the children
function Cb1()
  PropertyCreate("kp.prop", "K", "int")
end
function Cb2()
  PropertyGet("kc2.prop", "K")
end
SaveLoadGetRuntimeProperties("kp.prop")
PropertyCreate("kp.prop", "K", "float")
PropertySet("kp.prop", "K", 0)
SaveLoadGetRuntimeProperties("kc1.prop")
PropertyAddGlobal("kc1.prop", "kp.prop")
SaveLoadGetRuntimeProperties("kc2.prop")
PropertyAddGlobal("kc2.prop", "kp.prop")
PropertyAddKeyCallback("kc1.prop", "K", Cb1)
PropertyAddKeyCallback("kc2.prop", "K", Cb2)
Frames(2)
PropertySet("kp.prop", "K", 1)
Frames(3)
