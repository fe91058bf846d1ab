/*
 * Wraps the C heap so that a failed ZRmalloc or ZRstrdup ends in _ZRassert.
 */
#include "zr/kernel/zrmalloc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {

void* ZRmalloc(size_t size) {
    void* ptr = malloc(size);
    if (!ptr) _ZRassert("ptr", "../../zr/kernel/zrmalloc", 55);
    return ptr;
}

void* ZRrealloc(void* block, size_t size) { return realloc(block, size); }

void ZRfree(void* block) { free(block); }

char* ZRstrdup(const char* text) {
    if (!text) return nullptr;
    size_t len = strlen(text) + 1;
    char* newstr = static_cast<char*>(malloc(len));
    if (!newstr) _ZRassert("newstr", "../../zr/kernel/zrmalloc", 87);
    // Reached only with a block, since _ZRassert does not return; len counts the terminating zero.
    memcpy(newstr, text, len);
    return newstr;
}

void _ZRassert(const char* expression, const char* file, unsigned line) {
    printf("\nAssertion failed!\n%s:%u\nExpression: %s\n", file, line, expression);
    // abort need not flush streams, so the report could be lost without this.
    fflush(stdout);
    abort();
}

}  // extern "C"
