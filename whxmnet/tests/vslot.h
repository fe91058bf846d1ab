// The table slot of a virtual member function under the Itanium C++ ABI (g++ and clang):
// a pointer to a virtual member holds 1 + the byte offset of its slot.
#pragma once

#include <cstddef>
#include <cstring>

template <typename F>
std::ptrdiff_t VSlot(F f)
{
    static_assert(sizeof(F) == 2 * sizeof(std::ptrdiff_t));
    std::ptrdiff_t raw[2];
    std::memcpy(raw, &f, sizeof raw);
    if ((raw[0] & 1) == 0) return -1;  // not virtual
    return (raw[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}
