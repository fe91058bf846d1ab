// ZRiupMatrix: the widget of a "matrix" element: the engine's list box whose rows are the
// matrix lines and whose columns are its columns (column 0 the line titles), an in-place
// cell editor, and the cell colours, marks and callbacks of the element.
#pragma once

#include <array>
#include <map>

#include "zr/zriface/zredit.h"
#include "zr/zriface/zrlistbox.h"
#include "zr/zriface/zrwnd.h"

struct Ihandle;
struct IupkrMatrixData;

struct IupkrMatrixData {
    Ihandle* self = nullptr;
    class ZRiupMatrix* widget = nullptr;
    int currentLine = -1;    // list-box row of the current cell
    int currentColumn = -1;
    int markMode = 0;        // 0 NO, 1 COL, 2 LIN, 3 CELL
    bool registered = false; // the list box is in the window registry
};

class ZRiupMatrix : public ZRWnd {
public:
    ZRiupMatrix(CmdTarget* owner, ZRWnd* parent);
    ~ZRiupMatrix() override;

    void SetPos(float x, float y) override;
    void SetSize(float width, float height) override;
    int OnCommand(uint64_t id, int code, intptr_t value, float x, float y) override;
    int OnKey(int key, int down, unsigned modifiers) override;
    int OnMouseButton(unsigned button, unsigned modifiers, float x, float y) override;
    CmdTarget* SetFocus() override;

    // ---- lines, columns and cells (lines 1-based, columns 0 the titles) ----
    int Lines() const { return m_list.GetRowCount(); }
    int DataColumns() const { return m_list.GetColumnCount() - 1; }
    bool PresentLine(int line) const { return line >= 1 && line <= Lines(); }
    bool PresentColumn(int column) const { return column >= 0 && column <= DataColumns(); }
    ZRWnd* Cell(int line, int column) const;
    // True for a text label the matrix made (not another element's widget).
    static bool IsTextCell(ZRWnd* cell);
    // Appends one line; sized: its title label gets width 0 and the line height.
    void AppendLine(bool sized);
    void DeleteLine(int line);
    void InsertColumns(int at, int count, float width, int alignment);
    void DeleteColumnAt(int column);
    void SetCellText(int line, int column, const char* text);
    const char* CellText(int line, int column) const;
    // Puts a per-cell background (alpha below 0: removes it); false for a missing cell.
    bool SetCellBgColor(int line, int column, const float* color);
    void CellBgColor(int row, int column, float* out);
    void MarkedColor(int row, int column, float* out);
    void MarkCell(int row, int column, bool on);
    void SetMarked(const char* marks);
    const char* GetMarked();
    void ResizeColumnCells(int column, float width);
    void SelectCell(int row, int column);
    int SelectCellAnswer(int row, int column);
    void EditCell();
    void EndEdit(int code);
    void ApplyColor(ZRWnd* cell, const float* color);

    ZRListBox m_list;
    ZREdit m_editor;
    int m_visiblecolumns = 4;
    int m_visiblelines = 3;
    float m_lineheight;
    float m_bgcolor[4] = {0.6f, 0.6f, 0.6f, 1};
    float m_fgcolor[4] = {0.4f, 0.4f, 0.4f, 1};
    ZRWnd* m_edited = nullptr;
    std::map<ZRWnd*, std::array<float, 4>> m_cellcolors;
    IupkrMatrixData* m_record = nullptr;
};
