-- The hero remade (transient) in a scene an earlier input made non-purgeable
Rename("renamed", "hero")
Remake("hero", 3)
Frames(1)
