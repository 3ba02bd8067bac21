-- The dialog run, a choice taken, run again and stopped in the frame it starts
DialogRun("talk.dlg", "greeting")
Frames(3)
DialogGetNumChoices(1)
DialogSelectChoice(1, 1)
Frames(5)
DialogRunAndWait("talk.dlg", "greeting")
DialogStopAll()
Frames(2)
