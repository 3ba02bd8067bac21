-- The sample game's boot script: the engine runs it when started with no command.
print("Sample game: booted")
