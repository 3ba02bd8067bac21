-- A loading call that empties the runtime property sets while a figure's walk animator, handed its new "Shadow Properties", loads that set: the value it was handed went with the key
function Cb1()
  SaveLoadClearRuntimeProperties()
end
ResourceSetLoadingCall(Cb1)
AgentSetProperty("fig", "Shadow Properties", "crossed.prop")
Frames(2)
