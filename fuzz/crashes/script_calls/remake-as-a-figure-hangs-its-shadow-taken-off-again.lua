AgentDetach("fig_shadow")
AgentSetProperty("fig", "Shadow Properties", "crossed.prop")
Remake("hero", 0)
