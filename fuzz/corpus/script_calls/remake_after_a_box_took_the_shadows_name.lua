-- A figure made again after a script gave its queued shadow's name to a box of its own in the same frame: the box keeps the name, the figure comes back without a shadow
AgentDestroy("fig_shadow")
AgentCreate("fig_shadow", "box.prop")
Remake("fig", 1)
