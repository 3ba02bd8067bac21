-- A loading call that unloads everything while PropertyAddMultiKeyCallback loads the set it takes the keys from: the set given first, loaded and then unloaded by it, was read after
function Cb1()
  UnloadAll()
end
ResourceSetLoadingCall(Cb1)
PropertyAddMultiKeyCallback("crossed.prop", "fresh.prop", Cb1)
