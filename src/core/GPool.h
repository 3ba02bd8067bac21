#pragma once
// Fixed-size object pools: slots of one type in blocks from the engine heap.
// The first block is made with the pool, a further one whenever every slot is
// taken; blocks go back to the heap only at process exit.
#include "core/EngineHeap.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <typeinfo>

// Base of every pool; every pool is kept in one process-wide list (appended at
// the tail) so tools can list them. The links are its own: the list templates
// bring in reflection, which needs String, which is built on pools.
class GPoolBase {
public:
    GPoolBase();
    virtual ~GPoolBase();
    GPoolBase(const GPoolBase&) = delete;
    GPoolBase& operator=(const GPoolBase&) = delete;

    virtual const char* GetTypeName() const = 0;
    virtual int GetInitialCount() const = 0;
    virtual int GetGrowCount() const = 0;
    virtual int GetBlockCount() const = 0;
    virtual int GetTotalBytes() const = 0;
    virtual int GetUsedBytes() const = 0;

    // The process-wide pool list, oldest pool first.
    static int GetPoolCount();
    static GPoolBase* GetFirstPool();
    GPoolBase* GetNextPool() const { return mNext; }

private:
    GPoolBase* mPrev = nullptr;
    GPoolBase* mNext = nullptr;
    friend struct GPoolList;
};

// Tells the console a pool grew (level 2, no channel, no text).
void GPoolReportGrowth(const char* typeName, int totalSlots);

// A free slot holds the next free slot's address in its first word and this
// marker in its second; a slot handed out has the second word cleared.
constexpr uint32_t kGPoolFreeMarker = 0x12345678u;

// One block of slots; also usable on its own as a pool that never grows.
template <class T>
class GPoolBlock {
public:
    static_assert(sizeof(T) >= sizeof(void*) + sizeof(uint32_t), "a slot must hold a link and a marker");
    static constexpr size_t kSlotSize = sizeof(T);

    GPoolBlock() = default;
    ~GPoolBlock() {
        FreeAll();
        if (mOwnsMemory && mSlots) EngineFree(mSlots);
    }
    GPoolBlock(const GPoolBlock&) = delete;
    GPoolBlock& operator=(const GPoolBlock&) = delete;

    void Init(int n) {
        mSlotCount = n;
        if (!mSlots) mSlots = static_cast<unsigned char*>(EngineAlloc(size_t(n) * kSlotSize));
        for (int i = 0; i < n; ++i) {
            unsigned char* slot = SlotAt(i);
            SetLink(slot, i + 1 < n ? SlotAt(i + 1) : nullptr);
            SetMarker(slot, kGPoolFreeMarker);
        }
        mFreeHead = n > 0 ? mSlots : nullptr;
        mFreeCount = n;
    }

    // Takes the head slot; null when the block is full.
    T* Alloc(bool construct) {
        if (mFreeCount <= 0) return nullptr;
        unsigned char* slot = mFreeHead;
        mFreeHead = GetLink(slot);
        SetMarker(slot, 0);
        if (construct) ::new (static_cast<void*>(slot)) T();
        --mFreeCount;
        ++mOperationCount;
        if (mSlotCount - mFreeCount > mPeakUse) mPeakUse = mSlotCount - mFreeCount;
        return reinterpret_cast<T*>(slot);
    }

    bool Contains(const void* p) const {
        auto a = reinterpret_cast<uintptr_t>(p);
        auto base = reinterpret_cast<uintptr_t>(mSlots);
        return mSlots && a >= base && a < base + size_t(mSlotCount) * kSlotSize;
    }

    int Free(void* p, bool destroy) {
        if (destroy) std::destroy_at(static_cast<T*>(p));
        unsigned char* slot = static_cast<unsigned char*>(p);
        SetLink(slot, mFreeHead);
        SetMarker(slot, kGPoolFreeMarker);
        mFreeHead = slot;
        ++mFreeCount;
        return ++mOperationCount;
    }

    // Gives back (destroying) every slot in use; returns how many.
    int FreeAll() {
        int n = 0;
        for (int i = 0; i < mSlotCount && mSlots; ++i) {
            unsigned char* slot = SlotAt(i);
            if (GetMarker(slot) != kGPoolFreeMarker) {
                Free(slot, true);
                ++n;
            }
        }
        return n;
    }

    const void* GetBase() const { return mSlots; }
    int GetSlotCount() const { return mSlotCount; }
    int GetFreeCount() const { return mFreeCount; }
    int GetOperationCount() const { return mOperationCount; }
    int GetPeakUse() const { return mPeakUse; }

private:
    unsigned char* SlotAt(int i) const { return mSlots + size_t(i) * kSlotSize; }
    static unsigned char* GetLink(const unsigned char* s) {
        unsigned char* v;
        std::memcpy(&v, s, sizeof v);
        return v;
    }
    static void SetLink(unsigned char* s, unsigned char* v) { std::memcpy(s, &v, sizeof v); }
    static uint32_t GetMarker(const unsigned char* s) {
        uint32_t v;
        std::memcpy(&v, s + sizeof(void*), sizeof v);
        return v;
    }
    static void SetMarker(unsigned char* s, uint32_t v) { std::memcpy(s + sizeof(void*), &v, sizeof v); }

    unsigned char* mFreeHead = nullptr;
    bool mOwnsMemory = true;
    int32_t mOperationCount = 0;
    int32_t mSlotCount = 0;
    int32_t mFreeCount = 0;
    unsigned char* mSlots = nullptr;
    int32_t mPeakUse = 0;
};

// A pool of T slots: Count slots in the first block, Grow in every later one.
// The blocks belong to the slot type and outlive the pool object until exit.
template <class T, int Count, int Grow>
class GPool : public GPoolBase {
public:
    struct BlockNode {
        GPoolBlock<T> block;
        BlockNode* next = nullptr;
        int age = 0; // its place in byAge
    };
    // Newest block first; frees every block at process exit. The blocks are also
    // kept in address order, so a free finds its block in a few steps however many
    // blocks the pool has grown, and oldest first with the newest that may have a
    // free slot marked, so taking a slot does not pass every full block.
    struct BlockList {
        BlockNode* head = nullptr;
        BlockNode** byAddress = nullptr;
        BlockNode** byAge = nullptr;
        int count = 0;
        int capacity = 0;
        int freeHint = -1; // every block newer than byAge[freeHint] is full
        BlockList() = default;
        BlockList(const BlockList&) = delete;
        BlockList& operator=(const BlockList&) = delete;
        ~BlockList() {
            while (BlockNode* n = head) {
                head = n->next;
                n->~BlockNode();
                EngineFree(n);
            }
            EngineFree(byAddress);
            EngineFree(byAge);
        }
        GPoolBlock<T>& PushFront(int slots) {
            auto* n = ::new (EngineAlloc(sizeof(BlockNode))) BlockNode;
            n->next = head;
            head = n;
            n->block.Init(slots);
            if (count == capacity) {
                const int grown = capacity ? capacity * 2 : 16;
                Regrow(byAddress, grown);
                Regrow(byAge, grown);
                capacity = grown;
            }
            int at = count;
            for (; at > 0 && Less(n, byAddress[at - 1]); --at) byAddress[at] = byAddress[at - 1];
            byAddress[at] = n;
            n->age = count;
            byAge[count] = n;
            freeHint = count;
            ++count;
            return n->block;
        }
        // The newest block with a free slot, as a walk from the head finds it; null
        // when every block is full.
        BlockNode* NewestWithRoom() {
            for (; freeHint >= 0; --freeHint)
                if (byAge[freeHint]->block.GetFreeCount() > 0) return byAge[freeHint];
            return nullptr;
        }
        void GotRoom(const BlockNode* n) {
            if (n->age > freeHint) freeHint = n->age;
        }
        // The block holding `p`; null when none does.
        BlockNode* Owner(const void* p) const {
            int lo = 0, hi = count; // the first block starting above p is at hi
            const auto a = reinterpret_cast<uintptr_t>(p);
            while (lo < hi) {
                const int mid = (lo + hi) / 2;
                if (reinterpret_cast<uintptr_t>(byAddress[mid]->block.GetBase()) <= a) lo = mid + 1;
                else hi = mid;
            }
            return lo > 0 && byAddress[lo - 1]->block.Contains(p) ? byAddress[lo - 1] : nullptr;
        }

    private:
        void Regrow(BlockNode**& table, int grown) {
            auto** bigger = static_cast<BlockNode**>(EngineAlloc(size_t(grown) * sizeof(BlockNode*)));
            if (!bigger) throw std::bad_alloc();
            if (count) std::memcpy(static_cast<void*>(bigger), table, size_t(count) * sizeof(BlockNode*));
            EngineFree(table);
            table = bigger;
        }
        static bool Less(const BlockNode* a, const BlockNode* b) {
            return reinterpret_cast<uintptr_t>(a->block.GetBase()) < reinterpret_cast<uintptr_t>(b->block.GetBase());
        }
    };

    static BlockList& GetBlockList() {
        static BlockList list;
        return list;
    }

    GPool() { GetBlockList().PushFront(Count); }

    // A pool of this kind built on first use, for types whose pool no static
    // initialiser builds.
    static GPool& GetPool() {
        static GPool pool;
        return pool;
    }
    // Gives the slot back without running a destructor (the caller has).
    bool Delete(T* object) { return Free(object, false); }

    T* Alloc(bool construct) {
        for (;;) {
            if (BlockNode* n = GetBlockList().NewestWithRoom()) return n->block.Alloc(construct);
            int total = 0;
            for (BlockNode* n = GetBlockList().head; n; n = n->next) total += n->block.GetSlotCount();
            GetBlockList().PushFront(Grow);
            GPoolReportGrowth(GetTypeName(), total + Grow);
        }
    }

    // False, changing nothing, when no block of this pool holds `p`.
    bool Free(void* p, bool destroy) {
        BlockList& list = GetBlockList();
        BlockNode* n = list.Owner(p);
        if (!n) return false;
        n->block.Free(p, destroy);
        list.GotRoom(n);
        return true;
    }

    const char* GetTypeName() const override { return typeid(T).name(); }
    int GetInitialCount() const override { return Count; }
    int GetGrowCount() const override { return Grow; }
    int GetBlockCount() const override {
        int n = 0;
        for (BlockNode* b = GetBlockList().head; b; b = b->next) ++n;
        return n;
    }
    int GetTotalBytes() const override {
        int bytes = 0;
        for (BlockNode* b = GetBlockList().head; b; b = b->next) bytes += b->block.GetSlotCount() * int(sizeof(T));
        return bytes;
    }
    int GetUsedBytes() const override {
        int bytes = 0;
        for (BlockNode* b = GetBlockList().head; b; b = b->next)
            bytes += (b->block.GetSlotCount() - b->block.GetFreeCount()) * int(sizeof(T));
        return bytes;
    }
};
