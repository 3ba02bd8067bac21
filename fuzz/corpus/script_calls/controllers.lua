-- A chore's controller looped, paused, killed, used after
ChorePlay("wave")
ControllerSetLooping(@0, true)
ControllerPause(@0)
Frames(2)
ControllerPlay(@0)
ControllerKill(@0)
ControllerGetTime(@0)
Frames(2)
