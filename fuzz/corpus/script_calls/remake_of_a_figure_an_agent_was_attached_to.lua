-- A figure an agent was attached to by a script, made again: the agent hangs under nothing (only a shadow comes back under the figure)
AgentAttach("hero", "fig")
Remake("fig", 1)
