// The mesh material-spec parser on arbitrary text, with and without the texture rewrite.
#include <cstddef>
#include <cstdint>
#include <string>

#include "zr/supervisor/mesh/zrmesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (bool astc : {false, true}) {
        ZRMaterialSpec spec;
        ParseMaterialSpec(text.c_str(), astc, spec);
        if (spec.suffix.size() > text.size())
            __builtin_trap();
    }
    return 0;
}
