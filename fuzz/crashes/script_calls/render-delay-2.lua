-- A movie that cannot play, with a chore, in a game whose drawing an earlier input put off
MoviePlayAndChorePlay("link/module_walk_animator.prop", "talk")
