#pragma once
// Builds the descriptions of the acting types and their containers that files
// and property keys hold, so each exists (and is found by name) before any file
// is read. Start-up runs it once.
void RegisterChoreContainerDescriptions();
