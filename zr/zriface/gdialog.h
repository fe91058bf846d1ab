// GDialog: a top-level window of the toolkit, the root of a tree of widgets shown as one
// panel. Adds keyboard navigation (Tab order, arrow keys within a group of buttons, hot
// keys), the window under the mouse, and showing and hiding. The dialog manager that lists,
// draws and routes the pointer to dialogs is declared in dialoglists.h.
#pragma once

#include <cstdint>
#include <map>

#include "zr/zriface/dialoglists.h"
#include "zr/zriface/zrwnd.h"

class GDialog : public ZRWnd {
public:
    // Created hidden (the visible bit cleared directly), with empty maps; with a parent the
    // dialog becomes its child.
    GDialog(CmdTarget* owner, ZRWnd* parent);
    // Unlinks from the parent and deletes every registered control except the dialog
    // itself. Does not unlist the dialog: its user calls RemoveDialog first.
    ~GDialog() override;

    // With the 2D offset set, draws the children shifted by it.
    void Draw(ZRGL* gl) override;
    // Tab keys, arrow keys, then the hot keys; what none of them takes bubbles on.
    int OnKey(int key, int down, unsigned modifiers) override;
    int OnMouseMove(unsigned flags, float x, float y) override;
    int OnMouseButton(unsigned buttons, unsigned modifiers, float x, float y) override;
    void OnLoseFocus() override {}

    virtual void OnShow() {}
    virtual void OnHide() {}

    // The default control (or the dialog) takes the focus when the dialog is enabled; a
    // dialog not shown is made visible, with post also posted into the supervisor's list 2.
    void Show(int post);
    void Hide();
    // Adds (key, window) after the entries with that key.
    void AddHotkey(uint32_t key, ZRWnd* window);
    // Erases every hot key of the window.
    void RemoveHotkeys(ZRWnd* window);
    // The dialog for its own id, else the registered control, else null.
    ZRWnd* FindControl(uint64_t id);
    ZRWnd* FindNextTabStop(ZRWnd* from, bool forward);
    ZRWnd* FindArrowTarget(ZRWnd* from, bool forward);
    // The mouse-over window is told OnMouseLeave and forgotten.
    void ClearMouseOver();

    std::multimap<uint32_t, ZRWnd*> m_hotkeys;
    std::map<uint64_t, ZRWnd*> m_controls;
    ZRWnd* m_defaultcontrol = nullptr;
    ZRWnd* m_mouseoverwnd = nullptr;
    float m_offset[2] = {0, 0};
    bool m_posted = false;
};

// The first shown, enabled tab stop among the window and its following siblings, each
// tested before its children (children of input-flag windows are not searched).
ZRWnd* FirstTabStop(ZRWnd* window);
// The mirror image: the window and its preceding siblings, children first (last to first).
ZRWnd* LastTabStop(ZRWnd* window);
// The focus target is the window, one of its following siblings, or lies under one of them.
bool ContainsFocus(ZRWnd* window);
