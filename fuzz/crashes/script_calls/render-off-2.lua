-- A movie that cannot play, with a chore, in a game that drew nothing before
MoviePlayAndChorePlay("module_dialog_choice.prop\010", "talk")
