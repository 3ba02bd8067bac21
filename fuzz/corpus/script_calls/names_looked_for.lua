-- Names looked for: an agent there, one destroyed in that frame, one never made, one renamed
-- ordinary: `AgentFind` of a name no agent has
AgentFind("hero")
AgentDestroy("hero")
AgentFind("hero")
AgentFind("nobody")
Rename("fig", "walker")
AgentFind("fig")
AgentExists("fig")
Frames(1)
