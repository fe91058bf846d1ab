// GiupDialog: the widget that draws one toolkit dialog, with its frame panels, title bar,
// close box and menu; the owner of its controls' widgets.
#pragma once

#include "zr/zriface/gdialog.h"

class CTextDraw;
class ZRButton;
class ZRIcon;

// Flag bits of a dialog widget's flags word.
enum : uint32_t {
    GIUPDLG_BORDER = 0x20,
    GIUPDLG_CLOSEBOX = 0x10000,
    GIUPDLG_RESIZE = 0x80000,
    GIUPDLG_FRAME = 0x100000,
    GIUPDLG_PARENTED = 0x200000,
    GIUPDLG_TITLEBAR = 0x400000,
    GIUPDLG_MODAL = 0x800000,
    GIUPDLG_TOPMOST = 0x10000000,
    GIUPDLG_PAN = 0x80000000,
};

class GiupDialog : public GDialog {
public:
    GiupDialog(const char* title, uint32_t flags, ZRWnd* menu, CmdTarget* owner, ZRWnd* parent, float fontsize);
    ~GiupDialog() override;

    // Panel 0, the controls, the menu, the other panels, the close box; placed in 3D by the
    // dialog's 3D mode.
    void Draw(ZRGL* gl) override;
    // The controls only: the frame's own parts are drawn by Draw in their order.
    void DrawChildren(ZRGL* gl) override;
    void UpdateClipRects() override;
    void SetPos(float x, float y) override;
    void SetSize(float width, float height) override;
    void SetAttr(int id, ZRAttrValue* value) override;
    int GetAttr(int id, ZRAttrValue* value) override;
    int OnCommand(uint64_t id, int code, intptr_t value, float x, float y) override;
    int OnKey(int key, int down, unsigned modifiers) override;
    int OnMouseMove(unsigned flags, float x, float y) override;
    int OnMouseButton(unsigned buttons, unsigned modifiers, float x, float y) override;
    void OnLoseFocus() override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    CmdTarget* SetFocus() override;
    // After a resize by the user: the new client size becomes the element's RASTERSIZE and
    // its controls are laid out again.
    void ApplySize();
    // After the widget was hidden: a modal dialog ends the frame loop that shows it, then the
    // element's HIDE_CB runs.
    void OnHide() override;

    bool HasTitleBar() const;
    // The frame thickness b: 4 resizable, 2 bordered or titled, else 0.
    float FrameThickness() const;
    // The title bar's height t: the font size with a title bar, else 0.
    float TitleHeight() const;
    // The client origin relative to the dialog: left b, top b + t + the menu bar.
    void ClientOffset(float* left, float* top) const;

    void Set3DPosition(const float* v);
    void Set3DOrientation(const float* q);
    void Set3DScale(const float* v);
    void Set3DAnchorOffset(const float* v);
    void Set3DAlignment(int alignment);
    void Set3DMode(int mode);

    CTextDraw* m_title = nullptr;
    ZRButton* m_closebox = nullptr;
    ZRWnd* m_menu = nullptr;
    ZRIcon* m_panels[6] = {};
    int m_panelcount = 0;
    float m_fontsize = 16;
    float m_3dposition[3] = {0, 0, 0};
    float m_3danchor[3] = {0, 0, 0};
    float m_3dscale[3] = {1, 1, 1};
    float m_3dorientation[4] = {0, 0, 0, 1};
    int32_t m_3dmode = 0;
    float m_popupdistance = 0;
    int32_t m_3dalignment = 0;
    int32_t m_dragmode = 0;
    float m_dragstart[2] = {0, 0};
    float m_dragrect[4] = {0, 0, 0, 0};

private:
    void LayoutFrame();
    // The decoration D of the user's resize limits: 8 resizable, 4 bordered or titled, else 0.
    float Decoration() const;
    bool IsFramePart(const ZRWnd* w) const;
};

// The construction entry the mapping uses for every dialog's widget.
GiupDialog* iupkrCreateDialogWidget(const char* title, uint32_t flags, ZRWnd* menu, CmdTarget* owner, ZRWnd* parent,
                                    float fontsize);
// The client origin of a dialog widget (0, 0 for anything else).
void iupkrDialogClientOffset(ZRWnd* dialog, float* left, float* top);
