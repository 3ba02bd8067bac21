#pragma once
// Builds the descriptions of the containers of animation types that described data uses, so
// each exists (and is found by name) before any file is read. Start-up runs it once.
void RegisterAnimContainerDescriptions();
