#include "resource/WeakPtr.h"

WeakSlotTable::WeakSlotTable() : mpFirst(mSlots), mpFreeHead(mSlots) {
    for (int i = 0; i + 1 < kSlotCount; ++i) mSlots[i].mpNextFree = &mSlots[i + 1];
}

uint32_t WeakSlotTable::Take(void* object) {
    WeakPtrSlot* slot = mpFreeHead;
    if (!slot) return 0;
    mpFreeHead = slot->mpNextFree;
    slot->mpNextFree = nullptr;
    slot->mInUse = 1;
    // Generation 0 is never handed out, so no taken slot has an id that reads
    // as "no target", even after the counter wraps.
    if (++slot->mGeneration == 0) slot->mGeneration = 1;
    slot->mpObject = object;
    return uint32_t(slot - mSlots) | uint32_t(slot->mGeneration) << 16;
}

WeakPtrSlot* WeakSlotTable::Holder(uint32_t id) {
    const uint32_t index = id & 0xFFFF;
    if (index >= uint32_t(kSlotCount)) return nullptr;
    WeakPtrSlot& slot = mSlots[index];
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
