// ZRChoice: picks one string of an ordered list by stepping with two arrow buttons around a
// label showing the current item, framed by four border lines. Tells its owner 145 (the old
// index, when it was an item) and 146 (the new index) when the index changes.
#pragma once

#include <string>
#include <vector>

#include "zr/zriface/segicon.h"
#include "zr/zriface/zrbutton.h"
#include "zr/zriface/zricon.h"

class ZRChoice : public ZRWnd {
public:
    ZRChoice(CmdTarget* owner, ZRWnd* parent);
    ~ZRChoice() override;

    void Draw(ZRGL* gl) override;
    void SetPos(float x, float y) override;
    void SetSize(float width, float height) override;
    void SetAttr(int id, ZRAttrValue* value) override;
    int GetAttr(int id, ZRAttrValue* value) override;
    // Clicks (128) of the arrows step the index.
    int OnCommand(uint64_t id, int code, intptr_t value, float x, float y) override;
    int OnMouseButton(unsigned flags, unsigned modifiers, float x, float y) override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;

    int AddItem(const char* text);
    void RemoveItem(int i);
    void SetItemText(int i, const char* text);
    void ClearItems();
    // Clamps the index while the left arrow shows, enables the arrows, shows the item.
    void Refresh();
    void SetFontSize(float size);
    void SetBorderColor(const float* color);
    void Layout();

    ZRButton m_left;
    ZRButton m_right;
    ZRLabel m_label;
    std::vector<std::string> m_items;
    int m_current = -1;
    ZR2DLine* m_lines[4] = {};  // top, right, bottom, left

private:
    // The left arrow is switched on (a drop-down of a combo hides it).
    bool LeftArrowShown() const;
};
