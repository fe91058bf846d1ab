// ZRMesh: a reference-counted mesh of primitive lists. Only its reference count exists so
// far; the primitive lists, buffers and hierarchy come with the model reader.
#pragma once

#include <cstdint>

class ZRMesh {
public:
    ZRMesh() = default;
    ZRMesh(const ZRMesh&) = delete;
    ZRMesh& operator=(const ZRMesh&) = delete;
    virtual ~ZRMesh() = default;

    // The mesh with one more reference.
    ZRMesh* NewInstance()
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

private:
    int32_t m_refcount = 1;  // the creator's (the mesh map's for a loaded mesh)
};
