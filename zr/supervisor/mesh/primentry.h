// Drawing one mesh entry with its own material or with a given one: the per-entry routines of
// the bucket drawing (instanced batches, effect-material passes, the sensor outline pass), also
// used for immediate drawing.
#pragma once

class ZRGL;
class ZRMeshObject;
struct ZRMaterial;
struct ZROPrimitive;
struct FXMaterial;
struct PrimBatch;

// The effect system's side of drawing an entry with an effect material, installed by the
// effect manager (all null without one: such entries then draw with their plain material).
struct ZRFXMaterialHooks {
    void (*bindObject)(FXMaterial* material, ZRMeshObject* object, int marker, ZRGL* gl) = nullptr;
    void (*update)(FXMaterial* material, float time) = nullptr;
    // Sets up pass n; the instance index is the batch's pending count (0: the first draw of a
    // batch, which sets the renderer state).
    bool (*beginPass)(FXMaterial* material, ZRGL* gl, int pass, int marker, unsigned instance) = nullptr;
    void (*endPass)(FXMaterial* material, ZRGL* gl, int marker) = nullptr;
    // The instance capacity of the material's programs for a pass marker.
    int (*programKind)(const FXMaterial* material, int marker) = nullptr;
};
extern ZRFXMaterialHooks g_fxMaterialHooks;

// Draws the entry through its source entry's buffers with its own material: an effect
// material pass by pass (the lights of the object's topmost parent chosen in the main pass,
// its per-object values bound and its clock at the object's), a plain material as a copy
// (with an object whose material flags have 0x200 or 0x1000 the copy carries the object's
// colour). With instancing the draws join the batch record (given, kept by the renderer or the
// static one) up to the effect's instance capacity; in the sensor outline pass the entry's
// triangles become outline segments.
void RenderPrimEntry(const ZROPrimitive* entry, ZRMeshObject* object, bool instancing, ZRGL* gl,
                     PrimBatch* batch);
// Draws the entry with the given material (nothing without an object), batched up to the
// given capacity with instancing; state is set only for the first entry of a batch.
void RenderPrimEntryWithMaterial(ZRMaterial* material, unsigned capacity, const ZROPrimitive* entry,
                                 ZRMeshObject* object, bool instancing, ZRGL* gl, PrimBatch* batch);
