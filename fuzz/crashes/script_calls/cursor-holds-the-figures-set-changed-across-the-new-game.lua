-- The cursor made from the figure's set locks it; the set's shadow key then set to nothing: the way back's new game must read the set afresh, as the game had it, and make the shadow again
CursorSet("figure.prop")
PropertySet("figure.prop", "Shadow Properties", "wave.chore")
