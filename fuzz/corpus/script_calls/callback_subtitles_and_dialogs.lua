-- Subtitle and dialog callbacks of the input's: a subtitle's creation unloads the chore that made it, its end opens a scene, a dialog's start switches the language
function Cb1()
  Unload("talk.chore")
  ResourcePurge("1.vox")
end
function Cb2()
  SceneOpen("other")
  LanguageSetDatabase("english.langdb")
end
SubtitleSetCreateCallback(Cb1)
SubtitleSetDestroyCallback(Cb2)
SubtitleSetBeginSequenceCallback(Cb2)
DialogUISetDlgBeginCallback(Cb2)
DialogUISetNewChoiceCallback(Cb1)
ChorePlay("talk")
DialogRun("talk.dlg", "greeting")
Frames(10)
