-- The loading call runs a function of the input's inside a load: it purges, switches the language and destroys what the load's play is for
function Cb1()
  ResourcePurge("1.langres")
  ResourcePurge("english.langdb")
  LanguageSetDatabase("french.langdb")
  AgentDestroy("hero")
end
ResourceSetLoadingCall(Cb1)
ChorePlay("talk")
Frames(2)
ChorePlay("wave")
Load("glow.anm")
Frames(2)
