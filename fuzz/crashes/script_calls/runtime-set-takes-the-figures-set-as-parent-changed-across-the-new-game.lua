-- A runtime set of the input's made the child of the figure's set locks it; the set's shadow key then set to nothing: the way back's new game must read the set afresh and make the shadow again
SaveLoadGetRuntimeProperties("rt")
PropertyAddGlobal(@0, "figure.prop")
PropertySet("figure.prop", "Shadow Properties", "wave.chore")
