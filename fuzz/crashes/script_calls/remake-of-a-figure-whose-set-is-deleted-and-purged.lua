-- The figure's set deleted and purged: the remake's create cannot load it, no agent is made again, and the remake is not compared
FileDelete("figure.prop")
ResourcePurge("figure.prop")
Remake("fig", 1)
