-- A set file that names a property set as walk boxes (crossed.prop), read before anyone names that set: the figure made from figure.prop in the next game must still have its shadow
FileDelete("figure.prop")
SaveLoad("slot")
AgentCreate("c", "crossed.prop")
