// Reads arbitrary bytes as a chunked model file, then walks every record it kept: no read
// may pass the bytes and every kept index must be below its primitive's vertex count.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "zr/supervisor/modelfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    modelfile::Form form = modelfile::ReadForm(data, size);
    size_t total = 0;
    for (auto& m : form.materials)
        for (auto& c : m.chunks)
            total += c.name.size();
    for (auto& o : form.objects) {
        for (auto& p : o.primitives) {
            if (p.numitems < 0 || p.numitems > modelfile::kMaxItems)
                std::abort();
            for (uint16_t i : p.indices)
                if (i >= p.numitems)
                    std::abort();
            if (!p.positions.empty() && p.positions.size() != size_t(p.numitems) * 3)
                std::abort();
            if (!p.normals.empty() && p.normals.size() != size_t(p.numitems) * 3)
                std::abort();
            if ((p.Type() == 6 || p.Type() == 7) && (p.typeword & 0x2000) &&
                p.texcoords.size() != size_t(p.numitems) * 4)
                std::abort();
        }
        for (auto& r : o.progressive.records)
            for (auto& ch : r.changes)
                if (ch.primitive >= o.progressive.materials.size())
                    std::abort();
        modelfile::BakeFullDetail(o);
        total += o.primitives.size();
    }
    return total == size_t(-1);
}
