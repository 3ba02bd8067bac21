-- Agents from the agent pool: found, hidden, renamed back and forth, made again a frame later
AgentFind($0)
AgentHide($0, true)
Rename($0, $4)
Rename($4, $0)
Remake($0, 1)
Frames(1)
AgentGetPos($0)
