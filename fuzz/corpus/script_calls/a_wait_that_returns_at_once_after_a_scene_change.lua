-- A scene's reopen ends a thread waiting on a voice; the next call that waits, returning at once, may run in a thread at the same address: it waited on nothing
SceneOpen("fuzz")
VoicePlayAndWait("1.vox")
Frames(1)
PathAgentWait(nil)
