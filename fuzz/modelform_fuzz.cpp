// Reads arbitrary bytes as a chunked model file, then walks every record it kept: no read
// may pass the bytes and every kept index must be below its primitive's vertex count.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <memory>
#include <vector>

#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/mesh/modelfile.h"
#include "zr/supervisor/mesh/zrpmesh.h"
#include "zr/supervisor/mesh/zrprimitive.h"

namespace {

// A kept description over the object's indexed triangle lists (primitive i: the first of
// material name i): when it passes validation, every level is reached and left again.
size_t RefineEveryLevel(const modelfile::Object& o)
{
    if (!o.progressive.present)
        return 0;
    std::vector<ZRPrimitive*> owned, prims;
    for (const auto& name : o.progressive.materials) {
        ZRPrimitive* found = nullptr;
        for (const auto& p : o.primitives)
            if (p.Type() == 6 && p.hasmaterial && p.material == name && p.numitems > 0) {
                found = NewPrimitive(6, p.numitems, int(p.indices.size()), false);
                for (size_t i = 0; i < p.indices.size(); i++)
                    found->indices[i] = p.indices[i];
                owned.push_back(found);
                break;
            }
        prims.push_back(found);
    }
    size_t level = 0;
    {
        ZRPMesh mesh;
        auto records = std::make_shared<ZRPMesh::Records>(o.progressive.records);
        std::vector<ZRMaterial*> none(prims.size(), nullptr);
        if (mesh.SetDescription(records, none, prims)) {
            mesh.SetLevel(mesh.GetRecordCount());
            level = size_t(mesh.GetLevel());
            mesh.SetErrorThreshold(0.0f);
            mesh.SetLevel(0);
        }
    }
    for (ZRPrimitive* p : owned) {
        p->FreeData();
        ZRfree(p);
    }
    return level;
}

}  // namespace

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
        total += o.primitives.size() + RefineEveryLevel(o);
    }
    return total == size_t(-1);
}
