/*
 * Implements the window behind a dialog element: its frame, its drawing on the flat screen or
 * placed in space, and the passage of input to the element's callbacks. The construction flags
 * decide which frame parts exist; SetPos and SetSize then run LayoutFrame, which places them in
 * absolute coordinates. Event handlers find the element through iupkrElementFromWindow and call
 * functions whose names are stored in its attributes. A callback may destroy the dialog, so
 * handlers that go on using the element afterwards look it up again or compare its serial first.
 * Dragging keeps the starting point and rectangle in the object from press to release, and a
 * resize ends in ApplySize, which hands the new size to the element's layout.
 */
#include "iup/driver/giupdialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "iup/core/iupdrv.h"
#include "zr/math/matrix.h"
#include "zr/math/quaternion.h"
#include "zr/supervisor/core/zrgl.h"

#include "iup/driver/iupkr_driver.h"
#include "iup/driver/iupkr_tables.h"
#include "iup/driver/iupkr_theme.h"
#include "zr/supervisor/core/srgb.h"
#include "zr/supervisor/scene/uispace.h"
#include "zr/zriface/textdraw.h"
#include "zr/zriface/zrbutton.h"
#include "zr/zriface/zricon.h"

// Builds the frame parts but gives the panels no geometry; that comes with SetPos and SetSize.
// Panel 0 is the client background. With a title bar, panel 1 is the title strip and 2 to 5 are
// the edges; without one, the edges are 1 to 4. A dialog with only GIUPDLG_FRAME has panel 0
// alone. LayoutFrame, Draw and OnMouseButton rely on this numbering.
GiupDialog::GiupDialog(const char* title, uint32_t flags, ZRWnd* menu, CmdTarget* owner, ZRWnd* parent,
                       float fontsize)
    : GDialog(owner, parent), m_fontsize(fontsize)
{
    // The base keeps its hidden state: the flags word comes with the visible bit cleared.
    m_flags = (flags & ~ZRWND_VISIBLE) | (m_flags & ZRWND_VISIBLE);
    // HasTitleBar reads m_flags, so it can be asked only after the assignment above.
    const bool titled = HasTitleBar();
    if (titled) {
        m_title = new CTextDraw(title ? title : "", this, nullptr, 0, 0, m_fontsize);
        float white[4];
        SRGBToLinear(iupkrTheme.titleTextColor, white);
        m_title->SetColor(white);
    }
    if (menu) {
        m_menu = menu;
        AddChild(menu);
        menu->m_owner = this;
    }
    if (titled && (flags & GIUPDLG_CLOSEBOX)) {
        m_closebox = new ZRButton("x", this, this, nullptr);
        m_closebox->SetSize(m_fontsize, m_fontsize);
        m_closebox->SetFontSize(m_fontsize);
    }
    if (flags & (GIUPDLG_TITLEBAR | GIUPDLG_RESIZE | GIUPDLG_BORDER)) {
        // The client background and four edges make 5; the title strip makes 6.
        m_panelcount = titled ? 6 : 5;
        for (int i = 0; i < m_panelcount; ++i) {
            m_panels[i] = new ZRIcon(nullptr, this, this);
            iupkrSetWindowBgColor(m_panels[i], iupkrTheme.frameColor);
        }
        iupkrSetWindowBgColor(m_panels[0], iupkrTheme.dialogColor);
        if (titled) {
            iupkrSetWindowBgColor(m_panels[1], iupkrTheme.titleColor);
            m_panels[1]->AddChild(m_title);
        }
    } else if (flags & GIUPDLG_FRAME) {
        m_panelcount = 1;
        m_panels[0] = new ZRIcon(nullptr, this, this);
        m_panels[0]->SetDisabled(1);
        iupkrSetWindowBgColor(m_panels[0], iupkrTheme.dialogColor);
    }
}

// The title is deleted while panel 1, which holds it as a child, still exists.
GiupDialog::~GiupDialog()
{
    // The frame's own parts; the menu belongs to the menu element and the controls to theirs.
    delete m_title;
    m_title = nullptr;
    delete m_closebox;
    m_closebox = nullptr;
    for (int i = 0; i < m_panelcount; ++i) {
        delete m_panels[i];
        m_panels[i] = nullptr;
    }
    m_panelcount = 0;
}

// Hiding a modal dialog raises the flag that ends its nested loop. The flag is set before HIDE_CB
// runs, so it does not depend on whether the element has a callback.
void GiupDialog::OnHide()
{
    IupkrDispatch dispatch;
    if (m_flags & GIUPDLG_MODAL)
        g_leaveLoopFlag = 1;
    Ihandle* self = iupkrElementFromWindow(this);
    const char* name = self ? IupGetAttribute(self, "HIDE_CB") : nullptr;
    if (Icallback cb = name ? IupGetFunction(name) : nullptr)
        cb(self);
}

// A parented dialog with a border gets a title bar even without GIUPDLG_TITLEBAR, so other code
// must ask here instead of testing that flag.
bool GiupDialog::HasTitleBar() const
{
    return (m_flags & GIUPDLG_TITLEBAR) || ((m_flags & GIUPDLG_PARENTED) && (m_flags & GIUPDLG_BORDER));
}

// The width of one edge. Decoration gives the sum of two opposite edges and must stay twice this
// value.
float GiupDialog::FrameThickness() const
{
    if (m_flags & GIUPDLG_RESIZE)
        return 4;
    return (m_flags & (GIUPDLG_BORDER | GIUPDLG_TITLEBAR)) ? 2 : 0;
}

float GiupDialog::TitleHeight() const { return HasTitleBar() ? m_fontsize : 0; }

// Where the client area starts, relative to the dialog's corner. With a resizable frame, a title,
// a menu and a font size of 12, left is 4 and top is 4 + 12 + 16 = 32.
void GiupDialog::ClientOffset(float* left, float* top) const
{
    const float b = FrameThickness();
    *left = b;
    *top = b + TitleHeight() + (m_menu ? m_fontsize + 4 : 0);
}

void GiupDialog::UpdateClipRects()
{
    for (int i = 0; i < m_panelcount; ++i)
        m_panels[i]->UpdateClipRects();
    ZRWnd::UpdateClipRects();
}

// The frame parts hold absolute positions, so each move has to lay them out again.
void GiupDialog::SetPos(float x, float y)
{
    ZRWnd::SetPos(x, y);
    LayoutFrame();
}

// The menu gets its size before LayoutFrame, which reads the menu's height back to find where the
// client panel starts.
void GiupDialog::SetSize(float width, float height)
{
    ZRWnd::SetSize(width, height);
    if (m_title)
        m_title->SetFontSize(TitleHeight());
    if (m_menu)
        m_menu->SetSize(width - 2 * FrameThickness(), m_fontsize + 4);
    LayoutFrame();
}

// Places the frame parts from the dialog's current rectangle. A resizable, titled dialog of
// 200x100 at (0, 0) with font size 12 and no menu gets its client panel at (4, 16), 192 wide and
// 100 - (8 + 12) = 80 high.
void GiupDialog::LayoutFrame()
{
    const float x = m_x, y = m_y, w = m_width, h = m_height;
    const float b = FrameThickness(), t = TitleHeight();
    float mh = 0;
    if (m_menu) {
        float mw = 0;
        m_menu->GetSize(&mw, &mh);
        m_menu->SetPos(x + b, y + b + t);
    }
    if (m_closebox) {
        float bw = 0, bh = 0;
        m_closebox->GetSize(&bw, &bh);
        m_closebox->SetPos(x + w - bw - b, y + b);
    }
    if (m_panelcount == 0)
        return;
    m_panels[0]->SetPos(x + b, y + b + t + mh);
    m_panels[0]->SetSize(w - 2 * b, h - (2 * b + t + mh));
    if (m_panelcount == 1)
        return;
    // Index of the top edge: 1, or 2 when panel 1 is the title strip. Right, bottom and left
    // follow in that order.
    int edge = 1;
    if (HasTitleBar()) {
        m_panels[1]->SetPos(x + b, y + b);
        m_panels[1]->SetSize(w - 2 * b, t);
        if (m_title) {
            m_title->SetPos(x + b, y + b);
            m_title->SetSize(w - 2 * b, t);
        }
        edge = 2;
    }
    // Each edge is shorter than its side by one thickness and covers one corner: top takes the top
    // left, right the top right, bottom the bottom right and left the bottom left. The edges
    // therefore meet without overlapping.
    m_panels[edge]->SetPos(x, y);  // top
    m_panels[edge]->SetSize(w - b, b);
    m_panels[edge + 1]->SetPos(x + w - b, y);  // right
    m_panels[edge + 1]->SetSize(b, h - b);
    m_panels[edge + 2]->SetPos(x + b, y + h - b);  // bottom
    m_panels[edge + 2]->SetSize(w - b, b);
    m_panels[edge + 3]->SetPos(x, y + b);  // left
    m_panels[edge + 3]->SetSize(b, h - b);
}

void GiupDialog::Set3DPosition(const float* v)
{
    for (int i = 0; i < 3; ++i)
        m_3dposition[i] = v[i];
}

// The quaternion is stored as x, y, z, w; GetAttr reads the fourth component as w.
void GiupDialog::Set3DOrientation(const float* q)
{
    for (int i = 0; i < 4; ++i)
        m_3dorientation[i] = q[i];
}

void GiupDialog::Set3DScale(const float* v)
{
    for (int i = 0; i < 3; ++i)
        m_3dscale[i] = v[i];
}

void GiupDialog::Set3DAnchorOffset(const float* v)
{
    for (int i = 0; i < 3; ++i)
        m_3danchor[i] = v[i];
}

// Stored as given; Draw treats a value outside 0 to 8 as 0.
void GiupDialog::Set3DAlignment(int alignment) { m_3dalignment = alignment; }

// 0 draws the dialog flat. Draw places mode 2 relative to AimFrame and mode 3 relative to
// VRViewFrame; other values use the 3D placement without a frame.
void GiupDialog::Set3DMode(int mode) { m_3dmode = mode; }

GiupDialog* iupkrCreateDialogWidget(const char* title, uint32_t flags, ZRWnd* menu, CmdTarget* owner, ZRWnd* parent,
                                    float fontsize)
{
    return new GiupDialog(title, flags, menu, owner, parent, fontsize);
}

// Answers 0, 0 for a null window or one that is not a GiupDialog, since the cast then gives null.
void iupkrDialogClientOffset(ZRWnd* dialog, float* left, float* top)
{
    *left = *top = 0;
    if (auto* d = dynamic_cast<GiupDialog*>(dialog))
        d->ClientOffset(left, top);
}

// ---- events ----

namespace {

// The attribute holds a function's name, which is looked up in turn. The result is null when the
// element or the attribute is missing.
Icallback DialogCallback(Ihandle* self, const char* name)
{
    const char* fn = self ? IupGetAttribute(self, name) : nullptr;
    return fn ? IupGetFunction(fn) : nullptr;
}

// Calls cb with the extra arguments in the exact types passed here, so they must match the
// callback's real parameters: an int passed where the callback takes a float would call it through
// the wrong signature.
template <typename... A>
int CallWith(Icallback cb, Ihandle* self, A... args)
{
    using F = int (*)(Ihandle*, A...);
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(cb))(self, args...);
}

// The right and bottom borders are outside, so a point on the line between two adjoining panels
// belongs to just one of them. A null window contains nothing.
bool Inside(const ZRWnd* w, float x, float y)
{
    return w && x >= w->m_x && y >= w->m_y && x < w->m_x + w->m_width && y < w->m_y + w->m_height;
}

}  // namespace

// A null w would match an absent close box or menu; DrawChildren passes only real children.
bool GiupDialog::IsFramePart(const ZRWnd* w) const
{
    if (w == m_closebox || w == m_menu)
        return true;
    for (int i = 0; i < m_panelcount; ++i)
        if (w == m_panels[i])
            return true;
    return false;
}

float GiupDialog::Decoration() const
{
    if (m_flags & GIUPDLG_RESIZE)
        return 8;
    return (m_flags & (GIUPDLG_BORDER | GIUPDLG_TITLEBAR)) ? 4 : 0;
}

// Leaves out the frame parts because Draw paints them itself, in an order of its own.
void GiupDialog::DrawChildren(ZRGL* gl)
{
    for (ZRWnd* c = m_firstchild; c; c = c->m_nextsibling)
        if (!IsFramePart(c) && c->IsShown())
            c->Draw(gl);
}

// Paints back to front: the client panel, the controls, the menu, the title strip and edges, then
// the close box. The edges come after the controls, so they cover whatever reaches over them.
void GiupDialog::Draw(ZRGL* gl)
{
    if (!IsShown())
        return;
    // The state found on entry is put back at the end, so a dialog placed in space does not change
    // how later windows are drawn.
    const int s = gl ? gl->IsEnabled(ZRGL_ENABLE(23)) : 0;
    bool pushed = false;
    if (gl && m_3dmode != 0) {
        if (s != m_3dmode)
            gl->Enable(ZRGL_ENABLE(23), 1);
        gl->PushMatrix();
        gl->IdentityMatrix();
        pushed = true;
        const UIPlacementFrame* frame = m_3dmode == 3 ? &VRViewFrame : m_3dmode == 2 ? &AimFrame : nullptr;
        if (frame) {
            zrmatrix m = {};
            for (int r = 0; r < 3; ++r) {
                // The two frames store their rotations differently: mode 3 is read transposed,
                // mode 2 row by row.
                for (int c = 0; c < 3; ++c)
                    m[r][c] = m_3dmode == 3 ? frame->rotation[c * 3 + r] : frame->rotation[r * 3 + c];
                m[r][3] = frame->position[r];
            }
            m[3][3] = 1;
            gl->MultiplyMatrix(m);
        }
        const float w = m_width, h = m_height;
        // The shift for each alignment, as fractions of the dialog's size. Alignment 0 moves a
        // 200x100 dialog by (-100, -50), which puts its centre on the anchor; alignment 7 does not
        // move it.
        static const float kAlign[9][2] = {{-0.5f, -0.5f}, {-0.5f, 0}, {-0.5f, -1}, {0, -0.5f}, {-1, -0.5f},
                                           {-1, 0},        {-1, -1},   {0, 0},      {0, -1}};
        const int a = m_3dalignment >= 0 && m_3dalignment <= 8 ? m_3dalignment : 0;
        // The steps go from the dialog's place in space down to its own units, and the order
        // matters: the last shift is in widget units, from m_width and m_height, while the
        // position and the anchor offset are not.
        gl->TranslateMatrix(gvector(m_3dposition[0], m_3dposition[1], m_3dposition[2]));
        gl->RotateMatrix(quaternion(m_3dorientation[0], m_3dorientation[1], m_3dorientation[2], m_3dorientation[3]));
        gl->TranslateMatrix(gvector(m_3danchor[0], m_3danchor[1], m_3danchor[2]));
        gl->ScaleMatrix(gvector(m_3dscale[0], m_3dscale[1], m_3dscale[2]));
        gl->TranslateMatrix(gvector(kAlign[a][0] * w, kAlign[a][1] * h, -m_popupdistance));
    } else if (gl && s && m_popupdistance != 0) {
        // A dialog without a 3D mode of its own, drawn while the state is already on, only moves
        // along z by its popup distance.
        gl->PushMatrix();
        gl->TranslateMatrix(gvector(0, 0, -m_popupdistance));
        pushed = true;
    }
    if (m_panelcount > 0 && m_panels[0]->IsShown())
        m_panels[0]->Draw(gl);
    GDialog::Draw(gl);
    if (m_menu && m_menu->IsShown())
        m_menu->Draw(gl);
    for (int i = 1; i < m_panelcount; ++i)
        if (m_panels[i]->IsShown())
            m_panels[i]->Draw(gl);
    if (m_title && m_title->IsShown() && m_panelcount < 2)
        m_title->Draw(gl);
    if (m_closebox && m_closebox->IsShown())
        m_closebox->Draw(gl);
    // Pops only what one of the two branches above pushed.
    if (pushed)
        gl->PopMatrix();
    if (gl && m_3dmode != 0 && s != m_3dmode)
        gl->Enable(ZRGL_ENABLE(23), s);
}

// Ids 0, 6, 13 and 71 go to the client panel, which is the dialog's visible background, and id 9
// sets the title text. When the part does not exist the value is dropped and does not reach the
// base class.
void GiupDialog::SetAttr(int id, ZRAttrValue* value)
{
    if (id == 0 || id == 6 || id == 13 || id == 71) {
        if (m_panelcount > 0)
            m_panels[0]->SetAttr(id, value);
        return;
    }
    if (id == 9) {
        if (m_title)
            m_title->SetText(static_cast<const char*>(value->p));
        return;
    }
    ZRWnd::SetAttr(id, value);
}

// Ids 0, 6, 13 and 71 are answered by the client panel, as in SetAttr. Id 59 tells whether the
// dialog has a 3D mode, and id 60 turns a ray into a point on the dialog.
int GiupDialog::GetAttr(int id, ZRAttrValue* value)
{
    if (id == 0 || id == 6 || id == 13 || id == 71)
        return m_panelcount > 0 ? m_panels[0]->GetAttr(id, value) : ZRATTR_NONE;
    if (id == 57) {
        if (m_flags & GIUPDLG_PAN) {
            value->i = 1;
            return ZRATTR_INT;
        }
        return ZRWnd::GetAttr(id, value);
    }
    if (id == 59) {
        value->i = m_3dmode != 0;
        return ZRATTR_INT;
    }
    // The value points to floats that are both input and output. In mode 2 there must be six: the
    // ray's direction and then its origin go in; the widget coordinates with the offset from the
    // plane, and then the hit point, come out. Modes 0 and 3 only set the first float to 0.
    if (id == 60) {
        if (m_3dmode == 0 || m_3dmode == 3) {
            static_cast<float*>(const_cast<void*>(value->p))[0] = 0;
            return ZRATTR_INT;
        }
        if (m_3dmode != 2)
            return ZRATTR_NONE;
        float* line = static_cast<float*>(const_cast<void*>(value->p));
        // Copied first, because the results are written over the same six floats.
        const float d[3] = {line[0], line[1], line[2]}, o[3] = {line[3], line[4], line[5]};
        // The orientation's rotation matrix, rows of the rotated frame.
        const float qx = m_3dorientation[0], qy = m_3dorientation[1], qz = m_3dorientation[2], qw = m_3dorientation[3];
        const float R[3][3] = {
            {1 - 2 * (qy * qy + qz * qz), 2 * (qx * qy - qz * qw), 2 * (qx * qz + qy * qw)},
            {2 * (qx * qy + qz * qw), 1 - 2 * (qx * qx + qz * qz), 2 * (qy * qz - qx * qw)},
            {2 * (qx * qz - qy * qw), 2 * (qy * qz + qx * qw), 1 - 2 * (qx * qx + qy * qy)},
        };
        const float n[3] = {-R[2][0], -R[2][1], -R[2][2]};
        // k is negative when the ray runs against n. The clamp keeps it below zero, so a ray that
        // is parallel or runs the other way cannot cause a division by zero.
        float k = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
        if (k > -0.000001f)
            k = -0.000001f;
        const float* p = m_3dposition;
        // The distance along the ray in units of d. With no rotation n is (0, 0, -1); for a dialog
        // at (0, 0, 5) and a ray from the origin along +z, k is -1 and s is -5 / -1 = 5.
        const float s = ((p[0] - o[0]) * n[0] + (p[1] - o[1]) * n[1] + (p[2] - o[2]) * n[2]) / k;
        const float P[3] = {o[0] + s * d[0], o[1] + s * d[1], o[2] + s * d[2]};
        line[3] = P[0];
        line[4] = P[1];
        line[5] = P[2];
        const float L[3] = {P[0] - p[0], P[1] - p[1], P[2] - p[2]};
        auto dot = [&L](const float* r) { return r[0] * L[0] + r[1] * L[1] + r[2] * L[2]; };
        // The hit is measured from the dialog's position along its own axes, the scale is divided
        // out and half the size added, so a hit on the position itself gives the centre. For a
        // width of 200 and a scale of 0.5, a hit 10 units along the first axis gives 100 + 20 =
        // 120.
        line[0] = m_width / 2 + dot(R[0]) / m_3dscale[0];
        line[1] = m_height / 2 + dot(R[1]) / m_3dscale[1];
        line[2] = dot(R[2]);
        return ZRATTR_POINTER;
    }
    return ZRWnd::GetAttr(id, value);
}

namespace {

// The window below w (at any depth) whose id is the given one; widget ids are unique.
ZRWnd* FindDescendant(ZRWnd* w, uint64_t id)
{
    for (ZRWnd* c = w->m_firstchild; c; c = c->m_nextsibling) {
        if (c->m_id == id)
            return c;
        if (ZRWnd* found = FindDescendant(c, id))
            return found;
    }
    return nullptr;
}

}  // namespace

// Handles the dialog's own codes first (panning, default buttons, menu choice, close box), then
// finds the control that sent the notification and passes it on by the element's type. What
// belongs to no element goes to the base class.
int GiupDialog::OnCommand(uint64_t id, int code, intptr_t value, float x, float y)
{
    IupkrDispatch dispatch;
    Ihandle* self = iupkrElementFromWindow(this);
    if (code >= 142 && code <= 144 && (m_flags & GIUPDLG_PAN)) {
        static const char* const kPan[] = {"BEGINPAN_CB", "TRACKPAN_CB", "ENDPAN_CB"};
        if (Icallback cb = DialogCallback(self, kPan[code - 142])) {
            // Four floats travel in three arguments: two in the low and high halves of value, the
            // others in x and y. They are moved as raw bits, because a numeric conversion would
            // change them.
            const uint64_t p = uint64_t(value);
            uint32_t q[2];
            std::memcpy(&q[0], &x, 4);
            std::memcpy(&q[1], &y, 4);
            auto half = [](uint32_t bits) {
                float f;
                std::memcpy(&f, &bits, 4);
                return f;
            };
            // The answer goes back to the widget that notified.
            return CallWith(cb, self, half(uint32_t(p)), half(uint32_t(p >> 32)), half(q[0]), half(q[1]));
        }
        return 0;
    }
    if (code >= 139 && code <= 144) {
        return ZRWnd::OnCommand(id, code, value, x, y);
    }
    if (code == 148 || code == 149) {
        iupkrCallDefaultButton(this, code == 148 ? "DEFAULTENTER" : "DEFAULTESC");
        // Stops if the button's callback closed the dialog; otherwise the notification goes on to
        // the control that sent it.
        if (iupkrElementFromWindow(this) != self)
            return 0;
    } else if (code == 1337) {
        // A menu item of the dialog's bar was chosen: its ACTION; -3 closes the dialog.
        auto* item = reinterpret_cast<Ihandle*>(value);
        Icallback cb = item ? IupGetFunction(IupGetAttribute(item, "ACTION")) : nullptr;
        const int r = cb ? cb(item) : 0;
        if (r == IUP_CLOSE && self && iupkrElementFromWindow(this) == self)
            iupkrCloseDialogOfWindow(this);
        return r;
    } else if (code == 1339) {
        // Runs the Enter button only for dialogs that ask for it. A nonzero value is the address
        // of an int that receives the button's answer.
        if (self && iupCheck(self, "HANDLE_VIRTUAL_DEFAULT") == 1) {
            const int r = iupkrCallDefaultButton(this, "DEFAULTENTER");
            if (value)
                *reinterpret_cast<int*>(value) = r;
        }
        if (iupkrElementFromWindow(this) != self)
            return 0;
    } else if (code == 128 && m_closebox && id == m_closebox->m_id) {
        Icallback cb = DialogCallback(self, "CLOSE_CB");
        // Without a CLOSE_CB the dialog closes; IUP_IGNORE keeps it open. The second lookup covers
        // a callback that has already closed it.
        const int r = cb ? cb(self) : IUP_DEFAULT;
        if (r != IUP_IGNORE && iupkrElementFromWindow(this) == self && self)
            iupkrCloseDialogOfWindow(this);
        return 0;
    }
    // The control that notified: a child of the dialog, or one that a container of the dialog
    // (the canvas of a tab set, a split or an absolute box) holds while the dialog stays its owner.
    ZRWnd* from = nullptr;
    for (ZRWnd* c = m_firstchild; c; c = c->m_nextsibling)
        if (c->m_id == id) {
            from = c;
            break;
        }
    if (!from)
        from = FindDescendant(this, id);
    Ihandle* element = from ? iupkrElementFromWindow(from) : nullptr;
    if (!element) {
        return ZRWnd::OnCommand(id, code, value, x, y);
    }
    // The callbacks below may destroy the element, and a new one could later have the same
    // address. The serial tells the two apart.
    const uint64_t serial = element->serial;
    // A canvas runs its own ENTERWINDOW_CB and LEAVEWINDOW_CB before it notifies: not twice.
    if (code == kCmdMouseEnter && element->type != CANVAS_)
        iupkrCallEnterWindowCb(element);
    else if (code == kCmdMouseLeave && element->type != CANVAS_)
        iupkrCallLeaveWindowCb(element);
    else if (code == kCmdFocus)
        iupkrCallFocusCb(this, element, int(value));
    // The element must still be the same one and still own the window that notified before the
    // type handlers use either.
    if (!iupkrIsLiveHandleSerial(element, serial) || element->handle != from)
        return 0;
    const char* t = element->type;
    // Type names are compared by address, not as text.
    if (t == LIST_)
        return iupkrListNotify(element, from, code, value);  // a drop-down's answer goes back
    if (t == TOGGLE_ || t == BUTTON_)
        iupkrToggleNotify(element, from, code, value);
    else if (t == MULTILINE_)
        iupkrCallCaretCb(element, from, code);
    return 0;
}

// Tries the dialog's default button first, then K_ANY, then the base class. Key releases go
// straight to the base.
int GiupDialog::OnKey(int key, int down, unsigned modifiers)
{
    if (!down)
        return GDialog::OnKey(key, down, modifiers);
    IupkrDispatch dispatch;
    Ihandle* self = iupkrElementFromWindow(this);
    const char* which = nullptr;
    if (key == 13 || key == 7959 || key == 8032)
        which = "DEFAULTENTER";
    else if (key == 27 || key == 8033)
        which = "DEFAULTESC";
    if (which) {
        const int r = iupkrCallDefaultButton(this, which);
        // An answer of -1 makes the key count as not handled and 1 as handled; neither reaches
        // K_ANY. Other answers go on, provided the dialog still exists.
        if (r == -1)
            return 0;
        if (r == 1)
            return 1;
        if (iupkrElementFromWindow(this) != self)
            return 1;
    }
    if (Icallback cb = DialogCallback(self, "K_ANY")) {
        const int r = CallWith(cb, self, key);
        if (iupkrElementFromWindow(this) != self)
            return 1;  // the dialog went with the key
        // -6 passes the key to ZRWnd and so skips GDialog's own handling; IUP_CONTINUE goes
        // through GDialog. Other answers are returned as they are.
        if (r == -6)
            return ZRWnd::OnKey(key, down, modifiers);
        if (r != IUP_CONTINUE)
            return r;
    }
    return GDialog::OnKey(key, down, modifiers);
}

// Bit 8 marks the left button and bit 1 a press. A left press on the title strip starts a move and
// one on an edge a resize; both take the mouse capture, which OnMouseMove checks, and the release
// gives it back.
int GiupDialog::OnMouseButton(unsigned buttons, unsigned modifiers, float x, float y)
{
    IupkrDispatch dispatch;
    const bool left = (buttons & 8) != 0;
    if (left && (buttons & 1)) {
        if (HasTitleBar() && m_panelcount >= 2 && Inside(m_panels[1], x, y)) {
            SetCapture();
            // The starting point and rectangle are kept so that each move is worked out from the
            // start, without adding up small steps. Mode 0 means moving; a resize has at least one
            // edge bit set.
            m_dragstart[0] = x;
            m_dragstart[1] = y;
            m_dragrect[0] = m_x;
            m_dragrect[1] = m_y;
            m_dragrect[2] = m_width;
            m_dragrect[3] = m_height;
            m_dragmode = 0;
            return 1;
        }
        if (m_menu && Inside(m_menu, x, y)) {
            m_menu->OnMouseButton(buttons, modifiers, x, y);
            return GDialog::OnMouseButton(buttons, modifiers, x, y);
        }
        if ((m_flags & GIUPDLG_RESIZE) && m_panelcount >= 5) {
            // The same index of the top edge as in LayoutFrame, with the others in the same order.
            const int first = HasTitleBar() ? 2 : 1;
            static const int kEdge[4] = {1, 2, 4, 8};  // top, right, bottom, left
            for (int e = 0; e < 4; ++e) {
                ZRWnd* p = m_panels[first + e];
                if (!Inside(p, x, y))
                    continue;
                // The mode is a set of edge bits: 1 top, 2 right, 4 bottom, 8 left. Within 10
                // units of an edge's end the adjoining edge is added: a press 5 units from the
                // left end of the top edge gives 1 | 8 = 9 and resizes from the corner.
                int mode = kEdge[e];
                const float near = 10;
                if (e == 0 || e == 2) {  // horizontal edges: the left and right ends
                    if (x < p->m_x + near)
                        mode |= 8;
                    else if (x >= p->m_x + p->m_width - near)
                        mode |= 2;
                } else {  // vertical edges: the top and bottom ends
                    if (y < p->m_y + near)
                        mode |= 1;
                    else if (y >= p->m_y + p->m_height - near)
                        mode |= 4;
                }
                SetCapture();
                m_dragstart[0] = x;
                m_dragstart[1] = y;
                m_dragrect[0] = m_x;
                m_dragrect[1] = m_y;
                m_dragrect[2] = m_width;
                m_dragrect[3] = m_height;
                m_dragmode = mode;
                return 1;
            }
        }
        return GDialog::OnMouseButton(buttons, modifiers, x, y);
    }
    if (left && !(buttons & 1) && CmdTarget::GetCapture() == this) {
        ReleaseCapture();
        return 1;
    }
    return GDialog::OnMouseButton(buttons, modifiers, x, y);
}

// Without the capture no drag of this dialog is under way and the base class gets the move.
int GiupDialog::OnMouseMove(unsigned flags, float x, float y)
{
    if (CmdTarget::GetCapture() != this)
        return GDialog::OnMouseMove(flags, x, y);
    IupkrDispatch dispatch;
    const float dx = x - m_dragstart[0], dy = y - m_dragstart[1];
    if (m_dragmode == 0) {
        SetPos(m_dragrect[0] + dx, m_dragrect[1] + dy);
        if (Ihandle* self = iupkrElementFromWindow(this))
            iupdrvResizeObjects(self);
        return 1;
    }
    float nx = m_dragrect[0], ny = m_dragrect[1], nw = m_dragrect[2], nh = m_dragrect[3];
    // Dragging the top or left edge moves the origin and shrinks the size by the same amount, so
    // the opposite edge stays in place.
    if (m_dragmode & 1) {
        ny += dy;
        nh -= dy;
    }
    if (m_dragmode & 2)
        nw += dx;
    if (m_dragmode & 4)
        nh += dy;
    if (m_dragmode & 8) {
        nx += dx;
        nw -= dx;
    }
    // The smallest size leaves the decoration and title in height and 40 units inside the frame in
    // width. At the limit the origin is computed again from the fixed edge: with y 100, height 80,
    // D 8 and t 12, pulling the top down by 70 gives height 20 and y 160, and the bottom stays at
    // 180.
    const float D = Decoration(), t = TitleHeight();
    if (nh < D + t) {
        if (m_dragmode & 1)
            ny = m_dragrect[1] + m_dragrect[3] - (D + t);
        nh = D + t;
    }
    if (nw < D + 40) {
        if (m_dragmode & 8)
            nx = m_dragrect[0] + m_dragrect[2] - (D + 40);
        nw = D + 40;
    }
    SetSize(nw, nh);
    SetPos(nx, ny);
    // Comes last because it reads the m_width and m_height just set.
    ApplySize();
    return 1;
}

// Writes the client size to the element as RASTERSIZE and lays its controls out again. A resizable
// dialog of 208x120 with a 12-unit title and no menu stores "200x100". SIZE is cleared so that no
// earlier size stands beside the dragged one.
void GiupDialog::ApplySize()
{
    Ihandle* self = iupkrElementFromWindow(this);
    if (!self)
        return;
    const float base = Decoration();
    const float horizontal = base;
    const float vertical = base + TitleHeight() + (m_menu ? m_menu->m_height : 0);
    char text[48];
    // Fractions are cut off, and a window smaller than its frame gives 0 instead of a negative
    // size.
    const int w = std::max(0, int(m_width - horizontal)), h = std::max(0, int(m_height - vertical));
    std::snprintf(text, sizeof text, "%ix%i", w, h);
    iupSetEnv(self, "RASTERSIZE", nullptr);
    iupStoreEnv(self, "RASTERSIZE", text);
    iupSetEnv(self, "SIZE", nullptr);
    iupLayoutCompute(self);
    iupdrvResizeObjects(self);
}

void GiupDialog::OnLoseFocus()
{
    IupkrDispatch dispatch;
    Ihandle* self = iupkrElementFromWindow(this);
    if (Icallback cb = DialogCallback(self, "KILLFOCUS_CB"))
        CallWith(cb, self, 0);
}

void GiupDialog::OnMouseEnter()
{
    ZRWnd::OnMouseEnter();
    IupkrDispatch dispatch;
    iupkrCallEnterWindowCb(iupkrElementFromWindow(this));
}

void GiupDialog::OnMouseLeave()
{
    ZRWnd::OnMouseLeave();
    IupkrDispatch dispatch;
    iupkrCallLeaveWindowCb(iupkrElementFromWindow(this));
}

// Gives the focus back to the control that last had it in this dialog, after GETFOCUS_CB. The
// previous focus holder is returned even when the dialog does not survive the callback.
CmdTarget* GiupDialog::SetFocus()
{
    CmdTarget* previous = CmdTarget::SetFocus();
    IupkrDispatch dispatch;
    Ihandle* self = iupkrElementFromWindow(this);
    if (!self)
        return previous;
    const uint64_t serial = self->serial;
    // The attribute holds an element's address, not text. It is read before GETFOCUS_CB, so focus
    // changes made by the callback do not replace it.
    auto* last = reinterpret_cast<Ihandle*>(iupGetEnvLocal(self, "LASTFOCUS_IUPWIN"));
    if (Icallback cb = DialogCallback(self, "GETFOCUS_CB"))
        cb(self);
    if (!iupkrIsLiveHandleSerial(self, serial))
        return previous;
    // The stored control may have been destroyed since.
    if (last && iupkrIsLiveHandle(last) && IupGetDialog(last) == self)
        IupSetFocus(last);
    return previous;
}
