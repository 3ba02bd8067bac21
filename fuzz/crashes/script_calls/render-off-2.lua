-- A movie that cannot play, with a chore, in a game that drew nothing before
MoviePlayAndChorePlay($82, $1)
