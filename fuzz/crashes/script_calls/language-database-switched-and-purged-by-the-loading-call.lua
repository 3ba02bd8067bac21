-- The loading call of the input's switches to french and purges that database while the play of "talk" loads its line: the play goes on with its line
function Cb1()
  LanguageSetDatabase("french.langdb")
  ResourcePurge("french.langdb")
end
ResourceSetLoadingCall(Cb1)
ChorePlay("talk")
Frames(2)
