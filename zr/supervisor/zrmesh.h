// ZRMesh: a reference-counted mesh of primitive lists (an opaque and a translucent list of
// entries), with its bounding radius and the hierarchy nodes of its model file.
#pragma once

#include <cstdint>
#include <vector>

#include "zr/math/gvector.h"
#include "zr/math/quaternion.h"
#include "zr/supervisor/zrprimitive.h"

class ZRGL;

// One hierarchy node of a model object (a node of type 1 names a sub-object).
struct ZRMeshNode {
    char* name = nullptr;
    gvector position{0, 0, 0};
    quaternion orientation{0, 0, 0, 1};
    int32_t type = 0;
    void* extra = nullptr;  // the opaque bytes after the type (engine allocator), null when none
    uint32_t extrabytes = 0;
};

class ZRMesh {
public:
    ZRMesh() = default;
    ZRMesh(const ZRMesh&) = delete;
    ZRMesh& operator=(const ZRMesh&) = delete;
    // A mesh with no source frees its entries' primitives and buffers, releases their
    // materials and frees its nodes; an instance frees only its own lists.
    virtual ~ZRMesh();

    // The mesh with one more reference.
    virtual ZRMesh* NewInstance()
    {
        m_refcount++;
        return this;
    }
    // Drops one reference; the last one deletes the mesh. Answers the references left.
    int Release()
    {
        const int left = --m_refcount;
        if (left <= 0)
            delete this;
        return left;
    }
    int GetRefCount() const { return m_refcount; }

    // Builds the driver buffers of every entry (translucent list, then opaque) through the
    // current driver; nothing for an instance.
    virtual void CreateBuffers();
    // Destroys every entry's buffers through the current driver.
    virtual void ReleaseBuffers();
    // Appends an entry: to the translucent list when the primitive's material has flag bit 0,
    // else to the opaque list. The effect material is kept with the entry.
    virtual ZROPrimitive* AddPrimitive(ZRPrimitive* primitive, ZRGLVB* vb, ZRGLIB* ib, ZROPrimitive* source,
                                       FXMaterial* fxmaterial);

    ZRMesh* m_source = nullptr;  // the mesh this one was made from (null when read from a file)
    int32_t m_refcount = 1;      // the creator's (the mesh map's for a loaded mesh)
    float m_radius = 0;
    float m_sqradius = 0;
    std::vector<ZRMeshNode>* m_nodes = nullptr;  // owned by a mesh without a source; null when none
    int32_t m_progressive = 0;
    std::vector<ZROPrimitive*> m_opaque;  // entries made by AddPrimitive
    std::vector<ZROPrimitive*> m_translucent;
};
