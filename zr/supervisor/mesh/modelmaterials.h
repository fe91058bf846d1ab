// The materials of model files: the texture lookup of their material chunks, the chunks
// applied to the supervisor's named materials, and the conversion of old-format material
// records (with its run-wide cache).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "zr/supervisor/mesh/modelfile.h"

class ZRSupervisor;
struct ZRMaterial;
struct ZRTexture;

// Whether ".astc" textures are tried (the game's ASTC texture setting; off by default).
extern bool g_astctextures;

// The names FindModelTexture tries, in order.
std::vector<std::string> ModelTextureNames(const char* name, bool astc);
// The first of those names the supervisor gives a texture for (flags gain 4 for a name holding
// "cubemap"); null when none loads.
ZRTexture* FindModelTexture(const char* name, ZRSupervisor* supervisor, int flags);

// Applies one material chunk of a form to mat (textures and shader effects only in slots not
// yet set), then the translucency rule.
void ApplyModelMaterial(ZRSupervisor* supervisor, ZRMaterial* mat, const modelfile::Material& m);

// Reads the form's material chunks into the supervisor's named materials, in file order; a
// material whose name isEffectItem answers true for is left alone (effect materials win). The
// materials are returned with the reference this reader holds (release them at the end).
std::vector<ZRMaterial*> ApplyModelMaterials(ZRSupervisor* supervisor, const modelfile::Form& form,
                                             const std::function<bool(const char*)>& isEffectItem);

// One old-format record converted into a material of its own (a plain colour is the named
// material "%d %d %d" of its colour with one more reference).
ZRMaterial* ConvertOldMaterial(ZRSupervisor* supervisor, modelfile::OldVersion version,
                               const modelfile::OldMaterial& record);
// The table of an old file's materials: one material per record, owned by the caller (a
// plain colour is the named material "%d %d %d" of its colour with one more reference).
std::vector<ZRMaterial*> ConvertOldMaterials(ZRSupervisor* supervisor, const modelfile::OldFile& file);
