// The grid control "matrix": lines 1 to NUMLIN by columns 1 to NUMCOL of cells on the engine's
// list box (column 0 the line titles, line 0 the column titles), with marks, colours, an
// in-place editor and cells that hold other controls.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "iup/core/iupdrv.h"
#include "iup/controls/iupkr_controls.h"
#include "iup/driver/iupkr_driver.h"
#include "iup/driver/iupkr_tables.h"
#include "iup/controls/zriupmatrix.h"
#include "zr/kernel/zrlog.h"
#include "zr/supervisor/core/srgb.h"

namespace {

constexpr const char* kData = "MATRIX_DATA";

IupkrMatrixData* Data(Ihandle* self)
{
    return self ? static_cast<IupkrMatrixData*>(static_cast<void*>(iupGetEnvLocal(self, kData))) : nullptr;
}

ZRiupMatrix* Widget(Ihandle* self)
{
    IupkrMatrixData* d = Data(self);
    return d ? d->widget : nullptr;
}

// Trailing text is ignored, so "12px" reads as 12. On failure out keeps its value.
bool Int(const char* value, int* out) { return value && std::sscanf(value, "%d", out) == 1; }

// The most lines and data columns a matrix holds: each is a row or column of widgets, and a
// count beyond these would only exhaust the memory.
constexpr long long kMaxMatrixLines = 10000;
constexpr long long kMaxMatrixColumns = 1000;

// A count for "NUMLIN" or "NUMLIN_VISIBLE" (a number of lines to reach) or "NUMCOL" (a number of
// columns added to the present ones): false, with a line, for a number below 0 or one that
// leaves more than max.
bool Count(const char* name, const char* value, long long present, long long max, int* out)
{
    if (!value)
        return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    const long long n = std::strtoll(value, &end, 10);
    if (end == value)
        return false;
    // With 4 columns present and a limit of 1000, "996" passes and "997" is refused. A refusal
    // leaves out untouched and the caller changes nothing.
    if (errno == ERANGE || n < 0 || present + n > max) {
        LogPrintf("matrix: %s %s refused: at most %lld\n", name, value, max);
        return false;
    }
    *out = int(n);
    return true;
}

void Color(const char* text, float* out)
{
    const IupkrColor c = iupkrStringToColor(text);
    out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a;
}

// "BGCOLOR" texts may end with a negative alpha (the stored colour is removed): read it apart.
void CellColor(const char* text, float* out)
{
    Color(text, out);
    // "255 0 0 -1" gives red with an alpha of exactly -1, the mark for removal. With fewer than
    // four numbers the alpha from Color stands.
    int r = 0, g = 0, b = 0, a = 0;
    if (text && std::sscanf(text, "%d %d %d %d", &r, &g, &b, &a) == 4 && a < 0)
        out[3] = -1;
}

int matrixSetNaturalSize(Ihandle* self)
{
    ZRiupMatrix* m = Widget(self);
    int w = 0, h = 0;
    iupGetUserSize(self, &w, &h);
    if (m) {
        ZRListBox& list = m->m_list;
        // A user size wins for each side separately; only a side left at 0 is computed from the
        // cells.
        if (w == 0) {
            float sum = 0;
            // Runs up to and including m_visiblecolumns because column 0 holds the line titles: 3
            // visible columns add up four widths.
            for (int c = 0; c <= m->m_visiblecolumns; ++c)
                sum += list.GetColumnWidth(c);
            w = int(sum + list.GetScrollBarWidth() + 2 * (list.GetBorderSizeX() + list.m_insetx));
        }
        if (h == 0) {
            float sum = 0;
            for (int r = 0; r < m->m_visiblelines; ++r)
                sum += r < list.GetRowCount() ? list.GetRowHeight(r) : m->m_lineheight;
            h = int(sum + list.m_headerheight + list.m_spacing + 2 * (list.GetBorderSizeY() + list.m_insety));
        }
    }
    iupSetNaturalWidth(self, w);
    iupSetNaturalHeight(self, h);
    return 3;
}

void matrixSetPosition(Ihandle* self, int x, int y)
{
    if (ZRiupMatrix* m = Widget(self)) {
        int ox = 0, oy = 0;
        iupkrGetParentOrigin(m->m_parent, &ox, &oy);
        // The list's window needs the parent's origin added, while the element keeps x and y as
        // given.
        m->SetPos(float(x + ox), float(y + oy));
        m->SetSize(float(iupGetCurrentWidth(self)), float(iupGetCurrentHeight(self)));
    }
    iupSetPosX(self, x);
    iupSetPosY(self, y);
}

Ihandle* matrixCreate(Iclass*, void**)
{
    Ihandle* self = IupUser();
    auto* d = new IupkrMatrixData;
    d->self = self;
    d->widget = new ZRiupMatrix(nullptr, nullptr);
    // The record and the widget point at each other: attribute methods go from element to widget,
    // the widget goes back through m_record. matrixDestroy has to cut both directions.
    d->widget->m_record = d;
    iupSetEnv(self, kData, reinterpret_cast<const char*>(d));
    return self;
}

void matrixDestroy(Ihandle* self)
{
    IupkrMatrixData* d = Data(self);
    if (d && d->widget) {
        ZRiupMatrix* m = d->widget;
        // Undone while the list box still exists, and only if matrixMap got as far as registering
        // it.
        if (d->registered)
            iupkrUnregisterWindow(&m->m_list);
        // Control cells belong to the matrix's children, which go with it: only their windows
        // leave the cells here.
        for (int row = 0; row < m->m_list.GetRowCount(); ++row)
            for (int column = 0; column < m->m_list.GetColumnCount(); ++column)
                if (ZRWnd* c = m->m_list.GetCell(row, column))
                    if (!ZRiupMatrix::IsTextCell(c)) {
                        // Emptying the cell keeps the list from taking the child's window down
                        // with it, and clearing m_owner keeps that window from pointing at a
                        // matrix that is gone.
                        m->m_list.SetCell(nullptr, row, column);
                        c->m_owner = nullptr;
                    }
        // iupkrDeleteControlWidget may put the deletion off until the running event is over. The
        // widget then outlives the record deleted below, so it must lose its pointer first.
        m->m_record = nullptr;
        iupkrDeleteControlWidget(m);
        delete d;
        iupSetEnv(self, kData, nullptr);
    }
    self->handle = nullptr;
}

int matrixMap(Ihandle* self, Ihandle* parent)
{
    ZRiupMatrix* m = Widget(self);
    if (!m)
        return 0;
    ZRListBox& list = m->m_list;
    int cw = 0, ch = 0;
    iupkrGetCharSize(self, &cw, &ch);
    // Needed before sizes are computed for lines that do not exist yet. The title row is 8 higher
    // than a character: 14 gives 22.
    m->m_lineheight = float(ch);
    list.SetHeaderFontSize(float(ch));
    list.SetHeaderHeight(float(ch + 8));
    if (const char* image = iupGetEnv(self, "IMAGE")) {
        ZRAttrValue v{};
        v.p = image;
        list.SetAttr(13, &v);
        const float white[4] = {1, 1, 1, 1};
        list.SetBgColor(white);
    }
    const char* mx = iupGetEnv(self, "MARGINX");
    const char* my = iupGetEnv(self, "MARGINY");
    // Giving one margin sets the other to 0 if it is missing. Layout is run again with the
    // unchanged rectangle so that the new insets take effect.
    if (mx || my) {
        list.m_insetx = mx ? float(std::atof(mx)) : 0;
        list.m_insety = my ? float(std::atof(my)) : 0;
        list.Layout(list.m_x, list.m_y, list.m_width, list.m_height);
    }
    // The dialog's widget, as for every mapped control (positions count from the dialog).
    auto* container = static_cast<ZRWnd*>(parent ? parent->handle : nullptr);
    if (!container && self->parent)
        container = static_cast<ZRWnd*>(self->parent->handle);
    if (container) {
        container->AddChild(m);
        m->m_owner = container;
    }
    // From here on matrixGetAttr asks the widget; while the handle is null it answers from the
    // default handler.
    self->handle = m;
    // What is registered is the inner list box, not the matrix widget. The flag keeps a second
    // mapping from registering it twice and tells matrixDestroy to undo it.
    if (!Data(self)->registered) {
        iupkrRegisterWindow(self, &list);
        Data(self)->registered = true;
    }
    return 0;
}

// "%d:%d", "%d:*", "*:%d" after a prefix; '*' reads -1.
bool CellName(const char* text, int* line, int* column)
{
    if (std::strncmp(text, "*:", 2) == 0) {
        *line = -1;
        return std::sscanf(text + 2, "%d", column) == 1;
    }
    const char* colon = std::strchr(text, ':');
    if (!colon || std::sscanf(text, "%d", line) != 1)
        return false;
    if (std::strcmp(colon + 1, "*") == 0) {
        *column = -1;
        return true;
    }
    return std::sscanf(colon + 1, "%d", column) == 1;
}

void SetTextColor(ZRiupMatrix* m, int line, int column, const char* value)
{
    float c[4];
    Color(value, c);
    // A cell that does not exist is passed over. Colour texts are sRGB, while the cell is given
    // linear values.
    if (ZRWnd* cell = m->Cell(line, column)) {
        float linear[4];
        SRGBToLinear(c, linear);
        ZRAttrValue v{};
        v.p = linear;
        cell->SetAttr(5, &v);
    }
}

void DeleteRange(const char* value, int count, void (*remove)(ZRiupMatrix*, int), ZRiupMatrix* m)
{
    int n = 0, k = 1;
    // The second number is a count, not an end: "3-2" removes at 3 twice, which takes 3 and 4 as
    // the later ones move down. "5" alone removes one, and "2-0" none.
    const int read = value ? std::sscanf(value, "%d-%d", &n, &k) : 0;
    if (read < 1)
        return;
    // A negative count, as in "3--1", stands for the full count, so the calls can outnumber what
    // is left from n on.
    if (read == 2 && k < 0)
        k = count;
    for (int i = 0; i < k; ++i)
        remove(m, n);
}

void matrixSetAttr(Ihandle* self, const char* name, const char* value)
{
    if (!name)
        return;
    // Below, whole names are tested before prefixes: "FGCOLOR" sets the colour of the matrix,
    // "FGCOLOR2:3" that of one cell. Keep new names in that order, and let unknown ones reach the
    // default handler at the end.
    IupkrMatrixData* d = Data(self);
    if (!self || !d || !d->widget) {
        iupCpiDefaultSetAttr(self, name, value);
        return;
    }
    ZRiupMatrix* m = d->widget;
    ZRListBox& list = m->m_list;
    int n = 0, line = 0, column = 0;
    if (std::strcmp(name, "NUMCOL") == 0) {
        // The title column is taken off the present count, so the limit holds for data columns
        // only.
        if (!Count(name, value, list.GetColumnCount() - 1, kMaxMatrixColumns, &n))
            return;
        list.SetColumnWidth(0, 0);
        m->InsertColumns(1, n, 100, 0);
    } else if (std::strcmp(name, "NUMLIN") == 0) {
        if (!Count(name, value, 0, kMaxMatrixLines, &n))
            return;
        // Lines are only added: "5" on a matrix of 8 lines leaves all 8. "DELLIN" is the way to
        // remove some.
        while (m->Lines() < n)
            m->AppendLine(true);
    } else if (std::strcmp(name, "NUMCOL_VISIBLE") == 0) {
        if (Int(value, &n))
            m->m_visiblecolumns = n;
    } else if (std::strcmp(name, "NUMLIN_VISIBLE") == 0) {
        if (!Count(name, value, 0, kMaxMatrixLines, &n))
            return;
        // Serves the natural size, and also creates the lines, so a matrix has at least as many
        // lines as it is to show.
        m->m_visiblelines = n;
        while (m->Lines() < n)
            m->AppendLine(true);
    } else if (std::strcmp(name, "ADDCOL") == 0) {
        if (Int(value, &n))
            m->InsertColumns(n, 1, -1, -1);
    } else if (std::strcmp(name, "ADDLIN") == 0) {
        if (Int(value, &n))
            m->AppendLine(false);
    } else if (std::strcmp(name, "DELCOL") == 0) {
        DeleteRange(value, list.GetColumnCount(), [](ZRiupMatrix* w, int c) { w->DeleteColumnAt(c); }, m);
    } else if (std::strcmp(name, "DELLIN") == 0) {
        DeleteRange(value, m->Lines(), [](ZRiupMatrix* w, int l) { w->DeleteLine(l); }, m);
    } else if (std::strcmp(name, "MARKED") == 0) {
        m->SetMarked(value);
    } else if (std::strcmp(name, "MARK_MODE") == 0) {
        // The index is the stored mode, so the order matters: "LIN" gives 2. An unknown word or a
        // null value keeps the present mode.
        static const char* const kModes[] = {"NO", "COL", "LIN", "CELL"};
        for (int i = 0; i < 4; ++i)
            if (value && std::strcmp(value, kModes[i]) == 0)
                d->markMode = i;
    } else if (std::strcmp(name, "FGCOLOR") == 0) {
        Color(value, m->m_fgcolor);
    } else if (std::strcmp(name, "BGCOLOR") == 0) {
        Color(value, m->m_bgcolor);
    } else if (std::strcmp(name, "VSCROLLVISIBILITY") == 0) {
        // Exactly "YES" sets the flag; any other text, or null, clears it and leaves the remaining
        // flags alone.
        const bool on = value && std::strcmp(value, "YES") == 0;
        list.SetFlags(on ? (list.m_flags | ZRLISTBOX_VPRIMARY) : (list.m_flags & ~uint32_t(ZRLISTBOX_VPRIMARY)));
    } else if (std::sscanf(name, "%d:%d", &line, &column) == 2) {
        if (line == 0)
            list.SetColumnTitle(column, value);
        else if (line > 0)
            m->SetCellText(line, column, value);
    } else if (std::strncmp(name, "WIDTH", 5) == 0 && Int(name + 5, &column)) {
        if (!Int(value, &n))
            return;
        list.SetColumnWidth(column, float(n));
        // The cells are widgets with a size of their own, so they are resized along with the
        // column.
        m->ResizeColumnCells(column, float(n));
    } else if (std::strncmp(name, "HEIGHT", 6) == 0 && Int(name + 6, &line)) {
        if (!Int(value, &n) || !m->PresentLine(line))
            return;
        for (int c = 0; c < list.GetColumnCount(); ++c) {
            // Lines count from 1 and the list's rows from 0: "HEIGHT3" changes row 2. The loop
            // ends at the first empty place in the row.
            ZRWnd* cell = list.GetCell(line - 1, c);
            if (!cell)
                break;
            cell->SetSize(cell->m_width, float(n));
        }
        list.SetRowSpacing(0);
    } else if (std::strncmp(name, "ALIGNMENT", 9) == 0 && Int(name + 9, &column)) {
        // "ALEFT" gives 1 and "ACENTER" 0; whatever else, null included, gives 2. The column gets
        // the setting first, then the cells already present in it.
        const int a = value && std::strcmp(value, "ALEFT") == 0 ? 1 : value && std::strcmp(value, "ACENTER") == 0 ? 0 : 2;
        list.SetColumnAlignment(column, a);
        for (int row = 0; row < list.GetRowCount(); ++row) {
            ZRWnd* cell = list.GetCell(row, column);
            if (!cell)
                break;
            ZRAttrValue v{};
            v.i = a;
            cell->SetAttr(8, &v);
        }
    } else if (std::strncmp(name, "FGCOLOR", 7) == 0 && CellName(name + 7, &line, &column)) {
        if (line == 0) {
            float c[4];
            Color(value, c);
            list.SetHeaderColor(column < 0 ? 0 : column, c);
        } else if (line < 0) {
            // The first missing cell ends the loop, so no line count is needed. It starts at 1,
            // which leaves the column title out.
            for (int l = 1; m->Cell(l, column); ++l)
                SetTextColor(m, l, column, value);
        } else if (column < 0) {
            // Starts at 0, so a whole line is coloured together with its title.
            for (int c = 0; m->Cell(line, c); ++c)
                SetTextColor(m, line, c, value);
        } else {
            SetTextColor(m, line, column, value);
        }
    } else if (std::strncmp(name, "BGCOLOR", 7) == 0 && CellName(name + 7, &line, &column)) {
        float c[4];
        CellColor(value, c);
        if (line < 0) {
            // The call does the work and its result ends the loop: false comes back once there is
            // no further cell to colour.
            for (int l = 1; m->SetCellBgColor(l, column, c); ++l) {
            }
        } else if (column < 0) {
            for (int k = 0; m->SetCellBgColor(line, k, c); ++k) {
            }
        } else {
            m->SetCellBgColor(line, column, c);
        }
    } else if (std::strncmp(name, "SHOW", 4) == 0 && std::sscanf(name + 4, "%d:%d", &line, &column) == 2) {
        // "SHOW5:2" scrolls to row 4, column 2: only the line is shifted, as column 0 exists in
        // the list.
        list.ScrollToCell(line - 1, column);
    } else {
        iupCpiDefaultSetAttr(self, name, value);
    }
}

char* matrixGetAttr(Ihandle* self, const char* name)
{
    if (!self || !name)
        return nullptr;
    ZRiupMatrix* m = Widget(self);
    if (!m || !self->handle)
        return iupCpiDefaultGetAttr(self, name);
    IupkrMatrixData* d = Data(self);
    int line = 0, column = 0;
    if (std::sscanf(name, "%d:%d", &line, &column) == 2) {
        if (line && column)
            return const_cast<char*>(m->CellText(line, column));
        return iupCpiDefaultGetAttr(self, name);
    }
    // currentLine counts from 0 like the list's rows, hence the 1 added for CellText; the column
    // needs no shift.
    if (std::strcmp(name, "VALUE") == 0)
        return const_cast<char*>(m->CellText(d->currentLine + 1, d->currentColumn));
    if (std::strcmp(name, "MARKED") == 0)
        return const_cast<char*>(m->GetMarked());
    if (std::strcmp(name, "NUMLIN") == 0) {
        // The text stays in a static buffer shared by all matrices: the next "NUMLIN" query
        // overwrites it, and the caller must not free it. "NUMCOL" has its own buffer, so the two
        // results can be held together.
        static char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%d", m->Lines());
        return buffer;
    }
    if (std::strcmp(name, "NUMCOL") == 0) {
        static char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%d", m->m_list.GetColumnCount());
        return buffer;
    }
    return iupCpiDefaultGetAttr(self, name);
}

// The cell attribute name: prefix, line and column, '*' for -1.
char* Compose(char* buffer, size_t size, const char* name, int line, int column)
{
    char l[16], c[16];
    // Writes what CellName reads: "BGCOLOR", -1 and 3 become "BGCOLOR*:3". A null prefix gives a
    // bare "2:3", the name of the cell's text. Names longer than the buffer are cut.
    std::snprintf(l, sizeof l, line == -1 ? "*" : "%d", line);
    std::snprintf(c, sizeof c, column == -1 ? "*" : "%d", column);
    std::snprintf(buffer, size, "%s%s:%s", name ? name : "", l, c);
    return buffer;
}

}  // namespace

Ihandle* IupMatrix(const char* action) { return IupCreatep("matrix", const_cast<char*>(action), nullptr); }

void IupMatSetAttribute(Ihandle* self, const char* name, int line, int column, const char* value)
{
    char n[128];
    iupCpiSetAttr(self, Compose(n, sizeof n, name, line, column), value);
}

void IupMatStoreAttribute(Ihandle* self, const char* name, int line, int column, const char* value)
{
    char n[128];
    IupStoreAttribute(self, Compose(n, sizeof n, name, line, column), value);
}

void IupMatSetfAttribute(Ihandle* self, const char* name, int line, int column, const char* format, ...)
{
    // The buffer is static, so calls must not overlap on two threads. Texts beyond 1023 characters
    // are cut.
    static char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    char n[128];
    // Unlike Compose this writes -1 as a number, not as a star. For the colour names the effect is
    // the same, since CellName reads "-1:2" as line -1, column 2.
    std::snprintf(n, sizeof n, "%s%d:%d", name ? name : "", line, column);
    IupStoreAttribute(self, n, buffer);
}

char* IupMatGetAttribute(Ihandle* self, const char* name, int line, int column)
{
    char n[128];
    std::snprintf(n, sizeof n, "%s%d:%d", name ? name : "", line, column);
    return IupGetAttribute(self, n);
}

int IupMatGetInt(Ihandle* self, const char* name, int line, int column)
{
    char n[128];
    std::snprintf(n, sizeof n, "%s%d:%d", name ? name : "", line, column);
    // With a null name this reads the text of the cell itself as a number.
    return IupGetInt(self, n);
}

float IupMatGetFloat(Ihandle* self, const char* name, int line, int column)
{
    char n[128];
    std::snprintf(n, sizeof n, "%s%d:%d", name ? name : "", line, column);
    return IupGetFloat(self, n);
}

void IupMatrixOpen()
{
    // Without a class there is nothing to attach methods to, and "matrix" stays unregistered.
    Iclass* ic = iupCpiCreateClass("matrix", "n");
    if (!ic)
        return;
    iupCpiSetClassMethods(ic, {matrixSetNaturalSize, iupCpiCurrentSizeExpand, matrixSetPosition, matrixCreate,
                               matrixDestroy, matrixGetAttr, matrixSetAttr, matrixMap});
}
