-- The figure renamed to the hero's name and made again: it comes back from its own set, a walking figure with its shadow
Rename("hero", "renamed")
Rename("fig", "hero")
Remake("hero", 1)
