// AllFlares: the one collection of flare sprites, batched per material and drawn by the
// scene passes.
#pragma once

#include <cstddef>
#include <map>

#include "zr/math/gcolor.h"
#include "zr/math/gvector.h"
#include "zr/supervisor/scene/zrobject.h"

class ZRGL;
struct ZRMaterial;
struct ZRPrimitive;

class AllFlares : public ZRObject {
public:
    // The sprites a batch holds before it is drawn and emptied.
    static constexpr int kBatchCapacity = 256;

    AllFlares() = default;
    ~AllFlares() override;
    // The collection is never copied: the clone is the collection itself.
    ZRObject* Clone() override { return this; }
    // Empties every batch.
    void Animate(float dt) override;
    // Draws every batch that holds sprites, in material-address order.
    void Render(ZRGL* gl, int pass) override;

    // Adds one sprite; answers the batch's new count (0 in immediate mode, where the sprite
    // is drawn at once).
    int AddFlare(ZRGL* gl, ZRMaterial* material, const gvector& position, const gcolor& colour, float size,
                 float rotation);

    // The number of material batches.
    size_t GetBatchCount() const { return m_batches.size(); }
    // The batch of a material (null before its first flare).
    ZRPrimitive* GetBatch(ZRMaterial* material) const;

    // 0 batching, 1 drawing each flare at once (while the background is drawn).
    int m_immediate = 0;

private:
    std::map<ZRMaterial*, ZRPrimitive*> m_batches;
};

// The global flare collection (made by the supervisor's Init, deleted by its destructor).
extern AllFlares* g_allFlares;
