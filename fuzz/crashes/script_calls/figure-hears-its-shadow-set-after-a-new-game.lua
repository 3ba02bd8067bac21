-- A new game (its script a set's file, which fails) empties the runtime sets while the scene stays open: it unbound the walking figure's animator from its own set's keys, so the figure's "Shadow Properties" set after it made no shadow; the remade shadow's name must come back as the figure's shadow, from crossed.prop
NewGame("module_selectable.prop")
Remake("fig_shadow", 1)
AgentSetProperty("fig", "Shadow Properties", "crossed.prop")
Remake("fig_shadow", 1)
