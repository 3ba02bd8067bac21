-- A walking figure's set whose "Shadow Properties" names itself: each shadow made from it would make its own, without end (the stack ran out); one shadow is made, and the report said on ScriptError
PropertySet("crossed.prop", "Shadow Properties", "crossed.prop")
AgentDestroy("fig_shadow")
Frames(1)
AgentSetProperty("fig", "Shadow Properties", "crossed.prop")
Frames(1)
