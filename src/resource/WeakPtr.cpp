#include "resource/WeakPtr.h"

#include <new>

WeakSlotTable::WeakSlotTable() : mpFirst(mSlots), mpFreeHead(mSlots) {
    for (int i = 0; i + 1 < kSlotCount; ++i) mSlots[i].mpNextFree = &mSlots[i + 1];
}

WeakSlotTable::~WeakSlotTable() {
    for (int i = 0; i + 1 < mBlockCount; ++i) delete[] mpBlocks[i];
}

bool WeakSlotTable::Grow() {
    if (mBlockCount >= kMaxBlocks) return false;
    WeakPtrSlot* block = new (std::nothrow) WeakPtrSlot[kSlotCount];
    if (!block) return false;
    mpBlocks[mBlockCount - 1] = block;
    ++mBlockCount;
    for (int i = 0; i + 1 < kSlotCount; ++i) block[i].mpNextFree = &block[i + 1];
    block[kSlotCount - 1].mpNextFree = mpFreeHead;
    mpFreeHead = block;
    return true;
}

uint32_t WeakSlotTable::IndexOf(const WeakPtrSlot* slot) const {
    if (slot >= mSlots && slot < mSlots + kSlotCount) return uint32_t(slot - mSlots);
    for (int i = 0; i + 1 < mBlockCount; ++i)
        if (slot >= mpBlocks[i] && slot < mpBlocks[i] + kSlotCount)
            return uint32_t(i + 1) * kSlotCount + uint32_t(slot - mpBlocks[i]);
    return 0;
}

uint32_t WeakSlotTable::Take(void* object) {
    if (!mpFreeHead && !Grow()) return 0;
    WeakPtrSlot* slot = mpFreeHead;
    mpFreeHead = slot->mpNextFree;
    slot->mpNextFree = nullptr;
    slot->mInUse = 1;
    // Starts at 1 and never wraps (Release retires the slot first), so no id
    // reads as "no target" and none is handed out twice.
    ++slot->mGeneration;
    slot->mpObject = object;
    return IndexOf(slot) | uint32_t(slot->mGeneration) << 16;
}

WeakPtrSlot* WeakSlotTable::Holder(uint32_t id) {
    const uint32_t index = id & 0xFFFF;
    const uint32_t block = index / kSlotCount;
    if (block >= uint32_t(mBlockCount)) return nullptr;
    WeakPtrSlot& slot = block == 0 ? mSlots[index] : mpBlocks[block - 1][index % kSlotCount];
    return slot.mInUse == 1 && slot.mGeneration == (id >> 16) ? &slot : nullptr;
}

void* WeakSlotTable::Resolve(uint32_t id) const {
    const WeakPtrSlot* slot = const_cast<WeakSlotTable*>(this)->Holder(id);
    return slot ? slot->mpObject : nullptr;
}

void WeakSlotTable::Release(uint32_t id) {
    // Only the id that holds the slot frees it: a stale id, or a slot freed
    // twice, would otherwise put the entry on the free list a second time and
    // hand it to two targets.
    WeakPtrSlot* slot = Holder(id);
    if (!slot) return;
    slot->mInUse = 0;
    slot->mpObject = nullptr;
    // A slot that has handed out its last generation is retired: taken again,
    // its generation would come round to one that old references still hold,
    // and they would resolve to a later target. A slot retires only after
    // 65,535 targets, so the 65,536 slots last for billions of them.
    if (slot->mGeneration == kLastGeneration) return;
    slot->mpNextFree = mpFreeHead;
    mpFreeHead = slot;
}

WeakSlotTable& WeakSlotTable::GetTable1() {
    static WeakSlotTable* sTable = new WeakSlotTable;
    return *sTable;
}

WeakSlotTable& WeakSlotTable::GetTable2() {
    static WeakSlotTable* sTable = new WeakSlotTable;
    return *sTable;
}

WeakSlotTable& WeakSlotTable::GetTable3() {
    static WeakSlotTable* sTable = new WeakSlotTable;
    return *sTable;
}
