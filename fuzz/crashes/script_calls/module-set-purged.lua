-- The walk animator's module set purged by name while the figure holds it: the figure of the next new game still gets its walk animator and shadow
ResourcePurge("module_walk_animator.prop")
Frames(1)
