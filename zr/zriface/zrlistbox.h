// ZRListBox: the scrolling grid of the toolkit. Rows of cells (any windows, owned by the
// caller) in columns of set widths, under an optional row of header buttons, inside a
// nine-slice frame, with a vertical and a horizontal scroll bar that appear when the content
// needs them. The owner hears 117/119/120 (left, right, other release), 121-123 (double
// clicks) with value row + column x 65536, 118 (a header was clicked, value the column) and
// 117 then 168 when a press on a row became a drag.
#pragma once

#include <cstdint>
#include <vector>

#include "zr/math/gcolor.h"
#include "zr/zriface/segicon.h"
#include "zr/zriface/zricon.h"
#include "zr/zriface/zrscrollbar.h"
#include "zr/zriface/zrwnd.h"

class ZRButton;

enum : uint8_t { ZRWND_KIND_LISTBOX = 10 };

// The vertical scroll bar keeps its place whatever the content (the horizontal one appears
// when needed); without it the vertical bar appears when needed.
enum : uint32_t { ZRLISTBOX_VPRIMARY = 0x1000000, ZRLISTBOX_BORDER = 0x20 };

class ZRListBox : public ZRWnd {
public:
    struct Row {
        intptr_t data = 0;
        std::vector<ZRWnd*> cells;
        float height = 0;
    };
    struct Column {
        float width = 0;
        ZRButton* header = nullptr;
        int32_t alignment = 1;
    };

    ZRListBox(CmdTarget* owner, ZRWnd* parent);
    ~ZRListBox() override;

    void Draw(ZRGL* gl) override;
    void SetPos(float x, float y) override;
    void SetSize(float width, float height) override;
    void SetAttr(int id, ZRAttrValue* value) override;
    int GetAttr(int id, ZRAttrValue* value) override;
    int OnCommand(uint64_t id, int code, intptr_t value, float x, float y) override;
    int OnKey(int key, int down, unsigned modifiers) override;
    int OnMouseMove(unsigned flags, float x, float y) override;
    int OnMouseButton(unsigned flags, unsigned modifiers, float x, float y) override;
    void OnMouseLeave() override;

    // ---- columns ----
    int InsertColumn(int index, const char* title, float width);
    int DeleteColumn(int index);
    void SetColumnTitle(int index, const char* title);
    float SetColumnWidth(int index, float width);
    float GetColumnWidth(int index) const;
    int GetColumnAlignment(int index) const;
    void SetColumnAlignment(int index, int alignment);
    void SetHeaderHeight(float height);
    void SetHeaderFontSize(float size);
    void SetHeaderColor(int index, const float* color);
    void SetRowSpacing(float spacing);
    int GetColumnCount() const { return m_columncount; }

    // ---- rows and cells ----
    int InsertRow(ZRWnd* window, int index);
    int AddRow(ZRWnd* window) { return InsertRow(window, m_rowcount); }
    int DeleteRow(int index);
    void RemoveAllRows();
    void SetCell(ZRWnd* window, int row, int column);
    ZRWnd* GetCell(int row, int column) const;
    int GetRowCount() const { return m_rowcount; }
    Row* GetRow(int index) { return index >= 0 && index < m_rowcount ? &m_rows[size_t(index)] : nullptr; }
    ZRWnd* FindItemById(uint64_t id);
    int FindRowByData(const void* pointer) const;
    int FindRowByValue(int32_t value) const;
    int RowFromPoint(float x, float y);
    int ColumnFromPoint(int row, float x, float y);
    float GetRowHeight(int row) const;

    // ---- scrolling ----
    void SetScrollY(float position);
    void SetScrollX(float position);
    void SetScroll(float vertical, float horizontal);
    void ScrollToRect(float x0, float y0, float x1, float y1);
    void ScrollToCell(int row, int column);

    // ---- other ----
    void Layout(float x, float y, float w, float h);
    void UpdateLayout();
    void SetBorderColor(const float* color);
    float GetBorderSizeX() const { return (m_flags & ZRLISTBOX_BORDER) ? 1.0f : 0.0f; }
    float GetBorderSizeY() const { return GetBorderSizeX(); }
    float GetClientWidth() const { return m_viewport.m_width; }
    float GetScrollBarWidth() const { return ScrollBarThickness; }
    void SetFrameCenterUV(float u0, float v0, float u1, float v1);
    // The part of the frame's image that is shown (left, top, right, bottom), passed to the frame.
    void SetFrameSegments(const float* uv) { m_frame.SetUV(uv); }
    bool IsLayoutDirty() const { return m_dirty; }

    std::vector<Row> m_rows;  // the used rows first; the rest are kept for reuse
    int32_t m_rowcount = 0;
    float m_scrolly = 0, m_scrollx = 0;
    float m_rangey = 0, m_rangex = 0;
    ZRSegmentedIcon m_frame;
    ZRIcon m_vbackdrop;
    ZRIcon m_hbackdrop;
    ZRScrollBar m_vbar;
    ZRScrollBar m_hbar;
    ZRWnd m_headerpanel;
    ZRWnd m_viewport;
    ZRWnd m_content;
    float m_spacing = 5;
    float m_insetx = 0, m_insety = 0;
    float m_defaultheaderheight = 14;
    float m_headerheight = 0;
    float m_headerfontsize;
    int32_t m_columncount = 1;
    std::vector<Column> m_columns;
    ZR2DLine* m_lines[4] = {};
    gcolor m_headercolor{1, 1, 1, 1};
    bool m_busy = false;
    bool m_dirty = true;
    float m_press[2] = {0, 0};

private:
    // Places every part but the cells for the bars' spaces.
    void PlaceParts(float rv, float rh);
    void PlaceHeaders();
    void MoveContent();
    float ColumnsWidth() const;
    int PassOn(ZRWnd* w, unsigned flags, unsigned modifiers, float x, float y);
    int m_presscolumn = 0;
};
