-- The walk animator's set purged while the figure's set, read before, holds it: the figure made again from that set still gets its walk animator and shadow
ResourcePurge("module_walk_animator.prop")
Remake("fig", 1)
-- The figure's set purged too and read again, naming the module by its name after the purge: the figure made from it gets them too
ResourcePurge("figure.prop")
Remake("fig", 1)
