-- A loading call that unloads everything while Load loads what a chore names: the chore, unloaded by it, was read after
function Cb1()
  UnloadAll()
end
ResourceSetLoadingCall(Cb1)
UnloadAll()
Load("talk.chore")
