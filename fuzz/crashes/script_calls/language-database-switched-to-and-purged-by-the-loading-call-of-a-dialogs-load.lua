-- The loading call switches to french and purges it, at each load: the dialog's load reads its lines' texts from french, whose own load runs the call again, switching to a second french made under the same name and purging that one too
function Cb()
  LanguageSetDatabase("french.langdb")
  ResourcePurge("french.langdb")
end
ResourceSetLoadingCall(Cb)
DialogRun("talk.dlg", "greeting")
Frames(2)
