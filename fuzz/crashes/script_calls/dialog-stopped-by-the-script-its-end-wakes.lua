-- The loading call waits for a dialog, and runs it again at the next load: the run replacing it ends it and wakes the first call, whose DialogStopAll stops the run being ended; the end's callbacks finish, then it goes
function Cb1()
  DialogRunAndWait("talk.dlg", "greeting")
  DialogStopAll()
end
ResourceSetLoadingCall(Cb1)
ChorePlay("talk")
Frames(2)
