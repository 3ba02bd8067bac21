-- Arguments from the pools of the parameters' names
SceneOpen($3)
AgentFind($9)
ChorePlay($14)
LanguageSetDatabase($20)
PropertyGet($2, $1)
Frames(2)
