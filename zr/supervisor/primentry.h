// Drawing one mesh entry with its own material or with a given one (the scene pass's
// single-entry routines, also used for immediate drawing).
#pragma once

class ZRGL;
class ZRMeshObject;
struct ZRMaterial;
struct ZROPrimitive;
struct FXMaterial;

// The effect system's side of drawing an entry with an effect material, installed by the
// effect manager (all null without one: such entries then draw with their plain material).
struct ZRFXMaterialHooks {
    void (*bindObject)(FXMaterial* material, ZRMeshObject* object, int marker, ZRGL* gl) = nullptr;
    void (*update)(FXMaterial* material, float time) = nullptr;
    bool (*beginPass)(FXMaterial* material, ZRGL* gl, int pass, int marker, bool skipState) = nullptr;
    void (*endPass)(FXMaterial* material, ZRGL* gl, int marker) = nullptr;
};
extern ZRFXMaterialHooks g_fxMaterialHooks;

// Draws the entry through its source entry's buffers: an effect material pass by pass
// (its per-object values bound and its clock at the object's), a plain material as a copy; with an
// object whose material flags have 0x200 or 0x1000 the copy carries the object's colour.
void RenderPrimEntry(const ZROPrimitive* entry, ZRMeshObject* object, ZRGL* gl);
// Draws the entry with the given material (nothing without an object).
void RenderPrimEntryWithMaterial(ZRMaterial* material, const ZROPrimitive* entry, ZRMeshObject* object, ZRGL* gl);
