// The vtable slot of a virtual member function under the Itanium C++ ABI (g++ and clang):
// a pointer to a virtual member holds 1 + the byte offset of its slot. -1 for a non-virtual one.
// The interface contract tests use it to check slot orders against the documented tables.
#pragma once

#include <cstdint>
#include <cstring>

template <typename F>
int VSlot(F f)
{
    static_assert(sizeof(F) == 2 * sizeof(void*));
    uintptr_t raw[2];
    std::memcpy(raw, &f, sizeof raw);
    if ((raw[0] & 1) == 0) return -1;
    return int((raw[0] - 1) / sizeof(void*));
}
