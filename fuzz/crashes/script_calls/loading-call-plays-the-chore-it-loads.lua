-- A loading call that plays the chore whose load runs it: the load that ran it takes what the call loaded, not a second copy that frees the play's chore
function Cb1()
  ChorePlay("talk")
end
ResourceSetLoadingCall(Cb1)
ChorePlay("talk")
Frames(2)
