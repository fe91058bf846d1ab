// Drawing one mesh entry with its own material or with a given one (the scene pass's
// single-entry routines, also used for immediate drawing).
#pragma once

class ZRGL;
class ZRMeshObject;
struct ZRMaterial;
struct ZROPrimitive;

// Draws the entry through its source entry's buffers with a copy of its material; with an
// object whose material flags have 0x200 or 0x1000 the copy carries the object's colour.
void RenderPrimEntry(const ZROPrimitive* entry, ZRMeshObject* object, ZRGL* gl);
// Draws the entry with the given material (nothing without an object).
void RenderPrimEntryWithMaterial(ZRMaterial* material, const ZROPrimitive* entry, ZRMeshObject* object, ZRGL* gl);
