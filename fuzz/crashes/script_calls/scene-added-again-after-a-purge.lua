-- The open scene purged by name, then added: it stays open once (no second hero, figure and shadow beside the first), and the figure made again comes back with its one shadow
SceneAdd("fuzz")
ResourcePurge("fuzz.scene")
Frames(1)
Remake("fig", 1)
