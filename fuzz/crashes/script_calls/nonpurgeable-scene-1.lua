-- A scene made non-purgeable: the new game after this input must read it afresh
ResourceSetNonPurgable("fuzz.scene", "1.vox")
