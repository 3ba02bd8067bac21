-- Game time stopped, then a figure an agent was attached to made again: no frame step runs, so its destroy stays queued and the agent hangs under the old figure (a new one has the name); once time runs the removal lets it go, and a remake then compares
SetTimeScale(0)
AgentAttach("hero", "fig")
Remake("fig", 1)
SetTimeScale(1)
Remake("fig", 1)
