-- The hero remade (transient) in a scene an earlier input made non-purgeable
Rename($4, $0)
Remake($0, 3)
Frames(1)
