-- AgentCreate of the figure's name with the box's set: the figure is returned as it is and its
-- entry names the box's set; made again, it is a box without a shadow
AgentCreate("fig", "box.prop")
Frames(1)
Remake("fig", 1)
AgentCreate("hero", "figure.prop")
Remake("hero", 0)
