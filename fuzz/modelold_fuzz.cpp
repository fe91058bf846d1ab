// Reads arbitrary bytes as an old-format model file: the header, directory and materials,
// then the objects of a few names, built into primitives from their faces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "zr/supervisor/mesh/modelfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace modelfile;
    const OldFile file = ReadOldHeader(data, size);
    size_t total = 0;
    std::vector<std::string> names;
    for (auto& e : file.directory)
        names.push_back(e.first);
    // Fixed names are looked up besides the directory's own, so a lookup can also miss.
    for (const char* n : {"box", "first", "second", ""})
        names.push_back(n);
    for (const auto& name : names) {
        OldObject obj;
        std::string error;
        if (!FindOldObject(file, data, size, name.c_str(), obj, error))
            continue;
        // BuildOldFaces works on this copy, which starts with the primitives the object already
        // has; without faces those are checked as they are.
        std::vector<OldObject::Prim> prims = obj.prims;
        std::vector<bool> textured(file.materials.size());
        // Odd material indices count as textured, so one file can exercise both cases: of three
        // materials, only index 1 is.
        for (size_t i = 0; i < textured.size(); i++)
            textured[i] = i & 1;
        if (!obj.faces.empty() && !BuildOldFaces(obj, textured, prims, error))
            continue;
        for (auto& p : prims) {
            // With an empty material table, any primitive at all aborts here.
            if (p.material < 0 || size_t(p.material) >= file.materials.size())
                std::abort();
            for (uint16_t i : p.prim.indices)
                if (i >= p.prim.numitems)
                    std::abort();
            total += p.prim.indices.size();
        }
    }
    // Comparing the sum keeps the index counts in use.
    return total == size_t(-1);
}
