-- A loading call that unloads everything while SceneSetWalkBoxes loads the walk boxes for a scene that is not open: the scene, unloaded by it, was read after
function Cb1()
  UnloadAll()
end
ResourceSetLoadingCall(Cb1)
UnloadAll()
SceneSetWalkBoxes("other", "floor.wbox")
