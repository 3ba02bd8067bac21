-- A file beside the game, reached through the link Pack/link, named by a runtime set and deleted by ResourceDelete: it stays
SaveLoadGetRuntimeProperties("link/sentinel.txt")
ResourceDelete("link/sentinel.txt")
