#pragma once
// The shell's list of the agent modules built into this program: each module
// gives the module registry its own attach pass and file builder.
void RegisterAgentModules();
