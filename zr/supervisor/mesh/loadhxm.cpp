// The model readers: the parsed records of modelfile.cpp turned into meshes, materials and
// textures of the supervisor.
#include "zr/supervisor/mesh/loadhxm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zr/archive/media.h"
#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/effects/effectinfo.h"
#include "zr/supervisor/mesh/modelfile.h"
#include "zr/supervisor/mesh/modelmaterials.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrmesh.h"
#include "zr/supervisor/mesh/zrpmesh.h"

namespace {

// The whole file through the archive layer; false when it cannot be opened.
bool ReadWholeFile(const char* path, std::vector<uint8_t>& out)
{
    // A null path takes the same way out as a file that cannot be opened, so callers need no check
    // of their own.
    MediaFile* f = path ? MediaOpen(path, "rb", nullptr) : nullptr;
    if (!f)
        return false;
    MediaSeek(f, 0, 2);
    // The size is the position after a seek to the end; the second seek goes back to the start so
    // that the read covers the whole file.
    const int64_t size = MediaTell(f);
    MediaSeek(f, 0, 0);
    out.clear();
    if (size > 0) {
        out.resize(size_t(size));
        // Cuts the buffer to the count the read answered, so a short read leaves no zero bytes at
        // the tail for the parser. An empty file skips this and still answers true, with out
        // empty.
        out.resize(size_t(MediaRead(out.data(), uint64_t(size), f)));
    }
    MediaClose(f);
    return true;
}

// An empty array gives null instead of a zero-length block, so a primitive without normals or
// texture coordinates simply has a null pointer there. The copy is a ZRmalloc block of its own
// because the parsed vectors end with the loader.
float* CopyFloats(const std::vector<float>& v)
{
    if (v.empty())
        return nullptr;
    auto* p = static_cast<float*>(ZRmalloc(v.size() * sizeof(float)));
    std::memcpy(p, v.data(), v.size() * sizeof(float));
    return p;
}

// A primitive record holding copies of the parsed arrays.
ZRPrimitive* MakePrimitive(const modelfile::Primitive& src, ZRMaterial* material)
{
    auto* p = static_cast<ZRPrimitive*>(ZRmalloc(sizeof(ZRPrimitive)));
    // Whatever the source does not provide stays zero or null, which the branches below rely on
    // when they skip a field.
    std::memset(p, 0, sizeof *p);
    p->material = material;
    const uint32_t word = src.typeword;  // stored whole: type, flags and the zero half
    // Four bytes are written from the offset of type onward, so the fields right behind type are
    // filled too. Their layout in ZRPrimitive must keep matching the stored word.
    std::memcpy(reinterpret_cast<uint8_t*>(p) + offsetof(ZRPrimitive, type), &word, 4);
    p->numitems = src.numitems;
    p->positions = CopyFloats(src.positions);
    // Textured points take a point size; texture coordinates and normals are copied for the other
    // types only.
    if (src.Type() == ZRPRIM_TEXTUREDPOINTS) {
        p->pointsize = src.pointsize;
    } else {
        p->texcoords = CopyFloats(src.texcoords);
        p->normals = CopyFloats(src.normals);
    }
    if (src.Type() == ZRPRIM_TRIANGLES || src.Type() == ZRPRIM_INDEXEDSTRIP) {
        // The count is set for both indexed types, even when it is 0; the index pointer then keeps
        // the null of the memset. Indices are 16 bits wide, so 300 of them take 600 bytes.
        p->data.trianglearray.numindices = int32_t(src.indices.size());
        if (!src.indices.empty()) {
            p->indices = static_cast<uint16_t*>(ZRmalloc(src.indices.size() * 2));
            std::memcpy(p->indices, src.indices.data(), src.indices.size() * 2);
        }
    }
    return p;
}

// Without an effect database no name counts as an effect item, and every model material is
// applied.
bool IsEffectItem(const char* name)
{
    ZREffectInfoLists* db = GetEffectInfoLists();
    return db && name && db->HasItem(name);
}

// The material of a primitive named material: the effect material of an effect-database
// item of that name (which supplies the renderer material), else the supervisor's material
// of the name; a new unnamed material for a primitive without a name.
void AddObjectPrimitive(ZRSupervisor* s, ZRMesh* mesh, const modelfile::Primitive& src)
{
    FXMaterial* fx = nullptr;
    // Both hooks are function pointers that may be null, so the effect lookup needs the two of
    // them as well as a material name.
    if (src.hasmaterial && g_fxNamedMaterial && g_fxMaterialRenderMaterial) {
        fx = g_fxNamedMaterial(src.material.c_str());
        // An effect material that has no renderer material yet is ignored, and the primitive falls
        // back to the supervisor's material.
        if (fx && !g_fxMaterialRenderMaterial(fx))
            fx = nullptr;
    }
    // Just one of the two is set: with an effect material the primitive's own material stays null
    // and fx goes to AddPrimitive instead.
    ZRMaterial* material = fx ? nullptr : s->GetMaterial(src.hasmaterial ? src.material.c_str() : nullptr);
    mesh->AddPrimitive(MakePrimitive(src, material), nullptr, nullptr, nullptr, fx);
}

// A mesh of one parsed object of a form. An object with a progressive description is read
// into a progressive mesh and baked at full detail; a description that does not fit the
// object's primitives is dropped and the object kept whole.
ZRMesh* BuildObjectMesh(ZRSupervisor* s, modelfile::Object& o, const char* path)
{
    // While the object is read, pm and mesh are the same object; a non-null pm later tells that a
    // progressive description has to be dealt with.
    ZRPMesh* pm = o.progressive.present ? new ZRPMesh : nullptr;
    ZRMesh* mesh = pm ? pm : new ZRMesh;
    mesh->m_radius = o.radius;
    mesh->m_sqradius = o.sqradius;
    // The node list is allocated only when there are nodes, so a null m_nodes means no hierarchy,
    // which LoadSubObjects tests for.
    if (!o.nodes.empty())
        mesh->m_nodes = new std::vector<ZRMeshNode>;
    for (const modelfile::Node& n : o.nodes) {
        ZRMeshNode node;
        node.name = ZRstrdup(n.name.c_str());
        node.position = gvector{n.position[0], n.position[1], n.position[2]};
        node.orientation = quaternion{n.orientation[0], n.orientation[1], n.orientation[2], n.orientation[3]};
        node.type = n.type;
        if (!n.extra.empty()) {
            node.extrabytes = uint32_t(n.extra.size());
            node.extra = ZRmalloc(n.extra.size());
            std::memcpy(node.extra, n.extra.data(), n.extra.size());
        }
        mesh->m_nodes->push_back(node);
    }
    // The primitives must be in the mesh before SetDescription, which is judged against them.
    for (const modelfile::Primitive& src : o.primitives)
        AddObjectPrimitive(s, mesh, src);
    if (pm) {
        std::vector<ZRMaterial*> materials;
        for (const std::string& name : o.progressive.materials)
            materials.push_back(s->GetMaterial(name.c_str()));
        // The records are moved out, not copied, so the parsed object's description is spent after
        // this.
        auto records = std::make_shared<ZRPMesh::Records>(std::move(o.progressive.records));
        if (pm->SetDescription(std::move(records), std::move(materials))) {
            mesh = pm->Bake(0.0f);
        } else {
            LogPrintf("Error: object %s: description dropped: it does not fit the primitives in %s.\n",
                      o.name.c_str(), path);
            // A plain mesh takes over the primitives, nodes and radii. The swaps leave the
            // progressive mesh without them, so its release below cannot take them along.
            mesh = new ZRMesh;
            mesh->m_radius = pm->m_radius;
            mesh->m_sqradius = pm->m_sqradius;
            mesh->m_opaque.swap(pm->m_opaque);
            mesh->m_translucent.swap(pm->m_translucent);
            std::swap(mesh->m_nodes, pm->m_nodes);
        }
        // In both branches mesh now points to another object, and the progressive mesh was only a
        // means of building it.
        pm->Release();
    }
    // Comes last so that the buffers belong to the mesh that is answered, baked or plain, and not
    // to the progressive one just released.
    mesh->CreateBuffers();
    return mesh;
}

// Silent for a null mesh name, since a caller that reads the whole file asked for no particular
// mesh.
void CantLoad(const char* meshName, const char* path)
{
    if (meshName) {
        printf("LoadZRMeshes: Can't load '%s' in '%s'\n", meshName, path ? path : "(null)");
        fflush(stdout);
    }
}

}  // namespace

ZRMesh* LoadZRMeshes(const char* meshName, const char* path, ZRSupervisor* s, ZRMeshLoadedFunc callback)
{
    std::vector<uint8_t> data;
    if (!s || !ReadWholeFile(path, data)) {
        CantLoad(meshName, path);
        return nullptr;
    }
    ZRMesh* found = nullptr;
    if (modelfile::IsForm(data.data(), data.size())) {
        modelfile::Form form = modelfile::ReadForm(data.data(), data.size());
        for (const std::string& e : form.errors)
            LogPrintf("Error: %s in %s.\n", e.c_str(), path);
        std::vector<ZRMaterial*> kept;
        // Chunks are handled in file order, so a material is filled in before the objects that
        // follow it. The index of a chunk counts within the list of its own kind.
        for (const modelfile::FormChunk& c : form.order) {
            if (c.kind == modelfile::FormChunk::MATERIAL) {
                const modelfile::Material& m = form.materials[c.index];
                if (IsEffectItem(m.name.c_str()))
                    continue;  // effect materials win over model materials
                ZRMaterial* mat = s->GetMaterial(m.name.c_str());
                ApplyModelMaterial(s, mat, m);
                // The reference is held until every object is built and is given back after the
                // loop, so a material cannot vanish before a later object asks for it by name.
                kept.push_back(mat);
                continue;
            }
            modelfile::Object& o = form.objects[c.index];
            if (o.failed || !o.hasmesh)
                continue;  // damaged (logged above), or no sub-chunk made a mesh
            ZRMesh* mesh = BuildObjectMesh(s, o, path);
            // Names that agree in their first 128 characters count as equal.
            const bool wanted = meshName && std::strncmp(o.name.c_str(), meshName, 128) == 0;
            if (callback)
                callback(mesh, o.name.c_str());
            // With a callback, the callback has the loader's reference and found is only a
            // borrowed pointer. Without one, the caller gets the reference of found, so an earlier
            // match is released when a later one replaces it, and unwanted meshes are released at
            // once.
            if (wanted) {
                if (!callback && found)
                    found->Release();
                found = mesh;
            } else if (!callback) {
                mesh->Release();
            }
        }
        for (ZRMaterial* m : kept)
            s->ReleaseMaterial(m);
    }
    if (meshName && !found) {
        LogPrintf("Error: Couldn't find %s in file %s.\n", meshName, path);
        CantLoad(meshName, path);
    }
    return found;
}

ZRMesh* MakePlaceholderMesh()
{
    auto* mesh = new ZRMesh;
    auto* p = static_cast<ZRPrimitive*>(ZRmalloc(sizeof(ZRPrimitive)));
    std::memset(p, 0, sizeof *p);
    GenerateSpherePrimitive(4, 2, false, false, false, p, 2.0f);
    // Made directly and not through a supervisor, so the placeholder can also be built when
    // LoadHXM was given none.
    auto* m = new ZRMaterial;
    m->diffuse = gcolor{1, 1, 1, 1};
    m->illumination = 1.0f;
    p->material = m;
    mesh->AddPrimitive(p, nullptr, nullptr, nullptr, nullptr);
    return mesh;
}

namespace {

ZRMesh* Placeholder(const char* meshName, ZRMeshLoadedFunc callback)
{
    // The callback gets the sphere under the requested name. With RegisterMesh it is mapped like a
    // real mesh, and the next LoadMesh of that name finds it without reading the file again.
    ZRMesh* mesh = MakePlaceholderMesh();
    if (callback)
        callback(mesh, meshName);
    return mesh;
}

}  // namespace

ZRMesh* LoadHXM(const char* meshName, const char* path, ZRSupervisor* s, ZRMeshLoadedFunc callback)
{
    std::vector<uint8_t> data;
    if (!ReadWholeFile(path, data)) {
        LogPrintMsg(44, path ? path : "(null)");
        return Placeholder(meshName, callback);
    }
    const modelfile::OldFile file = modelfile::ReadOldHeader(data.data(), data.size());
    // Leaves before any callback, so nothing is mapped under the name.
    if (file.version == modelfile::OldVersion::NONE)
        return nullptr;
    if (!file.error.empty()) {
        LogPrintf("Error: %s in %s.\n", file.error.c_str(), path);
        return Placeholder(meshName, callback);
    }
    modelfile::OldObject obj;
    std::string error;
    // A null supervisor or mesh name ends the test before the search and leaves error empty, so
    // the log line that prints meshName is not reached with a null.
    if (!s || !meshName || !modelfile::FindOldObject(file, data.data(), data.size(), meshName, obj, error)) {
        if (!error.empty())
            LogPrintf("Error: %s: %s in %s.\n", meshName, error.c_str(), path);
        return Placeholder(meshName, callback);
    }
    std::vector<modelfile::OldObject::Prim> prims;
    const bool t4 = file.version == modelfile::OldVersion::TEST4B || file.version == modelfile::OldVersion::TEST4;
    std::vector<ZRMaterial*> materials;  // one per primitive, in order
    // These two versions come with finished primitives, and the material is converted once per
    // primitive: material indices 0, 0, 2 make three conversions. The other versions convert each
    // file material once and build the primitives from faces.
    if (t4) {
        prims = std::move(obj.prims);
        for (const auto& pr : prims)
            materials.push_back(ConvertOldMaterial(s, file.version, file.materials[size_t(pr.material)]));
    } else {
        // whether each material has a texture map decides the vertex keys of its faces
        std::vector<bool> textured;
        // Runs parallel to file.materials and textured, so one material index serves all three.
        std::vector<ZRMaterial*> table;
        for (const modelfile::OldMaterial& r : file.materials) {
            table.push_back(ConvertOldMaterial(s, file.version, r));
            textured.push_back(table.back()->textures[0] != nullptr);
        }
        const bool ok = modelfile::BuildOldFaces(obj, textured, prims, error);
        // Tells which converted materials go to a primitive; the rest are released. With four
        // materials and runs for 0 and 2, materials becomes table[0], table[2], and 1 and 3 are
        // released. When building fails nothing is marked, so the whole table is released before
        // the placeholder is made.
        std::vector<bool> used(table.size(), false);
        if (ok)
            for (const auto& pr : prims) {
                materials.push_back(table[size_t(pr.material)]);  // one run per material index
                used[size_t(pr.material)] = true;
            }
        for (size_t i = 0; i < table.size(); i++)
            if (!used[i])
                s->ReleaseMaterial(table[i]);
        if (!ok) {
            LogPrintf("Error: %s: %s in %s.\n", meshName, error.c_str(), path);
            return Placeholder(meshName, callback);
        }
    }
    auto* mesh = new ZRMesh;
    float sq = 0;
    for (size_t i = 0; i < prims.size(); i++) {
        const modelfile::Primitive& src = prims[i].prim;
        // The bound skips an incomplete last triple. The largest squared distance from the origin
        // is kept, and the root is taken once at the end: a farthest vertex (3, 4, 0) gives 25 and
        // radius 5.
        for (size_t v = 0; v + 2 < src.positions.size(); v += 3) {
            const float d = src.positions[v] * src.positions[v] + src.positions[v + 1] * src.positions[v + 1] +
                            src.positions[v + 2] * src.positions[v + 2];
            sq = std::max(sq, d);
        }
        mesh->AddPrimitive(MakePrimitive(src, materials[i]), nullptr, nullptr, nullptr, nullptr);
    }
    mesh->m_sqradius = sq;
    mesh->m_radius = std::sqrt(sq);
    if (callback)
        callback(mesh, meshName);
    return mesh;
}
