-- A set the engine keeps made the child of the figure's set locks it; the set's shadow key then set to nothing: the way back's new game must read the set afresh and make the shadow again
PropertyAddGlobal("prefs.prop", "figure.prop")
PropertySet("figure.prop", "Shadow Properties", "wave.chore")
