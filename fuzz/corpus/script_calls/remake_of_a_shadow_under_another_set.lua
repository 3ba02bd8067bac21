-- A figure's shadow given the box's set by AgentCreate of its name, then destroyed and made again: it comes back a box of its own, not hung under the figure
AgentCreate("fig_shadow", "box.prop")
Remake("fig_shadow", 1)
