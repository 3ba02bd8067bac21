-- The cursor set to a property set the input then changes: the way back lets the cursor go as a
-- restart does, so the next game reads the set afresh (the figure gets its shadow again)
CursorSet("figure.prop")
PropertySet("figure.prop", "Shadow Properties", "wave.chore")
