-- A loading call that sets the walking figure's "Shadow Properties" again by name and purges it: the next load of that set, from the key's callback, ran the call, whose rebinding freed the record being loaded (the set's last holder); the load now holds it, and the callback gets the new binding
function Cb1()
  AgentSetProperty("fig", "Shadow Properties", "shade.prop")
  ResourcePurge("shade.prop")
end
ResourceSetLoadingCall(Cb1)
PathAgentTo("fig", {x = 1.000000, y = 0.000000, z = 1.000000, })
Frames(3)
PlayAnimation("hero", "glow")
Frames(3)
