-- A name given with NULs after it, then a save: the save stores the name cut at its NUL, then zeros,
-- which is no text stored past its NUL
AgentFind("fig\0\0\0\0")
SaveLoad("slot")
