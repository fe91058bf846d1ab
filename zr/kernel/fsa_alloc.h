// Fixed-size record pools.
//
// FSA_Alloc<Size, Count> hands out Size-byte elements from blocks of Size * Count bytes.
// Each instantiation keeps one free list of its own. An empty list is refilled with one new
// block: its first element is handed out at once and the others are linked in address order in
// front of the old list. A released element goes back to the head of the list. Blocks are
// never returned to the system. Like the rest of the game thread's state, a pool takes no lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zr/kernel/zrmalloc.h"

template <size_t Size, size_t Count>
class FSA_Alloc {
    static_assert(Size >= sizeof(void*), "an element must hold the free-list link");
    static_assert(Size % alignof(void*) == 0, "elements must keep the free-list link aligned");
    static_assert(Count >= 1, "a block holds at least one element");

public:
    static constexpr size_t kElementSize = Size;
    static constexpr size_t kElementsPerBlock = Count;
    static constexpr size_t kBlockSize = Size * Count;

    // One element of Size bytes (uninitialised). Never null: a failed refill stops the program.
    static void* Alloc() {
        if (!s_free) return Refill();
        Link* elem = s_free;
        s_free = elem->next;
        return elem;
    }

    // Puts an element taken from this pool back at the head of the free list; null is ignored.
    static void Free(void* element) {
        if (!element) return;
        Link* elem = static_cast<Link*>(element);
        elem->next = s_free;
        s_free = elem;
    }

private:
    struct Link {
        Link* next;
    };

    static void* Refill() {
        unsigned char* block = static_cast<unsigned char*>(ZRmalloc(kBlockSize));
        // Elements 1 .. Count-1 in address order, the last one pointing at the old list.
        Link* head = s_free;
        for (size_t i = Count; i-- > 1;) {
            Link* elem = reinterpret_cast<Link*>(block + i * Size);
            elem->next = head;
            head = elem;
        }
        s_free = head;
        return block;
    }

    static inline Link* s_free = nullptr;
};
