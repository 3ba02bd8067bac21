#pragma once
// One block of one track as seen from one agent: what Chore::CollectResourceBlocks
// lists (the lines an agent speaks, for auto-acting and for a line's playback).
#include "chore/ChoreResource.h"
#include "core/String.h"

class ChoreLineBlock {
public:
    String mAgentName;
    // The track holding the block; the chore owns it.
    ChoreResource* mpResource = nullptr;
    // A copy: later edits of the track do not reach it.
    ChoreResource::Block mBlock;

    static bool StartsBefore(const ChoreLineBlock& a, const ChoreLineBlock& b) {
        return ChoreResource::Block::StartsBefore(a.mBlock, b.mBlock);
    }
};
