-- A box of "other" under the shadow's name remade while the figure's "Shadow Properties" set waits for the frame: a name is held within its scene, so the set makes the figure's shadow in "fuzz" whatever "other" holds, and the remake sees it come
SceneAdd("other")
Frames(1)
AgentDestroy("fig_shadow")
AgentCreate("fig_shadow", "box.prop", plain, plain, "other")
Frames(1)
AgentSetProperty("fig", "Shadow Properties", "shade.prop")
Remake("fig_shadow", 1)
