-- An agent a script attached to the figure, made again: the new one hangs under nothing
AgentAttach("hero", "fig")
Remake("hero", 1)
