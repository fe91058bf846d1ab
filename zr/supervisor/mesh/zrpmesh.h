// ZRPMesh: a mesh whose indexed-triangle primitives move between levels of detail by
// applying edge collapses (coarser) or undoing them (splits) from its collapse records.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zr/supervisor/mesh/modelfile.h"
#include "zr/supervisor/mesh/zrmesh.h"

struct ZRMaterial;
struct ZRPrimitive;

class ZRPMesh : public ZRMesh {
public:
    using Records = std::vector<modelfile::Collapse>;

    ZRPMesh() { m_progressive = 1; }
    ~ZRPMesh() override;

    // A mesh refined from the given records over its primitives: primitive i is the one of
    // material i. A description that does not fit the primitives is dropped (the mesh keeps
    // no records and stays at full detail); false then.
    bool SetDescription(std::shared_ptr<const Records> records, std::vector<ZRMaterial*> materials,
                        std::vector<ZRPrimitive*> primitives);
    // True when every record fits the primitives: primitive indices below the material count
    // with a type-6 primitive holding indices; at every level every changed index position
    // inside the primitive's index array, every written vertex below its vertex count, and
    // the index count never below zero.
    // The description of a mesh whose primitives were added already: primitive i is found by
    // BuildPrimitiveIndex. The mesh holds one reference of each material and releases them.
    bool SetDescription(std::shared_ptr<const Records> records, std::vector<ZRMaterial*> materials);
    static bool Validate(const Records& records, size_t materialCount, const std::vector<ZRPrimitive*>& primitives);

    // Primitive i: the first opaque entry, else the first translucent one, whose primitive
    // has material i (null when none has).
    void BuildPrimitiveIndex();
    // An ordinary mesh at threshold x: the type-6 entries, which give it their vertex arrays
    // and a copy of their current index arrays; the hierarchy nodes move over as well.
    ZRMesh* Bake(float x);
    // A mesh refined on its own over this one's vertex arrays and records, with copies of
    // the index arrays.
    ZRMesh* NewInstance() override;
    // Changes this mesh's effect materials in place to their variants for the spec; with a
    // new reference.
    ZRMesh* ApplyMaterialSpec(const char* spec) override;

    // Applies the record at the current level (the caller then increments the level).
    void Collapse();
    // Undoes the record at the current level (the caller has decremented it first).
    void Split();
    // Moves the level towards the records whose error brackets x, with a hysteresis of one
    // level.
    void SetErrorThreshold(float x);
    // Clamps the level to 0 … record count and applies collapses or splits until it is there.
    void SetLevel(int level);

    int GetLevel() const { return m_level; }
    int GetRecordCount() const { return m_records ? int(m_records->size()) : 0; }
    float GetError(int i) const { return (*m_records)[size_t(i)].error; }
    const std::vector<ZRMaterial*>& GetMaterials() const { return m_materials; }
    const std::vector<ZRPrimitive*>& GetPrimitives() const { return m_primitives; }

    uint8_t m_instance = 0;

private:
    ZRPMesh* m_owner = nullptr;  // an instance's source, kept alive by one reference
    bool m_ownmaterials = false;  // the material array's references are this mesh's
    int32_t m_level = 0;
    std::shared_ptr<const Records> m_records;
    std::vector<ZRMaterial*> m_materials;
    std::vector<ZRPrimitive*> m_primitives;
};

// The level-of-detail numbers of a progressive mesh object: the scene factor A[i] =
// 10^(8 (19 − i) / 19) and the distance exponent B[i] = 3 − 3i / 19, i clamped to 0 … 19.
double ProgressiveSceneFactor(int i);
double ProgressiveDistanceExponent(int i);
// h = A[scene] × 2 × D^B[distance] × tan((fov π / 360) / aspect × 1.2 × 0.5) / 76800 for a
// field of view in degrees; the mesh is refined with the threshold h².
float ProgressiveErrorScale(int sceneLevel, int distanceLevel, float distance, float fovDegrees, float aspect);
