-- The same through ResourceLoadManifest, which loads what each named object names
function Cb1()
  UnloadAll()
end
ResourceSetLoadingCall(Cb1)
UnloadAll()
ResourceLoadManifest("talk.chore")
