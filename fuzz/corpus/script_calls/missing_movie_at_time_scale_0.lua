-- A missing movie asked for with a chore at time scale 0: its end waits for a drawn frame, and holds the chore till then
SetTimeScale(0)
MoviePlayAndChorePlay("nosuch.bik", "wave")
