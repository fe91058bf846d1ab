// What the image widgets (the icon and the segmented icon) share: the clip test before drawing,
// the texture slot of their material, and the material's attributes.
#pragma once

#include "zr/supervisor/core/zrmaterial.h"
#include "zr/zriface/zrwnd.h"

// The window's rectangle overlaps its clip rectangle, which is not empty.
bool OverlapsClip(const ZRWnd* w);

// Gives the texture back to the supervisor (none, or no supervisor: nothing).
void ReleaseIconTexture(ZRTexture* t);

// Puts texture (one more reference on it) in the material's first slot and releases the old one.
void ReplaceIconTexture(ZRMaterial& material, ZRTexture* texture);

// The material attributes: 5 and 6 the diffuse colour (four floats), 71 the flags (12 always
// set). SetIconMaterialAttr returns false for another id.
bool SetIconMaterialAttr(ZRMaterial& material, int id, const ZRAttrValue* value);
// The same and 13, the texture's name ("" without one); ZRATTR_NONE for another id.
int GetIconMaterialAttr(const ZRMaterial& material, int id, ZRAttrValue* value);
