// Allocation that stops the program instead of returning null, and the assertion routine.
// These are compiled into the renderer plug-ins as well: keep them free of other dependencies.
#pragma once

#include <cstddef>

extern "C" {
void* ZRmalloc(size_t size);
void* ZRrealloc(void* block, size_t size);
void ZRfree(void* block);
char* ZRstrdup(const char* text);
// Prints "\nAssertion failed!\n<file>:<line>\nExpression: <expression>\n" to standard output and aborts.
[[noreturn]] void _ZRassert(const char* expression, const char* file, unsigned line);
}

#define ZRASSERT(cond) ((cond) ? (void)0 : _ZRassert(#cond, __FILE__, __LINE__))
