-- An animation and a chore unloaded while they play, a set while agents hold it, then played again
-- ordinary: `Unload` of a resource in use
PlayAnimation("hero", "glow")
Unload("glow.anm")
Frames(1)
ChorePlay("wave")
Unload("wave.chore")
Unload("box.prop")
Frames(2)
PlayAnimation("hero", "glow")
Load("wave.chore")
Frames(1)
