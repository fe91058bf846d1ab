// Finds both kinds of section in the fuzz bytes and reads each section found whole.
#include <cstddef>
#include <cstdint>

#include "zr/zrgl/glcore4/glslsource.h"

namespace {
volatile char g_sink;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    for (bool fragment : {false, true}) {
        const GLSLSection s = FindGLSLSection(text, size, fragment);
        if (!s.found)
            continue;
        if (s.start > s.end || s.end > size)
            __builtin_trap();
        char x = 0;
        for (size_t i = s.start; i < s.end; i++)
            x ^= text[i];
        g_sink = x;
        g_sink = char(GLSLNeedsFogVariant(text, size, s, fragment));
    }
    return 0;
}
