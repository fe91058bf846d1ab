/*
 * Shows a grid of cells in a list box and turns the list's commands into the element's callbacks.
 * Callers count lines from 1 while list rows count from 0; column 0 holds the line titles, so data
 * columns have the same number in both. SetCellText creates, reuses or replaces a cell's window:
 * plain text is a label owned here, a control belongs to its IUP element and is merely detached.
 * One editor is shared by the cells: EditCell lays it over the current one and EndEdit takes it
 * off. m_edited and m_cellcolors refer to cells by pointer, so both must let go before a label is
 * deleted.
 */
#include "iup/controls/zriupmatrix.h"

#include <cstring>
#include <string>

#include "iup/core/iup.h"
#include "iup/core/iupdrv.h"
#include "iup/controls/iupkr_controls.h"
#include "iup/driver/iupkr_driver.h"
#include "iup/controls/iupkr_hosthooks.h"
#include "iup/core/iupkr_screen.h"
#include "iup/driver/iupkr_tables.h"
#include "iup/driver/iupkr_theme.h"
#include "iup/driver/zrcanvas.h"
#include "zr/supervisor/core/srgb.h"
#include "zr/supervisor/scene/uispace.h"
#include "zr/zriface/textdraw.h"
#include "zr/zriface/zricon.h"

namespace {

void SetInt(ZRWnd* w, int id, int32_t i)
{
    ZRAttrValue v{};
    v.i = i;
    w->SetAttr(id, &v);
}

void ThemeColor(const char* text, float* out)
{
    const IupkrColor c = iupkrStringToColor(text);
    out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a;
}

// The attribute holds the name of a registered function, so two lookups are needed. A missing
// element, attribute or function gives nullptr, and callers just test the result.
Icallback Callback(Ihandle* self, const char* name)
{
    const char* f = self ? iupGetEnv(self, name) : nullptr;
    return f ? IupGetFunction(f) : nullptr;
}

using ColorCb = int (*)(Ihandle*, int, int, unsigned*, unsigned*, unsigned*, unsigned*);

// A colour callback answering -2 gives its colour (each component / 255).
bool AskColor(Ihandle* self, const char* name, int line, int column, float* out)
{
    auto cb = iupkrCallbackAs<ColorCb>(Callback(self, name));
    if (!cb)
        return false;
    // A component the callback does not set stays 0, and that includes alpha.
    unsigned r = 0, g = 0, b = 0, a = 0;
    // Any other answer leaves out untouched, so that the caller can fall back to its own colour.
    if (cb(self, line, column, &r, &g, &b, &a) != IUP_DEFAULT)
        return false;
    out[0] = float(r) / 255, out[1] = float(g) / 255, out[2] = float(b) / 255, out[3] = float(a) / 255;
    return true;
}

}  // namespace

// The list is a child from the start; the editor gets this matrix as owner but no parent, and is
// attached just for the time of an edit.
ZRiupMatrix::ZRiupMatrix(CmdTarget* owner, ZRWnd* parent)
    : ZRWnd(owner, parent), m_list(this, this), m_editor("", this, nullptr), m_lineheight(g_iupkrCharHeight)
{
    m_list.SetRowSpacing(0);
    m_list.SetFlags(m_list.m_flags & ~uint32_t(ZRLISTBOX_BORDER));
    const float clear[4] = {0, 0, 0, 0};
    m_list.SetBgColor(clear);
    SetInt(&m_list, 0, 0);
    SetInt(&m_list, 71, 33);
    float c[4];
    m_editor.SetTextColor(iupkrTheme.textColor);
    ThemeColor(iupkrTheme.frameColor, c);
    m_editor.SetBorderColor(c);
    ThemeColor(iupkrTheme.editColor, c);
    m_editor.SetNormalColor(c);
    ThemeColor(iupkrTheme.editFocusColor, c);
    m_editor.SetFocusColor(c);
    SetInt(&m_editor, 0, 0);
    SetInt(&m_editor, 71, 33);
    m_editor.SetVisible(0);
}

ZRiupMatrix::~ZRiupMatrix()
{
    // The editor is a member and is destroyed with the matrix, so a parent must not keep it among
    // its children.
    if (m_editor.m_parent)
        m_editor.m_parent->RemoveChild(&m_editor);
    // Cleared directly: EndEdit would move the focus or store text in the middle of the
    // destruction.
    m_edited = nullptr;
    for (int row = 0; row < m_list.GetRowCount(); ++row)
        for (int column = 0; column < m_list.GetColumnCount(); ++column) {
            ZRWnd* cell = m_list.GetCell(row, column);
            if (!cell)
                continue;
            // The slot is emptied first, so the list holds no pointer to a deleted label.
            m_list.SetCell(nullptr, row, column);
            if (IsTextCell(cell))
                delete cell;
            else if (Ihandle* e = iupkrElementFromWindow(cell))
                IupDetach(e);
        }
    m_cellcolors.clear();
}

void ZRiupMatrix::SetPos(float x, float y)
{
    ZRWnd::SetPos(x, y);
    m_list.SetPos(x, y);
}

void ZRiupMatrix::SetSize(float width, float height)
{
    ZRWnd::SetSize(width, height);
    m_list.SetSize(width, height);
}

CmdTarget* ZRiupMatrix::SetFocus() { return m_list.SetFocus(); }

// ---- cells ----

ZRWnd* ZRiupMatrix::Cell(int line, int column) const
{
    // Only the line is shifted by one; a line or column that is not present gives nullptr.
    return PresentLine(line) && PresentColumn(column) ? m_list.GetCell(line - 1, column) : nullptr;
}

// The kind alone is not enough: a label that belongs to an IUP element is a control cell. The
// answer decides whether the window may be deleted here and whether it may be cast to ZRLabel.
bool ZRiupMatrix::IsTextCell(ZRWnd* cell)
{
    return cell && cell->m_kind == ZRWND_KIND_LABEL && !iupkrElementFromWindow(cell);
}

// Gives nullptr for an absent cell and also for a cell whose attribute 7 is not a string.
const char* ZRiupMatrix::CellText(int line, int column) const
{
    ZRWnd* cell = Cell(line, column);
    if (!cell)
        return nullptr;
    ZRAttrValue v{};
    return cell->GetAttr(7, &v) == ZRATTR_STRING ? static_cast<const char*>(v.p) : nullptr;
}

// The colour is converted on its way to the cell, so the colours kept in the members must stay
// unconverted, or they would be converted twice.
void ZRiupMatrix::ApplyColor(ZRWnd* cell, const float* color)
{
    float linear[4];
    SRGBToLinear(color, linear);
    ZRAttrValue v{};
    v.p = linear;
    cell->SetAttr(6, &v);
}

// Makes just the title of the new line; its data cells get their windows later, from SetCellText.
void ZRiupMatrix::AppendLine(bool sized)
{
    auto* title = new ZRLabel("", this, nullptr);
    title->SetDisabled(1);
    title->SetFontSize(m_lineheight);
    if (sized)
        title->SetSize(0, m_lineheight);
    m_list.AddRow(title);
}

// Deletes every window of a line: labels go, control elements are detached.
void ZRiupMatrix::DeleteLine(int line)
{
    const int row = line - 1;
    if (row < 0 || row >= m_list.GetRowCount())
        return;
    // An edit in this line is cancelled while its cell still exists; otherwise m_edited would
    // point to a deleted label.
    if (m_edited)
        for (int column = 0; column < m_list.GetColumnCount(); ++column)
            if (m_list.GetCell(row, column) == m_edited)
                EndEdit(149);
    // Once the row is deleted its windows can no longer be reached through the list, so they are
    // collected first and released after.
    std::vector<ZRWnd*> cells;
    for (int column = 0; column < m_list.GetColumnCount(); ++column)
        if (ZRWnd* c = m_list.GetCell(row, column))
            cells.push_back(c);
    m_list.DeleteRow(row);
    for (ZRWnd* c : cells) {
        // The colours are keyed by address: a later label allocated at the same place would
        // inherit an entry left behind.
        m_cellcolors.erase(c);
        if (IsTextCell(c))
            delete c;
        else if (Ihandle* e = iupkrElementFromWindow(c))
            IupDetach(e);
    }
    // Keeps the current line inside the list: with line index 2 current, deleting one of three
    // lines gives 1. Deleting the last remaining line gives -1, which EditCell refuses.
    if (m_record && m_record->currentLine >= m_list.GetRowCount())
        m_record->currentLine = m_list.GetRowCount() - 1;
}

void ZRiupMatrix::InsertColumns(int at, int count, float width, int alignment)
{
    for (int i = 0; i < count; ++i) {
        // The list answers with the index it really used, and the alignment goes to that one. A
        // negative alignment leaves the new column as the list made it.
        const int index = m_list.InsertColumn(at + i, nullptr, width);
        if (alignment >= 0)
            m_list.SetColumnAlignment(index, alignment);
    }
}

void ZRiupMatrix::DeleteColumnAt(int column)
{
    if (column < 0 || column >= m_list.GetColumnCount())
        return;
    for (int row = 0; row < m_list.GetRowCount(); ++row) {
        ZRWnd* c = m_list.GetCell(row, column);
        if (!c)
            continue;
        // Cancelled before the slot is emptied, for the same reason as in DeleteLine.
        if (c == m_edited)
            EndEdit(149);
        m_list.SetCell(nullptr, row, column);
        m_cellcolors.erase(c);
        if (IsTextCell(c))
            delete c;
        else if (Ihandle* e = iupkrElementFromWindow(c))
            IupDetach(e);
    }
    m_list.DeleteColumn(column);
}

void ZRiupMatrix::ResizeColumnCells(int column, float width)
{
    // The width given is that of the column; its windows are narrower by the spacing, as in
    // SetCellText.
    const float spacing = m_list.m_spacing;
    for (int row = 0; row < m_list.GetRowCount(); ++row) {
        ZRWnd* c = m_list.GetCell(row, column);
        if (!c)
            break;
        c->SetSize(width - spacing, c->m_height);
    }
    m_list.SetRowSpacing(0);
}

// The callback's colour comes first, m_fgcolor second. Callbacks get the line counted from 1.
void ZRiupMatrix::MarkedColor(int row, int column, float* out)
{
    if (!AskColor(m_record ? m_record->self : nullptr, "FGCOLOR_CB", row + 1, column, out))
        std::memcpy(out, m_fgcolor, sizeof m_fgcolor);
}

// Looks in three places in turn: the callback, the colour set for this cell, the background of the
// matrix.
void ZRiupMatrix::CellBgColor(int row, int column, float* out)
{
    if (AskColor(m_record ? m_record->self : nullptr, "BGCOLOR_CB", row + 1, column, out))
        return;
    auto it = m_cellcolors.find(m_list.GetCell(row, column));
    // An empty cell is looked up as nullptr, hence the test of the key as well.
    if (it != m_cellcolors.end() && it->first) {
        std::memcpy(out, it->second.data(), sizeof(float) * 4);
        return;
    }
    std::memcpy(out, m_bgcolor, sizeof m_bgcolor);
}

void ZRiupMatrix::SetCellText(int line, int column, const char* text)
{
    // Text containing this prefix is the name of an IUP element to be shown in the cell. Titles in
    // column 0 are treated as plain text whatever they contain.
    const bool control = column != 0 && text && std::strstr(text, "(iupluaauto ");
    const int row = line - 1;
    ZRWnd* window = nullptr;
    if (ZRWnd* old = Cell(line, column)) {
        if (IsTextCell(old)) {
            if (control) {
                if (old == m_edited)
                    EndEdit(149);
                m_list.SetCell(nullptr, row, column);
                m_cellcolors.erase(old);
                delete old;
            } else {
                // Reusing the label keeps its address, so its colour entry stays valid, and so
                // does m_edited when EndEdit stores text through this method.
                static_cast<ZRLabel*>(old)->SetText(text);
                window = old;
            }
        } else {
            m_list.SetCell(nullptr, row, column);
            m_cellcolors.erase(old);
            if (Ihandle* e = iupkrElementFromWindow(old))
                IupDetach(e);
        }
    }
    bool made = false;
    if (control) {
        // The old window is gone by now, so an unknown name leaves the cell empty.
        Ihandle* e = IupGetHandle(text);
        if (!e)
            return;
        // An element without a window is mapped and then appended to the matrix; one that has a
        // window already is taken as it is.
        if (!e->handle) {
            IupMap(e);
            if (m_record)
                IupAppend(m_record->self, e);
        }
        window = static_cast<ZRWnd*>(e->handle);
        if (!window)
            return;
        // Makes the control's commands arrive in OnCommand, whose last branch hands them on to the
        // element.
        window->m_owner = this;
    } else if (!window) {
        auto* label = new ZRLabel(text ? text : "", this, nullptr);
        label->SetDisabled(1);
        label->SetFontSize(m_lineheight);
        window = label;
        made = true;
    }
    float color[4];
    // The row can be nullptr for a line that does not exist; the colour then falls back to the
    // unmarked one.
    const ZRListBox::Row* r = m_list.GetRow(row);
    if (column == 0) {
        const float grey[4] = {0.25f, 0.25f, 0.25f, 1};
        std::memcpy(color, grey, sizeof color);
    } else if (r && (r->data & 0xffffffff)) {
        MarkedColor(row, column, color);
    } else {
        CellBgColor(row, column, color);
    }
    ApplyColor(window, color);
    SetInt(window, 8, m_list.GetColumnAlignment(column));
    const float spacing = m_list.m_spacing;
    const float columnWidth = m_list.GetColumnWidth(column);
    float needed;
    if (IsTextCell(window)) {
        auto* label = static_cast<ZRLabel*>(window);
        // The text needs its own width plus the spacing and one character. Text 100 wide with
        // spacing 2 and characters 8 wide needs 110, so a column of 64 is widened to 110 below.
        needed = (label->m_text ? label->m_text->MeasureText(-1) : 0) + spacing + g_iupkrCharWidth;
        label->SetSize(columnWidth - spacing, m_lineheight);
    } else {
        needed = window->m_width + spacing;
    }
    m_list.SetCell(window, row, column);
    // Reading the cell back shows whether the list accepted the window. If not, a label made in
    // this call has no other owner and is deleted; a reused label or a control is left alone.
    if (m_list.GetCell(row, column) != window) {
        if (made)
            delete window;
        return;
    }
    // The column grows to fit but is not narrowed for shorter text.
    if (needed > columnWidth) {
        m_list.SetColumnWidth(column, needed);
        ResizeColumnCells(column, needed);
    }
}

bool ZRiupMatrix::SetCellBgColor(int line, int column, const float* color)
{
    ZRWnd* cell = Cell(line, column);
    if (!cell)
        return false;
    // A negative alpha means "no colour of its own": the entry is removed and the cell shows the
    // background of the matrix again.
    if (color[3] >= 0) {
        m_cellcolors[cell] = {color[0], color[1], color[2], color[3]};
        ApplyColor(cell, color);
    } else {
        m_cellcolors.erase(cell);
        ApplyColor(cell, m_bgcolor);
    }
    return true;
}

// ---- marks ----

void ZRiupMatrix::MarkCell(int row, int column, bool on)
{
    // A negative row stands for every row and a negative column for every data column, so (-1, -1)
    // covers all the data cells.
    if (row < 0) {
        for (int r = 0; r < m_list.GetRowCount(); ++r)
            MarkCell(r, column, on);
        return;
    }
    if (column < 0) {
        for (int c = 1; c <= DataColumns(); ++c)
            MarkCell(row, c, on);
        return;
    }
    if (column == 0)
        return;
    ZRListBox::Row* r = m_list.GetRow(row);
    if (!r)
        return;
    // The mark is one flag per row, kept in the low 32 bits of the row's data; the bits above are
    // preserved. Unmarking any cell therefore clears the flag of its row, while the colour below
    // changes for the one cell.
    r->data = (r->data & ~intptr_t(0xffffffff)) | (on ? 1 : 0);
    if (column > DataColumns())
        return;
    if (ZRWnd* cell = m_list.GetCell(row, column)) {
        float color[4];
        if (on)
            MarkedColor(row, column, color);
        else
            CellBgColor(row, column, color);
        ApplyColor(cell, color);
    }
}

void ZRiupMatrix::SetMarked(const char* marks)
{
    if (!marks)
        return;
    const size_t length = std::strlen(marks);
    // Positions past the end of the string count as unmarked, so a short string clears the rest.
    auto at = [&](size_t i) { return i < length && marks[i] == '1'; };
    const int lines = Lines(), columns = DataColumns();
    if (marks[0] == 'C' || marks[0] == 'c') {
        for (int c = 1; c <= columns; ++c)
            MarkCell(-1, c, at(size_t(c)));
    } else if (marks[0] == 'L' || marks[0] == 'l') {
        for (int l = 1; l <= lines; ++l)
            MarkCell(l - 1, -1, at(size_t(l)));
    } else {
        for (int l = 1; l <= lines; ++l)
            for (int c = 1; c <= columns; ++c)
                MarkCell(l - 1, c, at(size_t(l - 1) * size_t(columns) + size_t(c - 1)));
    }
}

const char* ZRiupMatrix::GetMarked()
{
    // One buffer serves all matrices: the returned text holds until the next call on any of them.
    static std::string buffer;
    buffer.clear();
    const int mode = m_record ? m_record->markMode : 0;
    auto marked = [&](int row) {
        const ZRListBox::Row* r = m_list.GetRow(row);
        return r && (r->data & 0xffffffff);
    };
    if (mode == 1) {
        buffer = "C" + std::string(size_t(std::max(DataColumns(), 0)), '0');
    } else if (mode == 2) {
        buffer = "L";
        for (int row = 0; row < Lines(); ++row)
            buffer += marked(row) ? '1' : '0';
    } else if (mode == 3) {
        for (int c = 1; c <= DataColumns(); ++c)
            for (int row = 0; row < Lines(); ++row)
                buffer += marked(row) ? '1' : '0';
    }
    return buffer.c_str();
}

// ---- the current cell and the editor ----

int ZRiupMatrix::SelectCellAnswer(int row, int column)
{
    IupkrMatrixData* d = m_record;
    if (!d)
        return IUP_DEFAULT;
    Ihandle* self = d->self;
    // Taking the focus from a visible editor ends its edit, so the text is stored before the
    // current cell changes.
    if (m_edited && m_editor.IsShown())
        SetFocus();
    // The callback can forbid the move: marks and current cell stay as they are, and neither
    // ENTERITEM_CB nor CLICK_CB is called.
    if (auto cb = iupkrCallbackAs<int (*)(Ihandle*, int, int)>(Callback(self, "LEAVEITEM_CB")))
        if (cb(self, d->currentLine + 1, d->currentColumn) == IUP_IGNORE)
            return IUP_DEFAULT;
    // The old cell is unmarked before the new one is marked. The flag belongs to the row, so for a
    // move within one row the opposite order would leave it cleared.
    MarkCell(d->currentLine, d->currentColumn, false);
    // A click on a title selects the first data column: row 2, column 0 becomes line index 2,
    // column 1.
    d->currentLine = std::max(row, 0);
    d->currentColumn = std::max(column, 1);
    MarkCell(d->currentLine, d->currentColumn, true);
    if (auto cb = iupkrCallbackAs<int (*)(Ihandle*, int, int)>(Callback(self, "ENTERITEM_CB")))
        cb(self, d->currentLine + 1, d->currentColumn);
    if (auto cb = iupkrCallbackAs<int (*)(Ihandle*, int, int, char*)>(Callback(self, "CLICK_CB"))) {
        // The callback takes a char*, so it gets a writable copy on the stack, valid during the
        // call.
        char status[] = "     ";
        return cb(self, d->currentLine + 1, d->currentColumn, status);
    }
    return IUP_DEFAULT;
}

void ZRiupMatrix::SelectCell(int row, int column) { SelectCellAnswer(row, column); }

void ZRiupMatrix::EditCell()
{
    IupkrMatrixData* d = m_record;
    if (!d || d->currentLine < 0 || d->currentColumn < 1)
        return;
    Ihandle* self = d->self;
    // The callback is asked with 1 before the edit begins, and IUP_IGNORE refuses it.
    if (auto cb = iupkrCallbackAs<int (*)(Ihandle*, int, int, int)>(Callback(self, "EDITION_CB")))
        if (cb(self, d->currentLine + 1, d->currentColumn, 1) == IUP_IGNORE)
            return;
    ZRWnd* cell = m_list.GetCell(d->currentLine, d->currentColumn);
    // Empty cells and control cells have no text to edit here.
    if (!IsTextCell(cell))
        return;
    // Set before the editor is shown and focused, so a command coming from the editor already
    // finds its cell.
    m_edited = cell;
    AddChild(&m_editor);
    m_editor.SetVisible(1);
    const char* text = CellText(d->currentLine + 1, d->currentColumn);
    m_editor.SetText(text ? text : "");
    m_editor.SetPos(cell->m_x, cell->m_y);
    m_editor.SetSize(cell->m_width, cell->m_height);
    m_editor.SetFocus();
}

// Enter and the loss of the focus store the editor's text in the edited cell; Escape leaves
// the cell as it was: the edit is over before the focus moves back to the matrix.
void ZRiupMatrix::EndEdit(int code)
{
    // Kept in a local, because moving the focus below can bring OnCommand back into this method.
    ZRWnd* cell = m_edited;
    if (code == 149) {
        // With m_edited cleared first, a nested call caused by the loss of focus finds no cell and
        // stores nothing.
        m_edited = nullptr;
        if (m_editor.IsShown())
            SetFocus();
    } else if (cell) {
        // The position is not remembered but searched by pointer, so the text still reaches its
        // cell if rows or columns have shifted during the edit.
        for (int row = 0; row < m_list.GetRowCount(); ++row)
            for (int column = 0; column < m_list.GetColumnCount(); ++column)
                if (m_list.GetCell(row, column) == cell) {
                    // Copied out of the editor before SetCellText runs; a null buffer counts as
                    // empty text.
                    const std::string text = m_editor.GetBuffer() ? m_editor.GetBuffer() : "";
                    SetCellText(row + 1, column, text.c_str());
                }
        // Code 148 moves the focus back to the list after clearing m_edited, so that the loss of
        // focus does not store the text twice. Code 150 leaves the focus where it went.
        if (code == 148) {
            m_edited = nullptr;
            SetFocus();
        }
    }
    m_editor.SetVisible(0);
    if (m_editor.m_parent)
        m_editor.m_parent->RemoveChild(&m_editor);
    m_edited = nullptr;
}

// ---- events ----

int ZRiupMatrix::OnCommand(uint64_t id, int code, intptr_t value, float x, float y)
{
    if (code >= 142 && code <= 144) {
        return ZRWnd::OnCommand(id, code, value, x, y);
    }
    Ihandle* self = m_record ? m_record->self : nullptr;
    if (id == m_editor.m_id) {
        if (code == 148 || code == 149 || code == 150) {
            // Ending an edit can raise a further command from the editor; once the cell is cleared
            // and the editor detached, it is ignored.
            if (m_edited || m_editor.m_parent)
                EndEdit(code);
            return 0;
        }
        return ZRWnd::OnCommand(id, code, value, x, y);
    }
    if (code == 118) {
        // The header buttons carry their column as id.
        if (auto cb = iupkrCallbackAs<int (*)(Ihandle*, int, int, char*)>(Callback(self, "CLICK_CB"))) {
            char status[] = "     ";
            cb(self, 0, int(id), status);
        }
        return 0;
    }
    if (id == m_list.m_id) {
        // The list packs the cell into one value, the row in the low 16 bits and the column above:
        // 0x20005 is row 5, column 2.
        const int row = int(value & 0xffff), column = int(value >> 16);
        switch (code) {
        case 117:
        case 119: SelectCell(row, column); break;
        case 121: EditCell(); break;
        case 168:
            // The callback receives the packed value as it is, not a line and a column.
            if (auto cb = iupkrCallbackAs<int (*)(Ihandle*, int)>(Callback(self, "BEGINDRAG_CB")))
                cb(self, int(value));
            break;
        case 170:
        case 171:
        case 172:
            if (self)
                iupkrCallButtonCb(self, this, uint32_t(value), iupkrModifierKeys(), 0, 0, 0);
            break;
        default: break;
        }
        return 0;
    }
    if (code == 159) {
        float mx = 0, my = 0;
        GetUIPointer(&mx, &my);
        const bool over = !(m_flags & ZRWND_DISABLED) && HitTest(mx, my);
        auto cb = iupkrCallbackAs<int (*)(Ihandle*, int, int)>(Callback(self, "MOUSEMOVE_CB"));
        // While this window has the mouse capture, movement is reported even from outside or when
        // disabled, provided the point still falls on a cell.
        if ((over || CmdTarget::GetCapture() == this) && cb) {
            const int row = m_list.RowFromPoint(mx, my);
            // The column is looked up within the row found, so it is skipped when there is none.
            const int column = row >= 0 ? m_list.ColumnFromPoint(row, mx, my) : -1;
            if (row >= 0 && column >= 0)
                cb(self, row + 1, column);
        }
        return 0;
    }
    // What remains comes from control cells, which SetCellText made report here. Just toggles and
    // buttons are passed on to their elements.
    if (ZRWnd* w = m_list.FindItemById(id))
        if (Ihandle* e = iupkrElementFromWindow(w))
            if (e->type == TOGGLE_ || e->type == BUTTON_)
                iupkrToggleNotify(e, w, code, value);
    return 0;
}

int ZRiupMatrix::OnKey(int key, int down, unsigned modifiers)
{
    Ihandle* self = m_record ? m_record->self : nullptr;
    // Only key presses are offered to K_ANY. An answer other than IUP_CONTINUE ends the handling
    // and becomes the result; otherwise the base class gets the key.
    if (down && self) {
        const char* f = IupGetAttribute(self, "K_ANY");
        if (auto cb = iupkrCallbackAs<int (*)(Ihandle*, int)>(f ? IupGetFunction(f) : nullptr)) {
            const int answer = cb(self, key);
            if (answer != IUP_CONTINUE)
                return answer;
        }
    }
    return ZRWnd::OnKey(key, down, modifiers);
}

int ZRiupMatrix::OnMouseButton(unsigned button, unsigned modifiers, float x, float y)
{
    // During a capture the buttons go straight to the button callback, and its answer is reduced
    // to 1 or 0.
    if (CmdTarget::GetCapture() == this && m_record)
        return iupkrCallButtonCb(m_record->self, this, button, modifiers, 0, x, y) ? 1 : 0;
    return ZRWnd::OnMouseButton(button, modifiers, x, y);
}
