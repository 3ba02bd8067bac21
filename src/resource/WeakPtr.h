#pragma once
// Weak references without reference counts. A target takes a numbered slot in
// its type's static table when it is created and frees it when it is
// destroyed; a reference keeps only the slot's id (index in the low 16 bits,
// the slot's generation in the high 16 bits), which stops resolving once the
// slot is freed, because the next taker of that slot gets a new generation.
// A slot whose generations are used up is retired rather than wrapped, so an
// id never resolves to a later target.
#include <cstdint>

#include "meta/MetaClassDescription_Typed.h"

// One entry of a slot table.
struct WeakPtrSlot {
    uint16_t mInUse = 0;
    uint16_t mGeneration = 0;
    void* mpObject = nullptr;
    WeakPtrSlot* mpNextFree = nullptr;
};

class WeakSlotTable {
public:
    // Slots of the first block; the table grows by blocks of this size, as far
    // as the 16 bits of an id's index reach.
    static constexpr int kSlotCount = 4096;
    static constexpr int kMaxBlocks = 0x10000 / kSlotCount;
    // A slot freed at this generation is never handed out again.
    static constexpr uint16_t kLastGeneration = 0xFFFF;

    WeakSlotTable();
    ~WeakSlotTable();
    WeakSlotTable(const WeakSlotTable&) = delete;
    WeakSlotTable& operator=(const WeakSlotTable&) = delete;

    // Takes the most recently freed slot for `object`, growing the table by a
    // block when none is free; 0 when all 65,536 are taken or retired.
    uint32_t Take(void* object);
    // The object of a taken slot whose generation matches the id's; else null.
    void* Resolve(uint32_t id) const;
    // Frees the id's slot. The generation stays, so ids handed out before no
    // longer resolve; a slot at its last generation is retired instead of
    // freed. An id that names no slot in use is ignored.
    void Release(uint32_t id);

    // The tables of cameras, agents and scenes, each built on first use and
    // never freed.
    static WeakSlotTable& GetTable1();
    static WeakSlotTable& GetTable2();
    static WeakSlotTable& GetTable3();

    WeakPtrSlot* mpFirst;
    WeakPtrSlot* mpFreeHead;

private:
    // The slot `id` names while it holds it, else null.
    WeakPtrSlot* Holder(uint32_t id);
    // Adds a block's slots to the free list; false at the limit.
    bool Grow();
    uint32_t IndexOf(const WeakPtrSlot* slot) const;

    WeakPtrSlot mSlots[kSlotCount];
    // Blocks after the first (mSlots), in index order; they never move.
    WeakPtrSlot* mpBlocks[kMaxBlocks - 1] = {};
    int mBlockCount = 1;
};

class Camera;
class Agent;
class Scene;

// The table a target type's slots come from. Cameras, agents and scenes share
// the three engine tables; any other type gets a table of its own.
template <class T>
struct WeakSlotTableOf {
    static WeakSlotTable& Get() {
        static WeakSlotTable* sTable = new WeakSlotTable;
        return *sTable;
    }
};
template <> struct WeakSlotTableOf<Camera> {
    static WeakSlotTable& Get() { return WeakSlotTable::GetTable1(); }
};
template <> struct WeakSlotTableOf<Agent> {
    static WeakSlotTable& Get() { return WeakSlotTable::GetTable2(); }
};
template <> struct WeakSlotTableOf<Scene> {
    static WeakSlotTable& Get() { return WeakSlotTable::GetTable3(); }
};

template <class T, int N = WeakSlotTable::kSlotCount>
class WeakPtr {
    static_assert(N == WeakSlotTable::kSlotCount, "weak references share the engine's slot tables");

public:
    // Refers to nothing.
    WeakPtr() = default;
    // Takes a slot for `target`: the target's own reference, released by
    // ReleaseSlot when the target goes.
    explicit WeakPtr(T* target) : mpObject(target), mWeakPointerID(target ? Table().Take(target) : 0) {
        if (!mWeakPointerID) mpObject = nullptr;
    }

    // The target, or null once it is gone; the answer is cached in the reference.
    T* Get() const {
        mpObject = static_cast<T*>(Table().Resolve(mWeakPointerID));
        return mpObject;
    }
    bool IsValid() const { return Get() != nullptr; }
    bool IsNull() const { return Get() == nullptr; }

    // Frees the slot this reference names (the target's destructor calls it)
    // and forgets it.
    void ReleaseSlot() {
        Table().Release(mWeakPointerID);
        mWeakPointerID = 0;
        mpObject = nullptr;
    }

    uint32_t GetID() const { return mWeakPointerID; }
    void SetID(uint32_t id) {
        mWeakPointerID = id;
        mpObject = nullptr;
    }

    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<WeakPtr> r;
        r.template Member<&WeakPtr::mWeakPointerID>("mWeakPointerID");
        return r.Done();
    }

private:
    static WeakSlotTable& Table() { return WeakSlotTableOf<T>::Get(); }

    mutable T* mpObject = nullptr;

public:
    uint32_t mWeakPointerID = 0;
};

template <class T, int N>
struct MetaTypeName<WeakPtr<T, N>> : MetaTemplateName<"class WeakPtr", T, MetaIntArg<N>> {};
