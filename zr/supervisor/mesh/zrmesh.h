// ZRMesh: a reference-counted mesh of primitive lists (opaque and translucent entries), the
// driver buffers of its entries, its hierarchy nodes and its material variants.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "zr/math/gvector.h"
#include "zr/math/quaternion.h"
#include "zr/supervisor/mesh/zrprimitive.h"

class ZRGL;
class ZRGLVB;
class ZRGLIB;

// One hierarchy node of a model file.
struct ZRMeshNode {
    char* name = nullptr;
    gvector position{0, 0, 0};
    quaternion orientation;
    int32_t type = 0;
    void* extra = nullptr;
    uint32_t extrabytes = 0;
};
// The node's text tag: its extra bytes up to the first zero byte; empty when it has none.
std::string ZRMeshNodeTag(const ZRMeshNode& node);

// A material spec: a suffix, then key/value pairs ("glow;Glow=\"0.5\";").
struct ZRMaterialSpec {
    std::string suffix;
    std::vector<std::pair<std::string, std::string>> pairs;
};
// Parses a spec; with astc the first ".dds" of each value becomes ".astc". Parsing stops at
// a value without its closing quote (the pairs before it are kept).
void ParseMaterialSpec(const char* spec, bool astc, ZRMaterialSpec& out);
// Whether texture names in material specs are rewritten to ".astc" (the ASTC texture mode).
extern bool g_materialSpecASTC;

// The effect system's side of effect materials, installed by the effect manager (null
// without one): the renderer material of an effect material, and the effect-material variant
// of an entry for a spec.
extern ZRMaterial* (*g_fxMaterialRenderMaterial)(FXMaterial* material);
extern FXMaterial* (*g_fxMaterialVariant)(const ZROPrimitive* entry, const ZRMaterialSpec& spec, bool translucent);
// The effect material of the effect-database item of that name (null when the database has
// none).
extern FXMaterial* (*g_fxNamedMaterial)(const char* name);

class ZRMesh {
public:
    ZRMesh() = default;
    ZRMesh(const ZRMesh&) = delete;
    ZRMesh& operator=(const ZRMesh&) = delete;
    virtual ~ZRMesh();

    // The mesh with one more reference.
    virtual ZRMesh* NewInstance();
    // The variant of this mesh for a material spec (see ParseMaterialSpec), made once per
    // suffix and kept by the mesh manager; with a new reference.
    virtual ZRMesh* ApplyMaterialSpec(const char* spec);
    // Draws the opaque entries (pass 0) or the translucent ones (other passes).
    virtual void Render(ZRGL* gl, int pass);
    // Builds driver buffers for the entries that have normals and texture coordinates
    // (nothing for a variant, which draws through its source entries).
    virtual void CreateBuffers();
    // Destroys every entry's driver buffers.
    virtual void ReleaseBuffers();
    // Adds an entry: translucent when the primitive's material has flag bit 0.
    virtual ZROPrimitive* AddPrimitive(ZRPrimitive* prim, ZRGLVB* vb, ZRGLIB* ib, ZROPrimitive* source,
                                       FXMaterial* fxmaterial);

    // Drops one reference; the last one deletes the mesh. Answers the references left.
    int Release()
    {
        const int before = m_refcount--;
        if (before <= 1) {
            delete this;
            return 0;
        }
        return before - 1;
    }
    int GetRefCount() const { return m_refcount; }

    ZRMesh* m_source = nullptr;
    int32_t m_refcount = 1;  // the creator's (the mesh map's for a loaded mesh)
    float m_radius = 0;
    float m_sqradius = 0;
    std::vector<ZRMeshNode>* m_nodes = nullptr;  // shared with the variants, owned by the source
    int32_t m_progressive = 0;
    std::vector<ZROPrimitive*> m_opaque;
    std::vector<ZROPrimitive*> m_translucent;

protected:
    void CreateEntryBuffers(ZRGL* gl, ZROPrimitive* entry);
};

// The vertex format and stride CreateBuffers gives a primitive: 530 (40 bytes) with a
// second texture set, else 274 (32 bytes); 0 without normals or texture coordinates.
unsigned ZRMeshBufferFormat(const ZRPrimitive* prim, unsigned* stride);
