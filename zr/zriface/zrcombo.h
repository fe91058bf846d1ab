// ZRCombo: a choice whose item is picked from a drop-down list. A click, Enter or the pad's
// confirm opens GComboDialog, an always-on-top modal dialog holding a text list of the
// items, below the combo or above it when there is no room. A pick tells the owner 145 (the
// old index) and 146 (the new one), always both.
#pragma once

#include "zr/zriface/gdialog.h"
#include "zr/zriface/zrchoice.h"
#include "zr/zriface/zrtextlist.h"

class GComboDialog : public GDialog {
public:
    GComboDialog(CmdTarget* owner, ZRWnd* parent);
    int GetAttr(int id, ZRAttrValue* value) override;
    int OnCommand(uint64_t id, int code, intptr_t value, float x, float y) override;
    int OnKey(int key, int down, unsigned modifiers) override;
    int OnMouseMove(unsigned flags, float x, float y) override;
    int OnMouseButton(unsigned flags, unsigned modifiers, float x, float y) override;
    void OnLoseFocus() override;
    ZRTextListbox* List() const { return reinterpret_cast<ZRTextListbox*>(m_firstchild); }

    int32_t m_mode = 0;  // 1: a step passed to the list, 2: moved by keys, 4: a simulated click
    float m_lastpoint[2] = {0, 0};
};

class ZRCombo : public ZRChoice {
public:
    ZRCombo(CmdTarget* owner, ZRWnd* parent);
    ~ZRCombo() override;
    void Draw(ZRGL* gl) override;
    void SetAttr(int id, ZRAttrValue* value) override;
    int OnCommand(uint64_t id, int code, intptr_t value, float x, float y) override;
    int OnKey(int key, int down, unsigned modifiers) override;
    int OnMouseButton(unsigned flags, unsigned modifiers, float x, float y) override;

    void OpenDropDown();
    void CloseDropDown();
    void SetBorderColor(const float* color);
    void SetFocusedBorderColor(const float* color);

    float m_visiblerows = 10;
    float m_bordercolor[4] = {1, 1, 1, 1};
    float m_focusedbordercolor[4] = {0.1f, 0.94f, 0.96f, 1};
    // Declared before the list: the list is the drop-down's child.
    GComboDialog m_dropdown;
    ZRTextListbox m_list;
};
