-- A runtime property set asked for under a language database's name, then that name read as a database: one object read as another
SaveLoadGetRuntimeProperties("never.langdb")
LanguageGetRecordLipSyncIgnoreText("never.langdb", "talk")
-- The same under a chore's name, then the chore played
SaveLoadGetRuntimeProperties("wave.chore")
ChorePlay("wave")
Frames(2)
