/*
 * Implements the base window: a tree of rectangles linked through parent and sibling pointers,
 * plus two helpers that clip textured quads. Geometry flows downwards, since moving or resizing a
 * window recomputes its clip rectangle first and then those of its descendants. Drawing walks the
 * children first to last and hit testing walks them last to first, so the child painted on top is
 * the one found. Keys and a few command codes travel the other way, up the parent chain, while
 * hover notices go to the owner. Attributes are reached by number through SetAttr and GetAttr,
 * which derived windows can extend.
 */
#include "zr/zriface/zrwnd.h"

#include <cctype>

#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/core/srgb.h"
#include "zr/zriface/dialoglists.h"

// The owner receives commands, while the parent determines placement, clipping and drawing; the
// two may differ. Without a parent the window is the root of its own tree.
ZRWnd::ZRWnd(CmdTarget* owner, ZRWnd* parent, uint8_t kind, uint8_t inputflag)
    : CmdTarget(owner), m_kind(kind), m_inputflag(inputflag)
{
    if (parent)
        parent->AddChild(this);
    ZRWnd::SetVisible(1);
}

ZRWnd::~ZRWnd()
{
    if (m_mouseover)
        ClearAllMouseOver();
    else if (ismouseover(this))
        _ZRassert("ismouseover(this)==0", "zr/zriface/zrwnd", 20);
    // Leaving the parent's list here keeps its sibling chain from pointing at a destroyed window.
    if (m_parent)
        m_parent->Unlink(this);
    // Children are detached, not deleted, so whoever created them still has to destroy them.
    for (ZRWnd* c = m_firstchild; c; c = c->m_nextsibling)
        c->m_parent = nullptr;
    m_firstchild = m_lastchild = nullptr;
}

void ZRWnd::Unlink(ZRWnd* child)
{
    // A missing neighbour means the child was at that end of the list, so the parent's first or
    // last pointer moves instead.
    if (child->m_prevsibling)
        child->m_prevsibling->m_nextsibling = child->m_nextsibling;
    else
        m_firstchild = child->m_nextsibling;
    if (child->m_nextsibling)
        child->m_nextsibling->m_prevsibling = child->m_prevsibling;
    else
        m_lastchild = child->m_prevsibling;
    child->m_parent = nullptr;
    child->m_prevsibling = child->m_nextsibling = nullptr;
}

void ZRWnd::AddChild(ZRWnd* child)
{
    // Adding a child again to the same parent is a no-op, so it does not move to the top of the
    // drawing order.
    if (!child || child->m_parent == this)
        return;
    // The old parent must let go first, because the sibling pointers it needs for unlinking are
    // overwritten below.
    if (child->m_parent)
        child->m_parent->Unlink(child);
    child->m_parent = this;
    child->m_prevsibling = m_lastchild;
    child->m_nextsibling = nullptr;
    if (m_lastchild)
        m_lastchild->m_nextsibling = child;
    else
        m_firstchild = child;
    m_lastchild = child;
}

void ZRWnd::RemoveChild(ZRWnd* child)
{
    if (child && child->m_parent == this)
        Unlink(child);
}

// Only this window's own bit changes; descendants keep theirs and disappear because IsShown checks
// the ancestors too.
void ZRWnd::SetVisible(int on)
{
    if (on)
        m_flags |= ZRWND_VISIBLE;
    else
        m_flags &= ~ZRWND_VISIBLE;
}

void ZRWnd::SetDisabled(int on)
{
    if (on)
        m_flags |= ZRWND_DISABLED;
    else
        m_flags &= ~ZRWND_DISABLED;
}

bool ZRWnd::IsShown() const
{
    for (const ZRWnd* w = this; w; w = w->m_parent)
        if (!(w->m_flags & ZRWND_VISIBLE))
            return false;
    return true;
}

// Intersects the window's rectangle with the parent's clip, stored as left, top, right, bottom.
// With a parent clip of 0 to 100, a window at x 80 and 50 wide gets 80 to 100. Without overlap,
// left ends up greater than right and HitTest can match no point.
void ZRWnd::UpdateClipRect()
{
    if (m_parent) {
        const float* pc = m_parent->m_clip;
        m_clip[0] = pc[0] > m_x ? pc[0] : m_x;
        m_clip[1] = pc[1] > m_y ? pc[1] : m_y;
        m_clip[2] = pc[2] < m_x + m_width ? pc[2] : m_x + m_width;
        m_clip[3] = pc[3] < m_y + m_height ? pc[3] : m_y + m_height;
    } else {
        m_clip[0] = m_x;
        m_clip[1] = m_y;
        m_clip[2] = m_x + m_width;
        m_clip[3] = m_y + m_height;
    }
}

void ZRWnd::UpdateClipRects()
{
    for (ZRWnd* c = m_firstchild; c; c = c->m_nextsibling) {
        // The child's own clip has to be current before its descendants intersect with it.
        c->UpdateClipRect();
        c->UpdateClipRects();
    }
}

// Positions are absolute, so the children are shifted by the same distance: moving a parent from x
// 10 to 30 takes a child at 12 to 32. The clip is updated before the loop because each child
// derives its own from it.
void ZRWnd::SetPos(float x, float y)
{
    const float dx = x - m_x, dy = y - m_y;
    m_x = x;
    m_y = y;
    UpdateClipRect();
    for (ZRWnd* c = m_firstchild; c; c = c->m_nextsibling) {
        float cx, cy;
        c->GetPos(&cx, &cy);
        c->SetPos(cx + dx, cy + dy);
    }
}

// Children keep their position and size; only what is visible of them changes.
void ZRWnd::SetSize(float width, float height)
{
    m_width = width;
    m_height = height;
    UpdateClipRect();
    UpdateClipRects();
}

void ZRWnd::GetPos(float* x, float* y)
{
    *x = m_x;
    *y = m_y;
}

void ZRWnd::GetSize(float* width, float* height)
{
    *width = m_width;
    *height = m_height;
}

// Position and size go through SetPos and SetSize so that children and clip rectangles follow.
// Unknown ids are ignored.
void ZRWnd::SetAttr(int id, ZRAttrValue* value)
{
    switch (id) {
    case 1: SetPos(value->f, m_y); break;
    case 2: SetPos(m_x, value->f); break;
    case 3: SetSize(value->f, m_height); break;
    case 4: SetSize(m_width, value->f); break;
    case 19: m_hotkey = value->i; break;
    case 20: m_flags = uint32_t(value->i); break;  // stored directly, without SetFlags
    default: break;
    }
}

// The return value tells which member of the value was filled; on ZRATTR_NONE nothing was written
// by this class.
int ZRWnd::GetAttr(int id, ZRAttrValue* value)
{
    switch (id) {
    case 1: value->f = m_x; return ZRATTR_FLOAT;
    case 2: value->f = m_y; return ZRATTR_FLOAT;
    case 3: value->f = m_width; return ZRATTR_FLOAT;
    case 4: value->f = m_height; return ZRATTR_FLOAT;
    case 19: value->i = m_hotkey; return ZRATTR_INT;
    case 20: value->i = int32_t(m_flags); return ZRATTR_INT;
    case 56:
    // These two are inherited: the request climbs until an ancestor's override answers, or ends
    // with ZRATTR_NONE at the root.
    case 57: return m_parent ? m_parent->GetAttr(id, value) : ZRATTR_NONE;
    case 67: value->i = m_kind; return ZRATTR_INT;
    default: return ZRATTR_NONE;
    }
}

bool ZRWnd::HitTest(float x, float y)
{
    // The right and bottom edges are exclusive, so windows side by side do not both claim the
    // shared edge: x 10 with width 20 matches 10 but not 30.
    return IsShown() && x >= m_x && x < m_x + m_width && y >= m_y && y < m_y + m_height &&
           x >= m_clip[0] && x <= m_clip[2] && y >= m_clip[1] && y <= m_clip[3];
}

ZRWnd* ZRWnd::FindWindowAt(float x, float y)
{
    if (!HitTest(x, y))
        return nullptr;
    for (ZRWnd* c = m_lastchild; c; c = c->m_prevsibling) {
        if (c->m_flags & ZRWND_DISABLED)
            continue;
        // A child with the input flag takes the hit itself, before any of its own children are
        // considered.
        if (c->m_inputflag && c->HitTest(x, y))
            return c;
        ZRWnd* r = c->FindWindowAt(x, y);
        if (r && r->IsShown() && !(r->m_flags & ZRWND_DISABLED))
            return r;
    }
    // No child claimed the point, so it belongs to this window.
    return this;
}

void ZRWnd::Draw(ZRGL* gl)
{
    if (IsShown())
        DrawChildren(gl);
}

void ZRWnd::DrawChildren(ZRGL* gl)
{
    for (ZRWnd* c = m_firstchild; c; c = c->m_nextsibling)
        if (c->IsShown())
            c->Draw(gl);
}

int ZRWnd::OnCommand(uint64_t, int code, intptr_t value, float x, float y)
{
    if (!m_parent)
        return 0;
    // Only these codes bubble up. Each level substitutes its own id, so a parent sees its direct
    // child as the sender, not the window where the command began.
    if ((code >= 139 && code <= 144) || code == 169)
        return m_parent->OnCommand(m_id, code, value, x, y);
    return 0;
}

void ZRWnd::OnChar(unsigned char character, unsigned)
{
    // Characters are switched on only while a text-taking widget has the focus; one that
    // still arrives here is dropped.
    static bool logged = false;
    // The flag is static and thus shared by all windows: one message is logged per run, not one
    // per window.
    if (!logged) {
        logged = true;
        LogPrintf("A window that takes no text got the character %u; ignored\n", unsigned(character));
    }
}

int ZRWnd::OnKey(int key, int down, unsigned modifiers)
{
    if (down) {
        // The key is lowered but the stored hotkey is not, so hotkeys must be lowercase: pressing
        // 'S' (83) looks for 115. The range check keeps tolower within the values it accepts.
        const int lower = (key >= 0 && key < 256) ? tolower(key) : key;
        for (ZRWnd* c = m_firstchild; c; c = c->m_nextsibling) {
            if (!c->IsShown() || (c->m_flags & ZRWND_DISABLED))
                continue;
            ZRAttrValue v{};
            if (c->GetAttr(19, &v) == ZRATTR_INT && v.i == lower)
                return c->OnKey(key, down, modifiers);
        }
    }
    // Releases, and presses that match no direct child, climb to the parent; the root returns 0
    // for unhandled.
    return m_parent ? m_parent->OnKey(key, down, modifiers) : 0;
}

void ZRWnd::OnMouseEnter()
{
    m_mouseover = 1;
    if (m_owner)
        m_owner->OnCommand(m_id, kCmdMouseEnter, 0, 0, 0);
}

void ZRWnd::OnMouseLeave()
{
    if (!m_mouseover)
        return;
    // Cleared before the owner is told, so a nested call during the notice returns at the check
    // above instead of notifying twice.
    m_mouseover = 0;
    if (m_owner)
        m_owner->OnCommand(m_id, kCmdMouseLeave, 0, 0, 0);
}

void ZRWnd::SetFgColor(const float* color)
{
    float c[4];
    SRGBToLinear(color, c);
    ZRAttrValue v{};
    // The pointer refers to a local array, so a SetAttr override must copy the four floats rather
    // than keep it. The base SetAttr ignores this id.
    v.p = c;
    SetAttr(5, &v);
}

void ZRWnd::SetBgColor(const float* color)
{
    float c[4];
    SRGBToLinear(color, c);
    ZRAttrValue v{};
    v.p = c;
    SetAttr(6, &v);
}

void ZRWnd::SetAltColor(const float* color)
{
    float c[4];
    SRGBToLinear(color, c);
    ZRAttrValue v{};
    v.p = c;
    SetAttr(63, &v);
}

namespace {

// The clipped corners: positions and texture coordinates of top left, top right, bottom
// left and bottom right.
void ClipCorners(float x0, float y0, float x1, float y1, float uL, float vT, float uR, float vB,
                 int orientation, const float* clip, float pos[4][2], float tex[4][2])
{
    // The corner texture coordinates before clipping: TL, TR, BL, BR.
    float c[4][2];
    // 1 mirrors left to right, 3 is a half turn, and 2 and 4 are quarter turns in which the
    // texture's left or right edge runs along the top.
    switch (orientation) {
    case 1: c[0][0] = uR; c[0][1] = vT; c[1][0] = uL; c[1][1] = vT; c[2][0] = uR; c[2][1] = vB; c[3][0] = uL; c[3][1] = vB; break;
    case 2: c[0][0] = uL; c[0][1] = vB; c[1][0] = uL; c[1][1] = vT; c[2][0] = uR; c[2][1] = vB; c[3][0] = uR; c[3][1] = vT; break;
    case 3: c[0][0] = uR; c[0][1] = vB; c[1][0] = uL; c[1][1] = vB; c[2][0] = uR; c[2][1] = vT; c[3][0] = uL; c[3][1] = vT; break;
    case 4: c[0][0] = uR; c[0][1] = vT; c[1][0] = uR; c[1][1] = vB; c[2][0] = uL; c[2][1] = vT; c[3][0] = uL; c[3][1] = vB; break;
    default: c[0][0] = uL; c[0][1] = vT; c[1][0] = uR; c[1][1] = vT; c[2][0] = uL; c[2][1] = vB; c[3][0] = uR; c[3][1] = vB; break;
    }
    // Fractions of the unclipped rectangle at the clipped edges.
    float l = x0, t = y0, r = x1, b = y1;
    float sl = 0, st = 0, sr = 1, sb = 1;
    if (clip[0] > x0) {
        l = clip[0];
        // A rectangle from 0 to 100 clipped at 25 gives 0.25. The zero-width test avoids a
        // division by zero.
        sl = x1 != x0 ? (clip[0] - x0) / (x1 - x0) : 0;
    }
    if (clip[1] > y0) {
        t = clip[1];
        st = y1 != y0 ? (clip[1] - y0) / (y1 - y0) : 0;
    }
    if (x1 > clip[2]) {
        r = clip[2];
        sr = x1 != x0 ? (clip[2] - x0) / (x1 - x0) : 0;
    }
    if (y1 > clip[3]) {
        b = clip[3];
        sb = y1 != y0 ? (clip[3] - y0) / (y1 - y0) : 0;
    }
    // Blends between all four corners, because in the quarter turns a horizontal step changes v,
    // not u. For orientation 2 with vB 1 and vT 0, cutting a quarter off the left gives v 0.75 at
    // the top left.
    auto at = [&](float s, float u, float* out) {
        for (int k = 0; k < 2; k++) {
            const float top = c[0][k] + (c[1][k] - c[0][k]) * s;
            const float bottom = c[2][k] + (c[3][k] - c[2][k]) * s;
            out[k] = top + (bottom - top) * u;
        }
    };
    pos[0][0] = l; pos[0][1] = t; at(sl, st, tex[0]);
    pos[1][0] = r; pos[1][1] = t; at(sr, st, tex[1]);
    pos[2][0] = l; pos[2][1] = b; at(sl, sb, tex[2]);
    pos[3][0] = r; pos[3][1] = b; at(sr, sb, tex[3]);
}

void Store(const float pos[4][2], const float tex[4][2], const int order[4], float* positions, float* texcoords)
{
    for (int i = 0; i < 4; i++) {
        // Positions have a stride of three floats and the third is left untouched, so the caller
        // has to set it.
        positions[i * 3 + 0] = pos[order[i]][0];
        positions[i * 3 + 1] = pos[order[i]][1];
        texcoords[i * 2 + 0] = tex[order[i]][0];
        texcoords[i * 2 + 1] = tex[order[i]][1];
    }
}

}  // namespace

void ClipImageQuad(float x0, float y0, float x1, float y1, float uL, float vT, float uR, float vB,
                   int orientation, const float* clip, float* positions, float* texcoords)
{
    float pos[4][2], tex[4][2];
    ClipCorners(x0, y0, x1, y1, uL, vT, uR, vB, orientation, clip, pos, tex);
    // Zigzag order: top left, top right, bottom left, bottom right.
    static const int order[4] = {0, 1, 2, 3};
    Store(pos, tex, order, positions, texcoords);
}

void ClipBatchQuad(float x0, float y0, float x1, float y1, float uL, float vT, float uR, float vB,
                   int orientation, const float* clip, float* positions, float* texcoords)
{
    float pos[4][2], tex[4][2];
    ClipCorners(x0, y0, x1, y1, uL, vT, uR, vB, orientation, clip, pos, tex);
    // The last two corners are swapped compared with ClipImageQuad, so the vertices run around the
    // outline.
    static const int order[4] = {0, 1, 3, 2};
    Store(pos, tex, order, positions, texcoords);
}
