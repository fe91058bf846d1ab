/*
 * Builds a dialog's window frame and lays it out: title text, close box, menu bar and coloured
 * panels for the client area, title bar and edges. The constructor decides from the flag bits
 * which parts exist, and LayoutFrame places them again from the window's position and size
 * whenever SetPos or SetSize runs. FrameThickness, TitleHeight and ClientOffset work from the same
 * flags and font size, so a change to one of them moves both the frame parts and the offset
 * reported for the controls.
 */
#include "iup/giupdialog.h"

#include "iup/iupkr_driver.h"
#include "iup/iupkr_tables.h"
#include "zr/supervisor/uispace.h"
#include "zr/supervisor/srgb.h"
#include "zr/zriface/textdraw.h"
#include "zr/zriface/zrbutton.h"
#include "zr/zriface/zricon.h"

GiupDialog::GiupDialog(const char* title, uint32_t flags, ZRWnd* menu, CmdTarget* owner, ZRWnd* parent,
                       float fontsize)
    : GDialog(owner, parent), m_fontsize(fontsize)
{
    // The base keeps its hidden state: the flags word comes with the visible bit cleared.
    m_flags = (flags & ~ZRWND_VISIBLE) | (m_flags & ZRWND_VISIBLE);
    // HasTitleBar reads m_flags, so the flags have to be stored before this call; the answer also
    // settles the panel count and numbering below.
    const bool titled = HasTitleBar();
    if (titled) {
        m_title = new CTextDraw(title ? title : "", this, nullptr, 0, 0, m_fontsize);
        float white[4] = {1, 1, 1, 1};
        SRGBToLinear(white, white);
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
        // Panel 0 is the client area. With a title bar, panel 1 backs it and 2 to 5 are the edges;
        // without one the edges are 1 to 4. LayoutFrame relies on this numbering.
        m_panelcount = titled ? 6 : 5;
        for (int i = 0; i < m_panelcount; ++i) {
            m_panels[i] = new ZRIcon(nullptr, this, this);
            iupkrSetWindowBgColor(m_panels[i], "42 78 85");
        }
        iupkrSetWindowBgColor(m_panels[0], "128 128 128");
        if (titled) {
            iupkrSetWindowBgColor(m_panels[1], "0 0 178");
            m_panels[1]->AddChild(m_title);
        }
    } else if (flags & GIUPDLG_FRAME) {
        m_panelcount = 1;
        m_panels[0] = new ZRIcon(nullptr, this, this);
        m_panels[0]->SetDisabled(1);
        iupkrSetWindowBgColor(m_panels[0], "128 128 128");
    }
}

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

void GiupDialog::OnHide()
{
    // The flag is raised before the callback runs. HIDE_CB holds the name of a registered
    // function, not its address, and a window without an element has no callback to call.
    if (m_flags & GIUPDLG_MODAL)
        g_leaveLoopFlag = 1;
    Ihandle* self = iupkrElementFromWindow(this);
    const char* name = self ? IupGetAttribute(self, "HIDE_CB") : nullptr;
    if (Icallback cb = name ? IupGetFunction(name) : nullptr)
        cb(self);
}

bool GiupDialog::HasTitleBar() const
{
    return (m_flags & GIUPDLG_TITLEBAR) || ((m_flags & GIUPDLG_PARENTED) && (m_flags & GIUPDLG_BORDER));
}

float GiupDialog::FrameThickness() const
{
    if (m_flags & GIUPDLG_RESIZE)
        return 4;
    return (m_flags & (GIUPDLG_BORDER | GIUPDLG_TITLEBAR)) ? 2 : 0;
}

float GiupDialog::TitleHeight() const { return HasTitleBar() ? m_fontsize : 0; }

void GiupDialog::ClientOffset(float* left, float* top) const
{
    // With font size 16, a resize border, a title bar and a menu this gives left 4 and top 4 + 16
    // + 20 = 40.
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

void GiupDialog::SetPos(float x, float y)
{
    ZRWnd::SetPos(x, y);
    LayoutFrame();
}

void GiupDialog::SetSize(float width, float height)
{
    ZRWnd::SetSize(width, height);
    if (m_title)
        m_title->SetFontSize(TitleHeight());
    // The menu gets its size before LayoutFrame, which reads the menu's height back to place the
    // client panel under it.
    if (m_menu)
        m_menu->SetSize(width - 2 * FrameThickness(), m_fontsize + 4);
    LayoutFrame();
}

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
    // A 200 by 100 window with b 4, t 16 and mh 20 puts the client panel 4 right and 40 down from
    // the corner, 192 by 56 in size.
    m_panels[0]->SetPos(x + b, y + b + t + mh);
    m_panels[0]->SetSize(w - 2 * b, h - (2 * b + t + mh));
    if (m_panelcount == 1)
        return;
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
    // The edges run round like a pinwheel: a strip stops short of the corner that the next one
    // fills, so they do not overlap. With w 200 and b 4 the top covers 0 to 196 and the right edge
    // starts at 196.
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

void GiupDialog::Set3DAlignment(int alignment) { m_3dalignment = alignment; }

void GiupDialog::Set3DMode(int mode) { m_3dmode = mode; }

GiupDialog* iupkrCreateDialogWidget(const char* title, uint32_t flags, ZRWnd* menu, CmdTarget* owner, ZRWnd* parent,
                                    float fontsize)
{
    return new GiupDialog(title, flags, menu, owner, parent, fontsize);
}

void iupkrDialogClientOffset(ZRWnd* dialog, float* left, float* top)
{
    *left = *top = 0;
    // A null pointer or another kind of window fails the cast and leaves the offset at 0, 0.
    if (auto* d = dynamic_cast<GiupDialog*>(dialog))
        d->ClientOffset(left, top);
}
