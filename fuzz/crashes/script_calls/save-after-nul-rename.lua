-- A save made after an agent was given a name with a NUL is refused as damaged by its own load
Rename("hero", "a\0b")
SaveLoad("slot")
