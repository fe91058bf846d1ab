// The mesh manager's .lod list reader on arbitrary list contents, with two meshes mapped so
// that found and missing names both occur.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zr/archive/media.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/mesh/meshcache.h"
#include "zr/supervisor/mesh/meshobject.h"
#include "zr/supervisor/mesh/zrmesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool mapped = [] {
        for (const char* name : {"a", "b"}) {
            auto* m = new ZRMesh;
            m->m_radius = 1;
            RegisterMesh(m, name);
        }
        return true;
    }();
    (void)mapped;
    void* copy = ZRmalloc(size ? size : 1);
    if (size)
        std::memcpy(copy, data, size);
    MediaFile* f = MediaOpenMemory(copy, size);
    if (!f)
        return 0;
    ZRMeshObject* o = LoadMeshObjectList(f, "fuzz.lod", 0);
    MediaClose(f);
    delete o;
    return 0;
}
