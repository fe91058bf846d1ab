/*
 * Shows windows supplied by the caller as cells of a scrolling grid, with optional header buttons
 * and a border. m_rows holds the live records first, up to m_rowcount, then free ones; the cell
 * windows are children of m_content, which lies in m_viewport and is shifted by the scroll
 * offsets. Changes mostly just set m_dirty, and UpdateLayout, run by Draw at the latest, measures
 * the rows, decides on the bars and works out the scroll ranges. Code that reads positions or
 * ranges earlier sees old values unless it runs UpdateLayout itself. Mouse buttons go to bars,
 * headers and cells first; what a cell declines is reported to m_owner.
 */
#include "zr/zriface/zrlistbox.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "zr/kernel/zrmalloc.h"
#include "zr/kernel/zrsysfuncs.h"
#include "zr/zriface/zrbutton.h"

namespace {

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Unhooks the window from whatever parent it has and does not delete it. It runs before AddChild
// so that a window does not end up in two child lists.
void Detach(ZRWnd* w)
{
    if (w && w->m_parent)
        w->m_parent->RemoveChild(w);
}

}  // namespace

ZRListBox::ZRListBox(CmdTarget* owner, ZRWnd* parent)
    : ZRWnd(owner, parent, ZRWND_KIND_LISTBOX, 0),
      m_frame(nullptr, nullptr, this),
      m_vbackdrop(nullptr, nullptr, this),
      m_hbackdrop(nullptr, nullptr, this),
      m_vbar(this, this),
      m_hbar(this, this),
      m_headerpanel(nullptr, this, ZRWND_KIND_SEGMENTED),
      m_viewport(nullptr, this, ZRWND_KIND_SEGMENTED),
      m_content(nullptr, &m_viewport, ZRWND_KIND_SEGMENTED),
      m_headerfontsize(ScrollBarThickness)
{
    m_flags = 0x1000029;
    m_columns.resize(1);
    for (ZR2DLine*& l : m_lines) {
        l = new ZR2DLine(0, nullptr, this);
        l->m_material.diffuse = gcolor(0.1647f, 0.3059f, 0.3333f, 1);
    }
    const float grey[4] = {0.4f, 0.4f, 0.4f, 1};
    m_frame.SetBgColor(grey);
    m_vbackdrop.SetBgColor(grey);
    m_hbackdrop.SetBgColor(grey);
    m_frame.SetCenterUV(0.5f, 0.5f, 0.5f, 0.5f);
    m_vbar.SetVisible(1);
    m_hbar.SetVisible(0);
    m_hbackdrop.SetVisible(0);
    // OnKey hands keys to the vertical bar itself, so neither bar is a tab stop.
    m_vbar.m_flags &= ~uint32_t(ZRWND_TABSTOP);
    m_hbar.m_flags &= ~uint32_t(ZRWND_TABSTOP);
    m_headerpanel.m_flags = ZRWND_VISIBLE;
    m_viewport.m_flags = ZRWND_VISIBLE;
    m_content.m_flags = ZRWND_VISIBLE;
    UpdateLayout();
}

ZRListBox::~ZRListBox()
{
    RemoveAllRows();
    for (ZR2DLine*& l : m_lines) {
        delete l;
        l = nullptr;
    }
    // The header buttons belong to the list, unlike the cell windows.
    for (Column& c : m_columns) {
        delete c.header;
        c.header = nullptr;
    }
    // The cell windows stay with their owners.
    while (m_content.m_firstchild)
        m_content.RemoveChild(m_content.m_firstchild);
}

// ---- columns ----

float ZRListBox::ColumnsWidth() const
{
    float w = 0;
    // Each column brings one gap with it: widths 100 and 50 with spacing 2 give 154.
    for (int j = 0; j < m_columncount; j++)
        w += m_columns[size_t(j)].width + m_spacing;
    return w;
}

// An index outside 0 to m_columncount appends, and the index really used is returned. Every row
// record, free ones included, gets a null cell at the same place, so that cells stay in line with
// m_columns; a shorter cell list gets it at its end.
int ZRListBox::InsertColumn(int index, const char* title, float width)
{
    if (index < 0 || index > m_columncount)
        index = m_columncount;
    Column c;
    c.width = width;
    m_columns.insert(m_columns.begin() + index, c);
    m_columncount++;
    for (Row& r : m_rows)
        r.cells.insert(r.cells.begin() + std::min<size_t>(size_t(index), r.cells.size()), nullptr);
    // Has to follow the insertion, since only now does this index mean the new column.
    if (title)
        SetColumnTitle(index, title);
    PlaceHeaders();
    m_dirty = true;
    return index;
}

// The header button is deleted with its column, and cells further right move down one index.
// Returns the index, or -1 if there is no such column.
int ZRListBox::DeleteColumn(int index)
{
    if (index < 0 || index >= m_columncount)
        return -1;
    delete m_columns[size_t(index)].header;
    m_columns.erase(m_columns.begin() + index);
    m_columncount--;
    for (Row& r : m_rows)
        if (size_t(index) < r.cells.size())
            r.cells.erase(r.cells.begin() + index);
    PlaceHeaders();
    m_dirty = true;
    return index;
}

void ZRListBox::SetColumnTitle(int index, const char* title)
{
    if (index < 0 || index >= m_columncount)
        return;
    // A title on any column opens the header strip by giving it the default height.
    m_headerheight = m_defaultheaderheight;
    Column& c = m_columns[size_t(index)];
    ZRAttrValue v{};
    if (c.header) {
        v.p = title;
        c.header->SetAttr(7, &v);
        return;
    }
    // The button image's file name is appended directly, so a configured value has to end with a
    // slash. Without g_iniFuncs the default folder is used.
    char skin[900] = "images/station/";
    if (g_iniFuncs)
        g_iniFuncs->GetString("Kestrune", "skin", "images/station/", skin, sizeof skin - 1, "config.ini");
    c.header = new ZRButton(title, this, &m_headerpanel, (std::string(skin) + "button.png").c_str());
    ZRButton* b = c.header;
    v.p = &m_headercolor;
    b->SetAttr(5, &v);
    b->SetAttr(6, &v);
    b->SetFontSize(m_headerfontsize);
    b->m_id = uint64_t(index);
    b->SetSize(c.width, m_headerheight);
    v.i = 128;
    b->SetAttr(0, &v);
    v.i = 33;
    b->SetAttr(71, &v);
    b->m_flags &= ~uint32_t(ZRWND_TABSTOP);
    PlaceHeaders();
}

// Ids are column numbers and are written again on each call, which keeps them right after a column
// is inserted or deleted. The panel itself stays put when scrolling sideways; the buttons start
// further left by m_scrollx.
void ZRListBox::PlaceHeaders()
{
    float x = m_headerpanel.m_x - m_scrollx;
    for (int j = 0; j < m_columncount; j++) {
        Column& c = m_columns[size_t(j)];
        if (c.header) {
            c.header->m_id = uint64_t(j);
            c.header->SetSize(c.width, m_headerheight);
            c.header->SetPos(x, m_headerpanel.m_y);
        }
        x += c.width;
    }
}

float ZRListBox::SetColumnWidth(int index, float width)
{
    if (index < 0 || index >= m_columncount)
        return width;
    m_columns[size_t(index)].width = width;
    PlaceHeaders();
    m_dirty = true;
    float x = m_headerpanel.m_x - m_scrollx;
    for (const Column& c : m_columns)
        x += c.width;
    return x;
}

float ZRListBox::GetColumnWidth(int index) const
{
    return index >= 0 && index < m_columncount ? m_columns[size_t(index)].width : 0.0f;
}

int ZRListBox::GetColumnAlignment(int index) const
{
    return index >= 0 && index < m_columncount ? m_columns[size_t(index)].alignment : 1;
}

void ZRListBox::SetColumnAlignment(int index, int alignment)
{
    if (index >= 0 && index < m_columncount)
        m_columns[size_t(index)].alignment = alignment;
}

void ZRListBox::SetHeaderHeight(float height)
{
    m_defaultheaderheight = height;
    // A height of 0 means the strip is closed. Then only the default is stored, and the next
    // SetColumnTitle applies it.
    if (m_headerheight > 0)
        m_headerheight = height;
    PlaceHeaders();
    Layout(m_x, m_y, m_width, m_height);
}

void ZRListBox::SetHeaderFontSize(float size)
{
    m_headerfontsize = size;
    for (Column& c : m_columns)
        if (c.header)
            c.header->SetFontSize(size);
}

void ZRListBox::SetHeaderColor(int index, const float* color)
{
    // Remembered even if the index names no header, because buttons made later start with this
    // colour. Other existing headers keep theirs.
    m_headercolor = gcolor(color[0], color[1], color[2], color[3]);
    if (index >= 0 && index < m_columncount && m_columns[size_t(index)].header) {
        ZRAttrValue v{};
        v.p = color;
        m_columns[size_t(index)].header->SetAttr(5, &v);
        m_columns[size_t(index)].header->SetAttr(6, &v);
    }
}

void ZRListBox::SetRowSpacing(float spacing)
{
    m_spacing = spacing;
    m_dirty = true;
}

// ---- rows and cells ----

int ZRListBox::InsertRow(ZRWnd* window, int index)
{
    // The window becomes the cell in column 0, so at least one column has to exist. A negative
    // index inserts at the front and one too large appends.
    if (!window)
        return -1;
    if (index < 0)
        index = 0;
    if (index > m_rowcount)
        index = m_rowcount;
    if (size_t(m_rowcount) == m_rows.size()) {
        // Room for ten more rows at a time.
        m_rows.resize(m_rows.size() + 10);
    }
    // The free record at the end moves to the index.
    Row fresh = std::move(m_rows[size_t(m_rowcount)]);
    // With 10 records, 3 of them live, and index 1: free record 3 is taken out, cleared and put in
    // at 1, and the old records 1 and 2 become 2 and 3. The vector still has 10.
    m_rows.erase(m_rows.begin() + m_rowcount);
    fresh.data = 0;
    fresh.height = 0;
    fresh.cells.assign(size_t(m_columncount), nullptr);
    m_rows.insert(m_rows.begin() + index, std::move(fresh));
    m_rowcount++;
    Detach(window);
    window->SetVisible(1);
    m_content.AddChild(window);
    m_rows[size_t(index)].cells[0] = window;
    m_dirty = true;
    return index;
}

// The record is cleared and moved behind the live ones, so m_rows keeps its size and InsertRow can
// use it again. The windows are only unhooked. Returns the number of rows left, or -1 for a bad
// index.
int ZRListBox::DeleteRow(int index)
{
    if (index < 0 || index >= m_rowcount)
        return -1;
    Row r = std::move(m_rows[size_t(index)]);
    for (ZRWnd* w : r.cells)
        Detach(w);
    m_rows.erase(m_rows.begin() + index);
    r.data = 0;
    r.cells.assign(size_t(m_columncount), nullptr);
    r.height = 0;
    m_rows.push_back(std::move(r));
    m_rowcount--;
    m_dirty = true;
    return m_rowcount;
}

// The records become free ones and keep their place in m_rows, where InsertRow takes them up again
// before it grows the vector.
void ZRListBox::RemoveAllRows()
{
    for (int i = 0; i < m_rowcount; i++) {
        Row& r = m_rows[size_t(i)];
        r.data = 0;
        std::fill(r.cells.begin(), r.cells.end(), nullptr);
    }
    m_rowcount = 0;
    m_dirty = true;
}

// Null means either an empty cell or a position outside the grid.
ZRWnd* ZRListBox::GetCell(int row, int column) const
{
    if (row < 0 || row >= m_rowcount || column < 0 || column >= m_columncount)
        return nullptr;
    const Row& r = m_rows[size_t(row)];
    return size_t(column) < r.cells.size() ? r.cells[size_t(column)] : nullptr;
}

void ZRListBox::SetCell(ZRWnd* window, int row, int column)
{
    if (row < 0 || row >= m_rowcount || column < 0 || column >= m_columncount)
        return;
    // A reference into the row, so the assignment below changes the stored cell. A null window
    // just empties it.
    ZRWnd*& cell = m_rows[size_t(row)].cells[size_t(column)];
    Detach(cell);
    cell = window;
    if (window) {
        Detach(window);
        window->SetVisible(1);
        m_content.AddChild(window);
        m_dirty = true;
    }
}

ZRWnd* ZRListBox::FindItemById(uint64_t id)
{
    // Walks the windows in m_content and not the rows, so a cell in any column is found, but not a
    // window nested inside a cell.
    for (ZRWnd* c = m_content.m_firstchild; c; c = c->m_nextsibling)
        if (c->m_id == id)
            return c;
    return nullptr;
}

int ZRListBox::FindRowByData(const void* pointer) const
{
    for (int i = 0; i < m_rowcount; i++)
        if (m_rows[size_t(i)].data == reinterpret_cast<intptr_t>(pointer))
            return i;
    return -1;
}

int ZRListBox::FindRowByValue(int32_t value) const
{
    // Only the low 32 bits of the data count, and the first row that matches wins.
    for (int i = 0; i < m_rowcount; i++)
        if (int32_t(m_rows[size_t(i)].data) == value)
            return i;
    return -1;
}

int ZRListBox::RowFromPoint(float x, float y)
{
    // The negative results differ: -2 is the vertical bar, -3 the horizontal bar and -1 no row at
    // all. Callers therefore test for below 0, not for -1 alone.
    if (m_vbar.IsShown() && m_vbar.HitTest(x, y))
        return -2;
    if (m_hbar.IsShown() && m_hbar.HitTest(x, y))
        return -3;
    if (!m_viewport.HitTest(x, y))
        return -1;
    for (int i = 0; i < m_rowcount; i++) {
        const Row& r = m_rows[size_t(i)];
        const ZRWnd* first = r.cells.empty() ? nullptr : r.cells[0];
        if (!first)
            continue;
        // The height includes the spacing and comes from the last UpdateLayout. The lower end is
        // excluded: a row at 50 with height 22 reaches up to 72, where the next begins, so the
        // shared edge belongs to one row only.
        if (first->m_y <= y && y < first->m_y + r.height)
            return i;
    }
    return -1;
}

// The result 0 stands for the first column and also for no hit.
int ZRListBox::ColumnFromPoint(int row, float x, float y)
{
    if (row < 0 || row >= m_rowcount)
        return 0;
    const Row& r = m_rows[size_t(row)];
    for (int j = 0; j < m_columncount && size_t(j) < r.cells.size(); j++) {
        ZRWnd* c = r.cells[size_t(j)];
        if (!c)
            continue;
        // A cell with m_inputflag set is tested as a whole; any other counts only if FindWindowAt
        // finds a window at the point.
        if (c->m_inputflag ? c->HitTest(x, y) : c->FindWindowAt(x, y) != nullptr)
            return j;
    }
    return 0;
}

float ZRListBox::GetRowHeight(int row) const
{
    // A number outside the rows gives the height of the header line instead.
    if (row < 0 || row >= m_rowcount)
        return m_headerheight + m_spacing;
    float tallest = 0;
    for (const ZRWnd* c : m_rows[size_t(row)].cells)
        if (c)
            tallest = std::max(tallest, c->m_height);
    // Cells 18 and 24 high with spacing 2 make a row of 26; a row without windows is as high as
    // the gap.
    return tallest + m_spacing;
}

// ---- scrolling ----

void ZRListBox::MoveContent()
{
    // With the viewport at y 100, a scroll of 30 and spacing 2, the content starts at 70 and the
    // first row's cells at 72.
    m_content.SetPos(m_viewport.m_x - m_scrollx, m_viewport.m_y - m_scrolly);
    // The cells move with the content.
    float y = m_content.m_y + m_spacing;
    for (int i = 0; i < m_rowcount; i++) {
        Row& r = m_rows[size_t(i)];
        float x = m_content.m_x + m_spacing;
        for (int j = 0; j < m_columncount && size_t(j) < r.cells.size(); j++) {
            if (ZRWnd* c = r.cells[size_t(j)])
                c->SetPos(x, y);
            x += m_columns[size_t(j)].width + m_spacing;
        }
        y += r.height;
    }
}

void ZRListBox::SetScrollY(float position)
{
    // Kept to whole pixels and then to the range: 37.8 becomes 37, and a range of 30 makes it 30.
    // A negative range counts as 0. The bar is given the limited value, so it agrees with the
    // content.
    m_scrolly = Clamp(std::floor(position), 0, std::max(0.0f, m_rangey));
    MoveContent();
    m_vbar.SetScrollPos(m_scrolly);
}

void ZRListBox::SetScrollX(float position)
{
    m_scrollx = Clamp(std::floor(position), 0, std::max(0.0f, m_rangex));
    MoveContent();
    // The headers lie outside m_content and have to be shifted separately.
    PlaceHeaders();
    m_hbar.SetScrollPos(m_scrollx);
}

void ZRListBox::SetScroll(float vertical, float horizontal)
{
    SetScrollY(vertical);
    SetScrollX(horizontal);
}

void ZRListBox::ScrollToRect(float x0, float y0, float x1, float y1)
{
    const float b = GetBorderSizeX(), g = m_insetx, t = m_insety, H = m_headerheight;
    // Taking off the content's origin turns a window coordinate into a scroll offset, whatever the
    // present scroll. With the viewport's top at 100 and a scroll of 140 the content starts at
    // -40; a top edge at 60 then gives 100, which brings that edge to the viewport's top.
    const float cx = m_content.m_x, cy = m_content.m_y, vw = m_viewport.m_width;
    // If the rectangle sticks out at both ends, its top decides, and likewise its left edge below.
    if (y0 < m_y + H + t + b)
        SetScrollY(y0 - cy);
    else if (y1 > m_y + m_height - (t + b))
        SetScrollY(y1 - cy - (m_height - H));
    if (x0 < m_x + g + b)
        SetScrollX(x0 - cx);
    else if (x1 > m_x + vw - (g + b))
        SetScrollX(x1 - cx - vw);
}

void ZRListBox::ScrollToCell(int row, int column)
{
    if (m_rowcount == 0)
        return;
    // Numbers outside the grid go to the nearest row and column.
    row = std::clamp(row, 0, m_rowcount - 1);
    column = std::clamp(column, 0, m_columncount - 1);
    ZRWnd* c = GetCell(row, column);
    if (!c)
        return;
    // Cell positions and row heights are old while m_dirty is set, so the layout has to run before
    // they are read.
    if (m_dirty)
        UpdateLayout();
    ScrollToRect(c->m_x - m_spacing, c->m_y - m_spacing, c->m_x + m_columns[size_t(column)].width,
                 c->m_y + m_rows[size_t(row)].height);
}

// ---- layout ----

void ZRListBox::PlaceParts(float rv, float rh)
{
    // rv and rh are the strips kept free for the bars at the right and at the bottom, 0 for none.
    // With width 200, rv 16, border 1 and inset 2, the viewport is 200 - 16 - 2 * 3 = 178 wide.
    // Sizes stop at 0 when the list is smaller than its edges.
    const float x = m_x, y = m_y, w = m_width, h = m_height;
    const float b = GetBorderSizeX(), s = ScrollBarThickness, g = m_insetx, t = m_insety, H = m_headerheight;
    m_frame.SetPos(x + b, y + b);
    m_frame.SetSize(std::max(0.0f, w - rv - 2 * b), std::max(0.0f, h - rh - 2 * b));
    m_vbar.SetPos(x + w - s - b, y + b);
    m_vbar.SetSize(s, std::max(0.0f, h - rh - 2 * b));
    m_vbackdrop.SetPos(x + w - s - b, y + b);
    m_vbackdrop.SetSize(s, std::max(0.0f, h - rh - 2 * b));
    m_hbar.SetPos(x + b, y + h - s - b);
    m_hbar.SetSize(std::max(0.0f, w - rv - 2 * b), s);
    m_hbackdrop.SetPos(x + b, y + h - s - b);
    m_hbackdrop.SetSize(std::max(0.0f, w - rv - 2 * b), s);
    m_headerpanel.SetPos(x + g + b, y + t + b);
    // Leaves out the bar's thickness whatever rv is, so the panel's width stays the same when the
    // bar comes or goes.
    m_headerpanel.SetSize(std::max(0.0f, w - s - 2 * (g + b)), H);
    m_viewport.SetPos(x + g + b, y + H + t + b);
    m_viewport.SetSize(std::max(0.0f, w - rv - 2 * (g + b)), std::max(0.0f, h - H - rh - 2 * (t + b)));
    if (m_flags & ZRLISTBOX_BORDER) {
        // Start point and extent of each line, running round the box from the top left; the last
        // two run backwards with negative extents.
        const float ends[4][4] = {
            {x, y, w - b, 0},
            {x + w - b, y, 0, h - b},
            {x + w - b, y + h - b, -(w - b), 0},
            {x, y + h - b, 0, -(h - b)},
        };
        for (int i = 0; i < 4; i++) {
            m_lines[i]->SetPos(ends[i][0], ends[i][1]);
            m_lines[i]->SetSize(ends[i][2], ends[i][3]);
        }
    }
    PlaceHeaders();
}

// A quick pass for moves and resizes. It places the parts by what is known now, and m_dirty makes
// UpdateLayout settle bars and ranges from the content afterwards.
void ZRListBox::Layout(float, float, float w, float)
{
    const float b = GetBorderSizeX(), s = ScrollBarThickness, g = m_insetx;
    // A lone column is widened to fill the list but not narrowed: with width 200, thickness 16,
    // border 1 and inset 2 it gets at least 178.
    if (m_columncount == 1 && m_columns[0].width < w - s - 2 * (g + b)) {
        m_columns[0].width = w - s - 2 * (g + b);
    }
    const bool hshown = m_rowcount == 0 && ColumnsWidth() > w - 2 * (g + b);
    m_hbar.SetVisible(hshown);
    m_hbackdrop.SetVisible(hshown);
    const float rv = ((m_flags & ZRLISTBOX_VPRIMARY) || m_vbar.IsShown()) ? s : 0;
    PlaceParts(rv, hshown ? s : 0);
    MoveContent();
    m_dirty = true;
}

void ZRListBox::UpdateLayout()
{
    m_dirty = false;
    const float sy = m_scrolly, sx = m_scrollx;
    // The offsets are 0 while everything is placed and come back through SetScroll at the end,
    // which limits them to the new ranges. A list that has become shorter thus ends at its new
    // bottom.
    m_scrolly = m_scrollx = 0;
    const float x = m_x, y = m_y, w = m_width, h = m_height;
    (void)x;
    (void)y;
    const float b = GetBorderSizeX(), s = ScrollBarThickness, g = m_insetx, t = m_insety, H = m_headerheight;
    m_content.SetPos(m_viewport.m_x, m_viewport.m_y);
    // Row heights from the cells; the cells are placed by MoveContent below.
    float contentheight = m_spacing;
    for (int i = 0; i < m_rowcount; i++) {
        m_rows[size_t(i)].height = GetRowHeight(i);
        contentheight += m_rows[size_t(i)].height;
    }
    const float contentwidth = ColumnsWidth();
    const float availw = w - 2 * (g + b), availh = h - H - 2 * (t + b);
    const bool primary = (m_flags & ZRLISTBOX_VPRIMARY) != 0;
    if (!primary) {
        // Columns too wide for the list cost the height of a horizontal bar: with 200 available, a
        // thickness of 16 and content 190 high, 190 is above 184 and the vertical bar is shown.
        const bool vshown = contentheight > availh - (contentwidth > availw ? s : 0);
        m_vbar.SetVisible(vshown);
        m_vbackdrop.SetVisible(vshown);
    }
    const float rv = (primary || m_vbar.IsShown()) ? s : 0;
    // Judged after the vertical bar, whose strip takes away width. Without ZRLISTBOX_VPRIMARY the
    // horizontal bar is shown even when the columns fit.
    const bool hneeded = contentwidth > availw - rv;
    const bool hshown = hneeded || !primary;
    m_hbar.SetVisible(hshown);
    m_hbackdrop.SetVisible(hshown);
    // Has to come before the content size and the ranges, which are worked out from the viewport's
    // new size.
    PlaceParts(rv, hshown ? s : 0);
    const float cw = hneeded ? contentwidth : m_viewport.m_width;
    // At least as high as the viewport, so that the range does not fall below 0.
    const float ch = std::max(contentheight, m_viewport.m_height);
    m_content.SetSize(cw, ch);
    m_rangey = ch - m_viewport.m_height;
    m_rangex = cw - m_viewport.m_width;
    // The third figure is the visible share of the range: a viewport of 100 over content of 400
    // gives a range of 300 and 100 * 300 / 400 = 75.
    m_vbar.SetRange(0, m_rangey, ch > 0 ? m_viewport.m_height * m_rangey / ch : 0);
    m_hbar.SetRange(0, m_rangex, cw > 0 ? m_viewport.m_width * m_rangex / cw : 0);
    SetScroll(sy, sx);
}

void ZRListBox::SetPos(float x, float y)
{
    ZRWnd::SetPos(x, y);
    Layout(m_x, m_y, m_width, m_height);
}

void ZRListBox::SetSize(float width, float height)
{
    ZRWnd::SetSize(width, height);
    Layout(m_x, m_y, m_width, m_height);
}

void ZRListBox::SetBorderColor(const float* c)
{
    if (!(m_flags & ZRLISTBOX_BORDER))
        return;
    for (ZR2DLine* l : m_lines)
        l->m_material.diffuse = gcolor(c[0], c[1], c[2], c[3]);
}

void ZRListBox::SetFrameCenterUV(float u0, float v0, float u1, float v1)
{
    m_frame.SetCenterUV(u0, v0, u1, v1);
    if (const ZRTexture* t = m_frame.m_material.textures[0]) {
        m_frame.SetImageSize(float(t->m_width), float(t->m_height));
        m_frame.SetSize(m_frame.m_width, m_frame.m_height);
    }
}

// ---- attributes ----

void ZRListBox::SetAttr(int id, ZRAttrValue* value)
{
    switch (id) {
    case 0:
    case 6:
    case 71:
        m_frame.SetAttr(id, value);
        m_vbackdrop.SetAttr(id, value);
        m_hbackdrop.SetAttr(id, value);
        if (id == 6 && (m_flags & ZRLISTBOX_BORDER) && value->p) {
            // Alpha 0 takes the border lines out of the child list. m_lines still holds them, and
            // the destructor deletes them from there.
            const float alpha = static_cast<const float*>(value->p)[3];
            for (ZR2DLine* l : m_lines) {
                if (alpha > 0)
                    AddChild(l);
                else
                    RemoveChild(l);
            }
        }
        return;
    case 10:
        m_vbar.SetAttr(10, value);
        // The bar reads the value first; its position then goes through SetScrollY, so rounding
        // and limits apply and the content follows.
        SetScrollY(m_vbar.m_pos);
        return;
    case 13: {
        // In vuv both u values are 1 and in huv both v values are 1, so each backdrop stretches
        // one edge of the image over its whole area.
        const float vuv[4] = {1, 0, 1, 1}, huv[4] = {0, 1, 1, 1};
        m_vbackdrop.SetAttr(13, value);
        m_vbackdrop.SetUV(vuv);
        m_hbackdrop.SetAttr(13, value);
        m_hbackdrop.SetUV(huv);
        m_frame.SetAttr(13, value);
        if (const ZRTexture* t = m_frame.m_material.textures[0]) {
            m_frame.SetImageSize(float(t->m_width), float(t->m_height));
            m_frame.SetSize(m_frame.m_width, m_frame.m_height);
        }
        return;
    }
    case 21:
        AddRow(static_cast<ZRWnd*>(const_cast<void*>(value->p)));
        return;
    case 32: case 35: case 37: case 40: case 42: case 45: case 47: case 50: case 52: case 53:
        m_vbar.SetAttr(id, value);
        m_hbar.SetAttr(id, value);
        return;
    case 65:
        RemoveAllRows();
        return;
    case 66:
        if (Row* r = GetRow(value->index))
            r->data = reinterpret_cast<intptr_t>(value->p);
        return;
    default:
        ZRWnd::SetAttr(id, value);
    }
}

int ZRListBox::GetAttr(int id, ZRAttrValue* value)
{
    switch (id) {
    case 0:
    case 6:
    case 13:
    case 71:
        return m_frame.GetAttr(id, value);
    case 10:
        return m_vbar.GetAttr(10, value);
    case 56:
        // 1 means the content is higher than the viewport, 2 that the horizontal bar is shown, 3
        // both.
        value->i = (m_rangey > 0 ? 1 : 0) + (m_hbar.IsShown() ? 2 : 0);
        return ZRATTR_INT;
    case 66: {
        const Row* r = GetRow(value->i);
        if (!r)
            return ZRATTR_NONE;
        value->p = reinterpret_cast<const void*>(r->data);
        return ZRATTR_POINTER;
    }
    default:
        return ZRWnd::GetAttr(id, value);
    }
}

// ---- commands and input ----

int ZRListBox::OnCommand(uint64_t id, int code, intptr_t value, float x, float y)
{
    // An id other than the horizontal bar's is taken to mean vertical scrolling.
    const bool horizontal = id == m_hbar.m_id;
    // A step may overshoot either end, since the setters limit it.
    auto move = [&](float delta) {
        if (horizontal)
            SetScrollX(m_scrollx + delta);
        else
            SetScrollY(m_scrolly + delta);
    };
    switch (code) {
    case 115:
        AddRow(reinterpret_cast<ZRWnd*>(value));
        m_dirty = true;
        return 0;
    case 116: {
        // The row is named by its data and not by its number; if no row carries that data, none is
        // deleted.
        const int row = FindRowByData(reinterpret_cast<const void*>(value));
        if (row >= 0)
            DeleteRow(row);
        m_dirty = true;
        return 0;
    }
    case 128:
        if (m_owner)
            m_owner->OnCommand(id, 118, value, x, y);
        return 0;
    case 131: move(-m_headerfontsize); return 0;
    case 132: move(m_headerfontsize); return 0;
    // Half a viewport at a time: 300 high moves by 150, so half of what was visible stays in view.
    case 133: move(-(horizontal ? m_viewport.m_width : m_viewport.m_height) / 2); return 0;
    case 134: move((horizontal ? m_viewport.m_width : m_viewport.m_height) / 2); return 0;
    case 135:
        if (horizontal)
            SetScrollX(0);
        else
            SetScrollY(0);
        return 0;
    case 136:
        // The end position is the range itself, which is old while m_dirty is set.
        if (m_dirty)
            UpdateLayout();
        if (horizontal)
            SetScrollX(m_rangex);
        else
            SetScrollY(m_rangey);
        return 0;
    case 137:
        // For this code x carries the new position, for the vertical bar as well.
        if (horizontal)
            SetScrollX(x);
        else
            SetScrollY(x);
        return 0;
    case 139: case 140: case 141:
        m_vbar.OnCommand(id, code, value, x, y);
        m_hbar.OnCommand(id, code, value, x, y);
        return 0;
    case 142: case 143: case 144:
        return ZRWnd::OnCommand(id, code, value, x, y);
    case 169:
        // Brings the given window into view, then sends the same code up with this list as the
        // window, so that a list further out can do likewise.
        if (ZRWnd* w = reinterpret_cast<ZRWnd*>(value))
            ScrollToRect(w->m_x, w->m_y, w->m_x + w->m_width, w->m_y + w->m_height);
        if (m_parent)
            m_parent->OnCommand(m_id, 169, reinterpret_cast<intptr_t>(this), 0, 0);
        return 0;
    default:
        return 0;
    }
    return 0;
}

int ZRListBox::OnKey(int key, int down, unsigned modifiers)
{
    if (down) {
        switch (key) {
        case 3841: case 3844: case 3851: case 3852: case 3870: case 3871:
            return m_vbar.OnKey(key, down, modifiers);
        case 7956:
            // Goes to the bar only while there is something left to scroll in this direction. At
            // the end the base class gets the key, as it does for 7955 at the top.
            if (m_scrolly < m_rangey)
                return m_vbar.OnKey(key, down, modifiers);
            break;
        case 7955:
            if (m_scrolly > 0)
                return m_vbar.OnKey(key, down, modifiers);
            break;
        default:
            break;
        }
    }
    return ZRWnd::OnKey(key, down, modifiers);
}

int ZRListBox::PassOn(ZRWnd* w, unsigned flags, unsigned modifiers, float x, float y)
{
    // If the target hands the event back to this list, OnMouseButton sees m_busy and returns 1 at
    // once; without it the two could call each other endlessly.
    m_busy = true;
    const int r = w->OnMouseButton(flags, modifiers, x, y);
    m_busy = false;
    return r;
}

int ZRListBox::OnMouseButton(unsigned flags, unsigned modifiers, float x, float y)
{
    // Stands before the m_busy test, so that a capture taken by an earlier press is given up even
    // then.
    if ((flags & 8) && GetCapture() == this)
        ReleaseCapture();
    if (m_busy)
        return 1;
    // Enabled with its ancestors: a list inside a disabled holder (the combo's drop-down
    // feeds it its own wheel steps) does not page by itself.
    bool enabled = true;
    for (const ZRWnd* w = this; w; w = w->m_parent)
        enabled = enabled && !(w->m_flags & ZRWND_DISABLED);
    if ((flags & 1) && (flags & 0xC0) && enabled && HitTest(x, y)) {
        // Borrows the half-viewport step from OnCommand: 0x80 goes back, 0x40 alone goes forward.
        OnCommand(m_vbar.m_id, (flags & 0x80) ? 133 : 134, 0, 0, 0);
        return 1;
    }
    if (m_vbar.IsShown() && m_vbar.HitTest(x, y))
        return PassOn(&m_vbar, flags, modifiers, x, y);
    if (m_hbar.IsShown() && m_hbar.HitTest(x, y))
        return PassOn(&m_hbar, flags, modifiers, x, y);
    for (Column& c : m_columns)
        if (c.header && c.header->IsShown() && c.header->HitTest(x, y))
            return PassOn(c.header, flags, modifiers, x, y);
    const int row = RowFromPoint(x, y);
    if (row < 0) {
        if (m_parent)
            PassOn(m_parent, flags, modifiers, x, y);
        return 1;
    }
    const Row& r = m_rows[size_t(row)];
    ZRWnd* target = nullptr;
    int column = 0;
    // The same search as in ColumnFromPoint, but the window found is kept because the event goes
    // to it.
    for (int j = 0; j < m_columncount && size_t(j) < r.cells.size() && !target; j++) {
        ZRWnd* c = r.cells[size_t(j)];
        if (!c)
            continue;
        if (c->m_inputflag) {
            if (c->HitTest(x, y)) {
                target = c;
                column = j;
            }
        } else if (ZRWnd* found = c->FindWindowAt(x, y)) {
            target = found;
            column = j;
        }
    }
    // With no window hit directly, the first cell stands for the row and the column stays 0.
    if (!target)
        target = r.cells.empty() ? nullptr : r.cells[0];
    // A nonzero answer means the cell has dealt with the event, and the owner is not told.
    if (target && PassOn(target, flags, modifiers, x, y))
        return 1;
    // Row 5 in column 2 gives 5 + 2 * 65536 = 131077. The two can be told apart as long as the row
    // is below 65536.
    const intptr_t value = row + intptr_t(column) * 65536;
    const bool left = flags & 8, right = flags & 0x20;
    if (flags & 0x800000) {
        if (m_owner)
            m_owner->OnCommand(m_id, left ? 121 : right ? 122 : 123, value, x, y);
    } else if (!(flags & 1)) {
        if (m_owner)
            m_owner->OnCommand(m_id, left ? 117 : right ? 119 : 120, value, x, y);
    } else if (left) {
        m_press[0] = x;
        m_press[1] = y;
        m_presscolumn = column;
        // The mouse is held only if there is something to scroll; OnMouseMove then watches how far
        // it goes from the point stored here.
        if (m_rangey > 0 || m_rangex > 0)
            SetCapture();
    }
    return 1;
}

int ZRListBox::OnMouseMove(unsigned flags, float x, float y)
{
    if (GetCapture() == this) {
        // A move of exactly 5 on either axis still counts as holding still. The capture is given
        // up first, so the list no longer has it while the owner handles the two codes.
        if (std::fabs(x - m_press[0]) > 5 || std::fabs(y - m_press[1]) > 5) {
            ReleaseCapture();
            const int row = RowFromPoint(x, y);
            if (row >= 0 && m_owner) {
                // The row is the one under the pointer now, the column the one that was pressed.
                const intptr_t value = row + intptr_t(m_presscolumn) * 65536;
                m_owner->OnCommand(m_id, 117, value, x, y);
                m_owner->OnCommand(m_id, 168, value, x, y);
            }
        }
        return 1;
    }
    // A bar that is not under the pointer is told so on each move, so both bars are kept up to
    // date without remembering which was last.
    for (ZRScrollBar* b : {&m_vbar, &m_hbar}) {
        if (b->IsShown() && b->HitTest(x, y))
            b->OnMouseMove(flags, x, y);
        else
            b->OnMouseLeave();
    }
    return 0;
}

void ZRListBox::OnMouseLeave()
{
    ZRWnd::OnMouseLeave();
    m_vbar.OnMouseLeave();
    m_hbar.OnMouseLeave();
}

void ZRListBox::Draw(ZRGL* gl)
{
    // Done even for a hidden list, so positions and ranges are current when it is shown.
    if (m_dirty)
        UpdateLayout();
    if (!IsShown())
        return;
    if (GetFocus() != this) {
        DrawChildren(gl);
        return;
    }
    DrawChildren(gl);
    if (m_frame.IsShown()) {
        // With the focus, the frame is drawn a second time over the finished children as a faint
        // layer. Its colour and flags are borrowed for that and put back, or the normal drawing
        // would keep the tint.
        const gcolor keep = m_frame.m_material.diffuse;
        const uint32_t flags = m_frame.m_material.flags;
        m_frame.m_material.diffuse = m_frame.m_material.textures[0] ? gcolor(1, 1, 1, 0.15f)
                                                                     : gcolor(0.5f, 0.5f, 0.5f, 0.15f);
        ZRAttrValue v{};
        v.i = 3;
        m_frame.SetAttr(71, &v);
        m_frame.Draw(gl);
        m_frame.m_material.diffuse = keep;
        m_frame.m_material.flags = flags;
    }
    for (ZRScrollBar* b : {&m_vbar, &m_hbar}) {
        if (!b->IsShown())
            continue;
        // Attribute 71 is set on the bar as a whole, so the colour and flags of all its materials
        // are saved first and restored one by one.
        gcolor keep[ZRScrollBar::kMaterials];
        uint32_t flags[ZRScrollBar::kMaterials];
        for (int i = 0; i < ZRScrollBar::kMaterials; i++) {
            keep[i] = b->m_materials[i].diffuse;
            flags[i] = b->m_materials[i].flags;
            b->m_materials[i].diffuse = gcolor(1, 1, 1, 0.15f);
        }
        ZRAttrValue v{};
        v.i = 3;
        b->SetAttr(71, &v);
        b->Draw(gl);
        for (int i = 0; i < ZRScrollBar::kMaterials; i++) {
            b->m_materials[i].diffuse = keep[i];
            b->m_materials[i].flags = flags[i];
        }
    }
}
