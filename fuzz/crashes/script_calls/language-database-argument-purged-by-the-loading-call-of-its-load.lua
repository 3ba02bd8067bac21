-- A language function given a database that is not loaded: the loading call of its load purges it, and the function reads the line all the same
function Cb()
  ResourcePurge("french.langdb")
end
ResourceSetLoadingCall(Cb)
LanguageGetTextFromID("french.langdb", 1)
Frames(1)
