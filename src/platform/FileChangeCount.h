#pragma once
// A count that moves whenever files or folders may have changed as far as this process
// can tell: every write, copy, delete, rename, new folder and change of rights made
// through the platform layer, every change of the mounted folders, and the start of
// every frame, from which what another program changed is looked at again. What was
// learnt from the disk about a file stays true while the count stands still, so a
// question asked at every use (has a file that would not load been put right?) goes
// to the disk only once the count has moved.
#include <atomic>
#include <cstdint>

// Any thread may write a file.
extern std::atomic<uint64_t> gFileChangeCount;

inline uint64_t FileChangeCount() { return gFileChangeCount.load(std::memory_order_acquire); }
inline void CountFileChange() { gFileChangeCount.fetch_add(1, std::memory_order_acq_rel); }
