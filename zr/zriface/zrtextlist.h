// ZRTextListbox: a list of text rows with single or multiple selection, on a list box whose
// rows are labels; the label's background shows the selection. The owner hears 117 (the
// selection changed: the first selected row, or in multiple selection the toggled row), 121
// (confirmed: Enter, the pad's confirm or a double click) and the list box's 168 (a drag).
#pragma once

#include <cstdint>

#include "zr/zriface/zrlistbox.h"
#include "zr/zriface/zrwnd.h"

class ZRLabel;

class ZRTextListbox : public ZRWnd {
public:
    enum : int { kMultiple = 1, kFitRows = 2, kHangingIndent = 4 };
    struct Item {
        ZRLabel* label = nullptr;
        int64_t data = 0;
        int32_t flags = 0;  // bit 0 selected, bit 1 hovered
    };

    ZRTextListbox(int style, CmdTarget* owner, ZRWnd* parent);
    ~ZRTextListbox() override;

    void SetFlags(uint32_t flags) override;
    void SetPos(float x, float y) override;
    void SetSize(float width, float height) override;
    void SetAttr(int id, ZRAttrValue* value) override;
    int GetAttr(int id, ZRAttrValue* value) override;
    int OnCommand(uint64_t id, int code, intptr_t value, float x, float y) override;
    int OnKey(int key, int down, unsigned modifiers) override;
    int OnMouseMove(unsigned flags, float x, float y) override;
    int OnMouseButton(unsigned flags, unsigned modifiers, float x, float y) override;
    void OnLoseFocus() override;
    void OnMouseLeave() override;
    CmdTarget* SetFocus() override;

    void SetTextColor(const float* color);
    void SetFocusedSelectionColor(const float* color);
    void SetUnfocusedSelectionColor(const float* color);
    int AddItem(const char* text);
    int InsertItem(int at, const char* text);
    void SetItemText(int i, const char* text);
    int DeleteItem(int i);
    void DeleteAllItems();
    // The same operations under the names the toolkit's controls use.
    int RemoveItem(int i) { return DeleteItem(i); }
    void RemoveAllItems() { DeleteAllItems(); }
    int GetFirstSelected() const { return GetSelection(); }
    void SetSelectionColor(const float* color) { SetFocusedSelectionColor(color); }
    int GetItemCount() const { return m_list.GetRowCount(); }
    int GetSelection() const;
    int IsItemSelected(int i) const;
    int CountSelected() const;
    int GetSelectedItems(int* out, int max) const;
    // At most len - 1 characters and a terminator; the text's length. -1 (and an empty
    // buffer when there is room for one) for an invalid index; nothing is written when len
    // is 0 or less.
    int GetItemText(int i, char* buf, int len) const;
    int GetItemTextLength(int i) const;
    int FindItemPrefix(const char* prefix) const;
    int FindItemExact(const char* text) const;
    void SetItemData(int i, int64_t value);
    int64_t GetItemData(int i) const;
    float GetRowHeight(int row) const { return m_list.GetRowHeight(row); }
    void SetSelection(int i);
    void SetItemSelected(int i, bool on);
    void SetHoverRow(int row);
    Item* GetItem(int i) const;

    ZRListBox m_list;
    int32_t m_style;
    int32_t m_hover = -1;
    float m_textcolor[4] = {0, 0, 0, 0};
    float m_focusedsel[4] = {0, 0, 0, 0};
    float m_unfocusedsel[4] = {0, 0, 0, 0};
    uint8_t m_fitrows = 0;
    uint8_t m_hanging = 0;
    uint8_t m_leaveatends = 1;

private:
    const float* SelectionColor() const;
    void Paint(Item* item, const float* selection);
    void Select(int row, int code);
    void FitLabel(Item* item);
    float RowHeight() const { return m_list.m_headerfontsize; }
};
