-- The loading call of the input's unloads everything while the play of "talk" loads the chore: the play goes on with its chore
function Cb1()
  UnloadAll()
end
ResourceSetLoadingCall(Cb1)
ChorePlay("talk")
Frames(2)
