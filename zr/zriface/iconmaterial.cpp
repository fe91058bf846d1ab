/*
 * Implements the clip test, texture reference handling and material attributes that image widgets
 * call from their own draw, image and attribute methods.
 */
#include "zr/zriface/iconmaterial.h"

#include "zr/supervisor/core/supervisor.h"

bool OverlapsClip(const ZRWnd* w)
{
    // The comparisons are strict: a window from 0 to 32 against a clip that starts at 32 only
    // touches it and does not overlap.
    const float* c = w->m_clip;
    return w->m_x < c[2] && c[0] < w->m_x + w->m_width && w->m_y < c[3] && c[1] < w->m_y + w->m_height &&
           c[0] < c[2] && c[1] < c[3];
}

void ReleaseIconTexture(ZRTexture* t)
{
    if (t && g_supervisor)
        g_supervisor->ReleaseTexture(t);
}

void ReplaceIconTexture(ZRMaterial& material, ZRTexture* texture)
{
    // The new reference is taken before the old one is released, so setting the texture already in
    // the slot cannot drop its last reference.
    if (texture)
        texture->m_refcount++;
    ZRTexture* old = material.textures[0];
    material.textures[0] = texture;
    ReleaseIconTexture(old);
}

bool SetIconMaterialAttr(ZRMaterial& material, int id, const ZRAttrValue* value)
{
    switch (id) {
    case 5:
    case 6:
        // A null colour pointer changes nothing but still counts as handled.
        if (value->p) {
            const float* c = static_cast<const float*>(value->p);
            material.diffuse = gcolor(c[0], c[1], c[2], c[3]);
        }
        return true;
    case 71:
        material.flags = uint32_t(value->i) | 12;
        return true;
    default:
        return false;
    }
}

int GetIconMaterialAttr(const ZRMaterial& material, int id, ZRAttrValue* value)
{
    switch (id) {
    case 5:
    case 6:
        value->p = &material.diffuse;
        return ZRATTR_POINTER;
    case 13: {
        const ZRTexture* t = material.textures[0];
        value->p = t && t->m_name ? t->m_name : "";
        return ZRATTR_STRING;
    }
    case 71:
        value->i = int32_t(material.flags);
        return ZRATTR_INT;
    default:
        return ZRATTR_NONE;
    }
}
