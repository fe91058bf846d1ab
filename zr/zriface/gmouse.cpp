/*
 * Draws a mouse cursor as a four-corner strip whose material comes from a table of images or from
 * m_custom, a slot for one extra image. SetCursor picks a table entry, and TakeImage turns its
 * texture size and hot-spot fractions into pixels. Draw then places the quad from the position,
 * the hot spot and the two scales. The current material is always one of the object's own, and all
 * of them live until the destructor.
 */
#include "zr/zriface/gmouse.h"

#include <cmath>

#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrgl.h"

namespace {

constexpr uint32_t kCursorTextureFlags = 0xE8000110u;

ZRTexture* LoadCursorTexture(const char* name)
{
    return (g_supervisor && name) ? g_supervisor->GetTexture(name, kCursorTextureFlags) : nullptr;
}

void ReleaseCursorTexture(ZRTexture* t)
{
    if (t && g_supervisor)
        g_supervisor->ReleaseTexture(t);
}

// An unnamed material: the texture, white, flags 61.
ZRMaterial* NewCursorMaterial(ZRTexture* texture)
{
    // ReleaseCursorMaterial repeats this test of g_supervisor, so the supervisor must be present
    // both at creation and at release, or at neither.
    ZRMaterial* m = g_supervisor ? g_supervisor->GetMaterial(nullptr) : new ZRMaterial;
    m->textures[0] = texture;
    m->diffuse = gcolor(1, 1, 1, 1);
    m->flags = 61;
    return m;
}

void ReleaseCursorMaterial(ZRMaterial* m)
{
    if (g_supervisor) {
        g_supervisor->ReleaseMaterial(m);
    } else {
        delete m;
    }
}

}  // namespace

GMouse::GMouse(const char* const* names, const float* hotspots)
    : ZRWnd(nullptr, nullptr, ZRWND_KIND_PLAIN), m_names(names)
{
    // A null list counts as empty; no cursor is then current, and Draw shows nothing until
    // SetImage supplies one.
    while (names && names[m_count])
        m_count++;
    m_hotspots.assign(hotspots, hotspots + 2 * m_count);
    m_custom = NewCursorMaterial(nullptr);
    m_materials.resize(size_t(m_count));
    for (int i = 0; i < m_count; i++)
        m_materials[size_t(i)] = NewCursorMaterial(LoadCursorTexture(names[i]));
    m_primitive.type = ZRPRIM_TRISTRIP;
    m_primitive.flags = ZRPRIM_SCREENPIXELS;
    m_primitive.numitems = 4;
    m_primitive.positions = m_positions;
    m_primitive.texcoords = m_texcoords;
    if (m_count > 0)
        SetCursor(0);
}

GMouse::~GMouse()
{
    for (ZRMaterial* m : m_materials)
        ReleaseCursorMaterial(m);
    ReleaseCursorMaterial(m_custom);
}

int GMouse::GetCurrentIndex() const
{
    for (int i = 0; i < m_count; i++)
        if (m_current == m_materials[size_t(i)])
            return i;
    return -1;
}

void GMouse::TakeImage(int index)
{
    const ZRTexture* t = m_materials[size_t(index)]->textures[0];
    m_imagewidth = t ? float(t->m_width) : 0.0f;
    m_imageheight = t ? float(t->m_height) : 0.0f;
    // Rounded down to whole image pixels: width 32 with fraction 0.3 gives 9. Without a texture,
    // size and hot spot are both 0.
    m_hotx = floorf(m_imagewidth * m_hotspots[size_t(index) * 2]);
    m_hoty = floorf(m_imageheight * m_hotspots[size_t(index) * 2 + 1]);
}

void GMouse::SetCursor(int index)
{
    if (index < 0 || index >= m_count)
        return;
    m_current = m_materials[size_t(index)];
    m_primitive.material = m_current;
    TakeImage(index);
    // Stores the same position again; since SetCursorPos is virtual, an override also hears of the
    // changed hot spot.
    SetCursorPos(m_posx, m_posy);
}

void GMouse::SetHotSpot(float fx, float fy)
{
    m_hotx = floorf(fx * m_imagewidth);
    m_hoty = floorf(fy * m_imageheight);
    SetCursorPos(m_posx, m_posy);
}

void GMouse::SetImage(const char* name)
{
    ZRTexture* t = LoadCursorTexture(name);
    // Loading comes before the release, so a name that fails leaves the shown cursor as it was.
    if (!t)
        return;
    ReleaseCursorTexture(m_custom->textures[0]);
    m_custom->textures[0] = t;
    m_current = m_custom;
    m_primitive.material = m_current;
}

void GMouse::SetCursorImage(int index, const char* name, const float* hotspot)
{
    if (index < 0 || index >= m_count)
        return;
    ZRTexture* t = LoadCursorTexture(name);
    // A null name asks for no texture, but a name that fails to load leaves both the image and its
    // hot spot unchanged.
    if (name && !t)
        return;
    ZRMaterial& m = *m_materials[size_t(index)];
    ReleaseCursorTexture(m.textures[0]);
    m.textures[0] = t;
    m_hotspots[size_t(index) * 2] = hotspot[0];
    m_hotspots[size_t(index) * 2 + 1] = hotspot[1];
    // Pixel size and hot spot are held for the current cursor only, so they are taken again just
    // when that one is replaced.
    if (m_current == &m) {
        TakeImage(index);
        SetCursorPos(m_posx, m_posy);
    }
}

void GMouse::SetCursorColor(int index, const float* color)
{
    if (index < 0 || index >= m_count)
        return;
    ZRMaterial& m = *m_materials[size_t(index)];
    m.diffuse = gcolor(color[0], color[1], color[2], fabsf(color[3]));
    // An alpha of -0.5 is stored as 0.5 with flags 31; an alpha of 0 gives 61.
    m.flags = color[3] < 0 ? 31 : 61;
}

void GMouse::SetSize(float width, float height)
{
    m_imagewidth = width;
    m_imageheight = height;
}

void GMouse::GetPos(float* x, float* y)
{
    *x = m_posx;
    *y = m_posy;
}

void GMouse::SetCursorPos(float x, float y)
{
    m_posx = x;
    m_posy = y;
}

void GMouse::Draw(ZRGL* gl)
{
    if (!m_shown || !m_current || !m_current->textures[0] || !gl)
        return;
    const float sx = m_scale[0] * m_scale[2], sy = m_scale[1] * m_scale[3];
    // The hot spot is scaled with the image and so stays on the pointer: at x 100 with hot spot 8,
    // width 32 and scale 2, the quad runs from 84 to 148.
    const float left = m_posx - m_hotx * sx, top = m_posy - m_hoty * sy;
    const float right = left + sx * m_imagewidth, bottom = top + sy * m_imageheight;
    // The corner order has to match the fixed pairs in m_texcoords.
    const float corners[4][2] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
    for (int i = 0; i < 4; i++) {
        m_positions[i * 3] = corners[i][0];
        m_positions[i * 3 + 1] = corners[i][1];
        m_positions[i * 3 + 2] = 0;
    }
    ZRMaterial* m = g_supervisor ? g_supervisor->LoadMaterialTextures(m_current) : m_current;
    m_primitive.material = m;
    gl->SetMaterial(m);
    gl->RenderPrimitive(&m_primitive, 1);
}
