-- The tone and the voice played and stopped
AudioPlay("tone.aud")
VoicePlay("1.vox")
Frames(3)
ControllerKill(@0)
VoicePlayAndWait("1.vox")
Frames(5)
