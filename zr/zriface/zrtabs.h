// ZRTabControl: a row (or column) of tab buttons followed by a filler frame. A click on a
// tab selects it and tells the owner 153 with the tab's position among the buttons.
#pragma once

#include <cstdint>

#include "zr/zriface/zrwnd.h"

class ZRButton;
class ZRSegmentedIcon;

class ZRTabControl : public ZRWnd {
public:
    static constexpr uint64_t kFillerId = 0xFFFFFFFFu;

    ZRTabControl(CmdTarget* owner, ZRWnd* parent);
    // Deletes every child: the tab buttons and the filler frame.
    ~ZRTabControl() override;

    void Draw(ZRGL* gl) override;
    void SetSize(float width, float height) override;
    void SetAttr(int id, ZRAttrValue* value) override;
    int GetAttr(int id, ZRAttrValue* value) override;
    int OnCommand(uint64_t id, int code, intptr_t value, float x, float y) override;
    int OnMouseButton(unsigned buttons, unsigned modifiers, float x, float y) override;

    // A new tab after the others; its index (also its id) is the number of tab buttons.
    int AddTab(const char* text);
    // Deletes the child with that id, then lays out again.
    void RemoveTab(uint64_t id);
    void SelectTab(int index);
    void SetTabColor(int index, const float* color);
    void SetTabText(int index, const char* text);
    void SetTabFontSize(float size);
    void GetTabSize(int index, float* width, float* height);
    float GetTabWidth(int index)
    {
        float width = 0, height = 0;
        GetTabSize(index, &width, &height);
        return width;
    }
    // The width of the widest tab button (0 without tabs).
    float GetWidestTab() const;
    void SetTabPosition(int side);

    int m_current = 0;
    int m_frameattr = 0;
    int m_frameflags = 3;
    float m_fontsize = 16;
    int m_side = 1;
    ZRSegmentedIcon* m_filler = nullptr;

private:
    bool Row() const { return m_side == 1 || m_side == 3; }
    int SideOrientation() const;
    ZRButton* TabAt(int index);
    void ApplyFrameAttributes();
};
