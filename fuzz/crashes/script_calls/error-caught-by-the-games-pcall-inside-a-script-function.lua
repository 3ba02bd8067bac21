-- A game's pcall around AgentSetPos given a place whose __index raises (the reader says it; no error unwinds), then switches the language and reads it, and deletes a resource
DoString("local bad = setmetatable({}, {__index = function() error('no place') end}) pcall(AgentSetPos, 'hero', bad) LanguageSetDatabase('french.langdb') walk_language = LanguageGetCurLanguage()")
DoString("assert(walk_language == 'french', 'the switch after the caught error waited')")
ResourceDelete("fresh.prop")
ChorePlay("talk")
Frames(10)
