-- The figure the hero was attached to destroyed, then a box made again in the same frame: the remake's frame carries out the figure's removal too, which lets the hero go
AgentCreate("box1", "box.prop")
AgentAttach("hero", "fig")
AgentDestroy("fig")
Remake("box1", 1)
