#pragma once
// PhysPool: fixed-size blocks for the small records the step creates and
// deletes as overlaps begin and end (pairs and their contacts). Blocks are
// carved from slabs in address order and recycled through a free list, so
// that a step allocates nothing from the system once the slabs exist and the
// records created together lie together in memory. The slabs are kept for the
// life of the process. Main thread only, like the rest of the engine.
//
// Under AddressSanitizer the blocks come from the ordinary allocator instead,
// so that a use after delete is still caught.
#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define PHYS_POOL_USES_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PHYS_POOL_USES_HEAP 1
#endif
#endif

template <class T, std::size_t BlocksPerSlab = 256>
class PhysPool
{
public:
    static void* Allocate(std::size_t size)
    {
#if defined(PHYS_POOL_USES_HEAP)
        return ::operator new(size);
#else
        (void)size;
        if (!s_free)
            Refill();
        Block* block = s_free;
        s_free = block->next;
        return block;
#endif
    }

    static void Release(void* p)
    {
#if defined(PHYS_POOL_USES_HEAP)
        ::operator delete(p);
#else
        if (!p)
            return;
        Block* block = static_cast<Block*>(p);
        block->next = s_free;
        s_free = block;
#endif
    }

private:
    union Block
    {
        Block* next;
        alignas(alignof(T)) unsigned char bytes[sizeof(T)];
    };

    static void Refill()
    {
        Block* slab = static_cast<Block*>(::operator new(sizeof(Block) * BlocksPerSlab));
        for (std::size_t i = 0; i + 1 < BlocksPerSlab; ++i)
            slab[i].next = &slab[i + 1];
        slab[BlocksPerSlab - 1].next = s_free;
        s_free = slab;
    }

    static inline Block* s_free = nullptr;
};

// Gives a class pooled allocation: its `new` and `delete` go through
// PhysPool (the class must not be derived from).
#define PHYS_POOLED(T) \
    static void* operator new(std::size_t size) { return PhysPool<T>::Allocate(size); } \
    static void operator delete(void* p) { PhysPool<T>::Release(p); }
