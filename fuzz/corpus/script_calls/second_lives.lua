-- The hero renamed, a new hero made under its old name, saved and loaded
Rename("hero", "renamed")
AgentCreate("hero", "box.prop")
Frames(1)
SaveLoad("slot")
Remake("renamed", 0)
Frames(2)
AgentGetName(gone)
