-- A movie that cannot play, with a chore, in a game whose drawing an earlier input put off
MoviePlayAndChorePlay($163, $39)
