/*
 * Draws a single textured or plain-coloured quad, and a block of static text, as windows of the
 * interface. An icon bakes its position, size, UV rectangle, orientation and clip rectangle into
 * vertex arrays in RebuildQuad, so a change to one of these has to end there; Draw only submits
 * the baked result. A label has no geometry of its own: it makes a text drawer and a background
 * icon when first needed, and SetPos puts both back on the label's rectangle. Numbered attributes
 * come in through SetAttr and lead to the same setters.
 */
#include "zr/zriface/zricon.h"

#include <cstdio>
#include <cstring>

#include "zr/supervisor/shadowdisplay.h"
#include "zr/supervisor/supervisor.h"
#include "zr/supervisor/zrgl.h"
#include "zr/zriface/iconmaterial.h"
#include "zr/zriface/textdraw.h"

namespace {

// Gives null while there is no supervisor; the callers store that as having no texture.
ZRTexture* Load(const char* name, uint32_t flags)
{
    return g_supervisor ? g_supervisor->GetTexture(name, flags) : nullptr;
}

// The shadow-map display's icon: one, made on first use, kept until exit.
void DrawDebugIcon(ZRTexture* texture, const float uv[4], float x, float y, float w, float h, ZRGL* gl)
{
    static ZRIcon* icon = nullptr;
    if (!icon) {
        icon = new ZRIcon(nullptr, nullptr, nullptr);
        icon->SetUV(uv);
    }
    icon->SetTexture(texture);
    icon->SetSize(w, h);
    icon->SetPos(x, y);
    icon->Draw(gl);
}

}  // namespace

void InstallDebugDrawIcon() { g_debugDrawHooks.drawIcon = DrawDebugIcon; }

// ---- ZRIcon ----

ZRIcon::ZRIcon(const char* image, CmdTarget* owner, ZRWnd* parent) : ZRWnd(owner, parent, ZRWND_KIND_ICON, 0)
{
    m_material.diffuse = gcolor(1, 1, 1, 1);
    m_material.flags = 12;
    // The primitive keeps the addresses of this icon's own members, so it holds good only while
    // the icon stays at one address. For four corners, m_positions has three floats each and
    // m_texcoords two.
    m_quad.material = &m_material;
    m_quad.type = ZRPRIM_TRISTRIP;
    m_quad.flags = ZRPRIM_SCREENPIXELS;
    m_quad.numitems = 4;
    m_quad.positions = m_positions;
    m_quad.texcoords = m_texcoords;
    if (image && image[0])
        m_material.textures[0] = Load(image, 0xe8000110u);
    // This causes the first RebuildQuad; until then the vertex arrays are all zero.
    SetSize(32, 32);
}

ZRIcon::~ZRIcon()
{
    ReleaseIconTexture(m_material.textures[0]);
    m_material.textures[0] = nullptr;
}

void ZRIcon::SetImage(const char* name, int flags)
{
    ZRTexture* old = m_material.textures[0];
    ZRTexture* chosen = nullptr;
    if (name && name[0]) {
        if (name[0] != 'c') {
            chosen = Load(name, uint32_t(flags) | 0x500u);
        } else {
            int v[3];
            // "c255,128,0" gives three numbers and a diffuse colour of 1, 0.502, 0 with alpha
            // untouched; "c1" gives one; "clock.png" gives none and is loaded as a texture name.
            const int n = sscanf(name + 1, "%d,%d,%d", &v[0], &v[1], &v[2]);
            if (n == 1) {
                m_3dswitch = v[0];
            } else if (n == 3) {
                m_material.diffuse.r = float(v[0]) / 255.0f;
                m_material.diffuse.g = float(v[1]) / 255.0f;
                m_material.diffuse.b = float(v[2]) / 255.0f;
            } else {
                chosen = Load(name, uint32_t(flags) | 0x100u);
            }
        }
    }
    // The switch and colour forms leave chosen null, so they also take the present texture off.
    m_material.textures[0] = chosen;
    ReleaseIconTexture(old);
}

void ZRIcon::SetTexture(ZRTexture* texture)
{
    ReplaceIconTexture(m_material, texture);
}

void ZRIcon::SetUV(const float* rect)
{
    memcpy(m_uv, rect, sizeof m_uv);
    RebuildQuad();
}

void ZRIcon::SetOrientation(int code)
{
    if (code != m_orientation) {
        // Only the low seven bits are kept, so 128 is stored as 0.
        m_orientation = code & 0x7f;
        RebuildQuad();
    }
}

void ZRIcon::RebuildQuad()
{
    // Takes corners, not a size: x 10 with width 32 gives a right edge of 42.
    ClipImageQuad(m_x, m_y, m_x + m_width, m_y + m_height, m_uv[0], m_uv[1], m_uv[2], m_uv[3], m_orientation, m_clip,
                  m_positions, m_texcoords);
}

void ZRIcon::SetPos(float x, float y)
{
    ZRWnd::SetPos(x, y);
    RebuildQuad();
}

void ZRIcon::SetSize(float width, float height)
{
    ZRWnd::SetSize(width, height);
    RebuildQuad();
}

void ZRIcon::UpdateClipRects()
{
    // m_clip is worked into the vertices, so a new clip rectangle needs a new quad even if the
    // icon has not moved.
    RebuildQuad();
    ZRWnd::UpdateClipRects();
}

void ZRIcon::Draw(ZRGL* gl)
{
    if (!IsShown() || !OverlapsClip(this) || !gl)
        return;
    int remembered = 0;
    if (m_3dswitch) {
        // The state is off for this icon and its children; the value read here is put back after
        // DrawChildren so that later windows draw as before.
        remembered = gl->IsEnabled(ZRGL_SCREENPRIMMATERIAL);
        gl->Enable(ZRGL_SCREENPRIMMATERIAL, 0);
    }
    const uint32_t f = m_material.flags;
    // The quad is left out only if alpha is 0, bit 0 is set and 0x2000 is clear. The constructor's
    // flags, 12, have bit 0 clear, so such an icon is submitted even at alpha 0. Children are
    // drawn in either case.
    if (!(m_material.diffuse.a == 0 && (f & 1) && !(f & 0x2000))) {
        ZRMaterial* m = g_supervisor ? g_supervisor->LoadMaterialTextures(&m_material) : &m_material;
        gl->SetMaterial(m);
        gl->RenderPrimitive(&m_quad, 1);
    }
    DrawChildren(gl);
    if (m_3dswitch)
        gl->Enable(ZRGL_SCREENPRIMMATERIAL, remembered);
}

void ZRIcon::SetAttr(int id, ZRAttrValue* value)
{
    // The material has first claim on an id; the cases below see only what it turns down.
    if (SetIconMaterialAttr(m_material, id, value))
        return;
    switch (id) {
    case 0:
        SetOrientation(value->i);
        break;
    case 13:
        SetImage(static_cast<const char*>(value->p), int(0xe8000010u));
        break;
    default:
        ZRWnd::SetAttr(id, value);
        break;
    }
}

int ZRIcon::GetAttr(int id, ZRAttrValue* value)
{
    if (id == 0) {
        value->i = m_orientation;
        return ZRATTR_INT;
    }
    if (const int type = GetIconMaterialAttr(m_material, id, value))
        return type;
    return ZRWnd::GetAttr(id, value);
}

// ---- ZRLabel ----

ZRLabel::ZRLabel(const char* text, CmdTarget* owner, ZRWnd* parent)
    : ZRWnd(owner, parent, ZRWND_KIND_LABEL, 1)
{
    m_flags = ZRWND_VISIBLE | ZRWND_GROUP;
    // An empty text makes a drawer, a null one does not, so m_text can stay null and its users
    // have to check.
    if (text) {
        MakeText();
        m_text->SetText(text);
    }
}

ZRLabel::~ZRLabel()
{
    delete m_text;
    m_text = nullptr;
    delete m_background;
    m_background = nullptr;
}

void ZRLabel::MakeText()
{
    // Overwrites m_text, so callers first make sure it is null. The new drawer catches up on the
    // alignment, font size and position set before it existed.
    m_text = new CTextDraw(nullptr, this);
    m_text->SetAlignment(m_alignment);
    m_text->SetWordWrap(true);
    m_text->SetFontSize(m_fontsize);
    m_text->SetPos(m_x, m_y);
}

void ZRLabel::SetText(const char* text)
{
    // Null does nothing without a drawer and is compared as "" with one. Repeating the same text
    // costs one comparison and no new placement.
    if (!m_text) {
        if (!text)
            return;
        MakeText();
    } else if (strcmp(m_text->GetText(), text ? text : "") == 0) {
        return;
    }
    m_text->SetText(text);
    SetPos(m_x, m_y);
}

void ZRLabel::Draw(ZRGL* gl)
{
    if (!IsShown())
        return;
    if (m_background && m_background->IsShown())
        m_background->Draw(gl);
    if (m_text && m_text->IsShown())
        m_text->Draw(gl);
}

void ZRLabel::SetPos(float x, float y)
{
    ZRWnd::SetPos(x, y);
    // A new size or alignment also arrives here, which is why the alignment and the background's
    // size are passed on again and not just the position.
    if (m_text) {
        m_text->SetAlignment(m_alignment);
        m_text->SetPos(x, y);
    }
    if (m_background) {
        m_background->SetPos(m_x, m_y);
        m_background->SetSize(m_width, m_height);
    }
}

void ZRLabel::SetSize(float width, float height)
{
    ZRWnd::SetSize(width, height);
    SetPos(m_x, m_y);
}

void ZRLabel::SetAlignment(int a)
{
    if (a == m_alignment)
        return;
    m_alignment = (a >= 0 && a < 3) ? a : 0;
    SetPos(m_x, m_y);
}

void ZRLabel::SetFontSize(float size)
{
    m_fontsize = size;
    if (m_text)
        m_text->SetFontSize(size);
}

void ZRLabel::SetBackgroundColor(const float* color)
{
    // An existing background takes any colour, alpha 0 included.
    if (m_background) {
        m_background->m_material.diffuse = gcolor(color[0], color[1], color[2], color[3]);
        return;
    }
    if (!(color[3] > 0))
        return;
    m_background = new ZRIcon(nullptr, this, this);
    m_background->SetPos(m_x, m_y);
    m_background->SetSize(m_width, m_height);
    ZRAttrValue v{};
    v.i = 33;
    m_background->SetAttr(71, &v);
    m_background->m_material.diffuse = gcolor(color[0], color[1], color[2], color[3]);
}

void ZRLabel::SetAttr(int id, ZRAttrValue* value)
{
    switch (id) {
    case 5:
        if (value->p) {
            // The drawer is made even without a text, so that the colour has somewhere to be kept.
            if (!m_text)
                MakeText();
            m_text->SetColor(static_cast<const float*>(value->p));
        }
        break;
    case 6:
        if (value->p)
            SetBackgroundColor(static_cast<const float*>(value->p));
        break;
    case 7:
    case 9:
        SetText(static_cast<const char*>(value->p));
        break;
    case 8: {
        // Brought into range before the comparison: 7 on a label already at 0 is no change, and
        // nothing is placed again.
        const int a = (value->i >= 0 && value->i < 3) ? value->i : 0;
        if (a != m_alignment) {
            m_alignment = a;
            SetPos(m_x, m_y);
        }
        break;
    }
    case 28:
        SetFontSize(value->f);
        break;
    case 29:
        if (m_text && value->p)
            m_text->SetFont(static_cast<const char*>(value->p));
        break;
    case 62:
        if (value->p) {
            if (!m_text)
                MakeText();
            m_text->SetHighlightColor(static_cast<const float*>(value->p));
        }
        break;
    default:
        ZRWnd::SetAttr(id, value);
        break;
    }
}

int ZRLabel::GetAttr(int id, ZRAttrValue* value)
{
    static const float kWhite[4] = {1, 1, 1, 1};
    switch (id) {
    case 5:
        // With a drawer the pointer leads to its own colour, so it shows later changes and lasts
        // only as long as the drawer.
        value->p = m_text ? static_cast<const void*>(&m_text->m_color) : kWhite;
        return ZRATTR_POINTER;
    case 7:
        value->p = m_text ? m_text->GetText() : "";
        return ZRATTR_STRING;
    case 8:
        value->i = m_alignment;
        return ZRATTR_INT;
    default:
        return ZRWnd::GetAttr(id, value);
    }
}
