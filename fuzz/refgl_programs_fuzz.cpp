// Input: a program text. Every variant header is looked for with its end marker, and the
// parameter declarations of the whole text and of each variant are read and looked up.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "zr/zrgl/refgl/refgl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* t = text.c_str();
    const char* stop = t + std::strlen(t);
    static const char* const kHeaders[] = {"!!ARBvp1.0", "!!ARBvp3.0", "!!ATIvs1.0",
                                           "!!ARBfp1.0", "!!ARBfp3.0", "!!ATIfs1.0"};
    for (const char* header : kHeaders) {
        const char* begin = nullptr;
        const char* end = nullptr;
        if (FindProgramVariant(t, header, begin, end)) {
            if (begin < t || end > stop || end < begin || std::strncmp(begin, header, std::strlen(header)) != 0)
                __builtin_trap();
            OGLEffect e(nullptr, 0, 0, 0);
            e.ReadDeclarations(begin, end);
        }
    }
    OGLEffect all(nullptr, 0, 0, 0);
    all.ReadDeclarations(t, stop);
    ZRGLBindIter it{};
    all.GetBindByName("a", &it);
    if (all.IsBindValid(&it, nullptr) && int32_t(it.data[0]) < 0)
        __builtin_trap();
    return 0;
}
