-- A raising finalizer whose runs call a function of the input's (a purge, a destroy, a new game asked), with a number as its error, across frames and a new game: the scripts' close runs it last
function Cb2()
  ResourcePurge("glow.anm")
  AgentDestroy("fig")
  DoString("x = 1")
end
Finalizer(1, -0.5, Cb2)
ChorePlay("wave")
PathAgentTo("fig", {x = 1, y = 0, z = 0})
Frames(5)
NewGame()
Frames(3)
Finalizer(0, "after the new game\n", Cb2)
Frames(2)
