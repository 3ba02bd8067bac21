-- A figure's shadow whose entry AgentCreate gave the box's set, made again: a box of its own, under nothing
AgentCreate("fig_shadow", "box.prop")
Remake("fig_shadow", 1)
