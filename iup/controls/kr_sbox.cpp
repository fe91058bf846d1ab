// The splitter "sbox": one child in a zbox beside a draggable bar (a canvas 5 pixels thick)
// that the user drags to give the child more or less room along the split axis.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "iup/core/iupdrv.h"
#include "iup/controls/iupkr_controls.h"
#include "iup/driver/iupkr_driver.h"
#include "zr/kernel/zrmalloc.h"

namespace {

constexpr int kBar = 5;
enum : int { NORTH = 1, SOUTH = 2, WEST = 4, EAST = 8 };

struct SboxData {
    Ihandle* bar;
    Ihandle* content;
    Ihandle* self;
    int width, height;
    int contentw, contenth;
    int offsetx, offsety;
    int minw, minh;
    int direction;
    char* savedCursor;
};

// The one drag of the whole program.
Ihandle* s_dragbar = nullptr;
int s_startx = 0, s_starty = 0, s_startw = 0, s_starth = 0;
int s_counter = 0;

constexpr const char* kData = "sbox_internal_data";

SboxData* Data(Ihandle* self)
{
    auto* d = static_cast<SboxData*>(static_cast<void*>(iupGetEnv(self, kData)));
    if (!d)
        _ZRassert("sbox data", "kr_sbox", __LINE__);
    return d;
}

bool Vertical(const SboxData* d) { return d->direction == NORTH || d->direction == SOUTH; }

// Content size and offset from the sbox size.
void ContentGeometry(SboxData* d)
{
    d->contentw = d->width - (Vertical(d) ? 0 : kBar);
    d->contenth = d->height - (Vertical(d) ? kBar : 0);
    d->offsetx = d->direction == WEST ? kBar : 0;
    d->offsety = d->direction == NORTH ? kBar : 0;
}

bool ReadCursor(int* x, int* y)
{
    const char* pos = IupGetGlobal("CURSORPOS");
    return pos && std::sscanf(pos, "%dx%d", x, y) == 2;
}

int sboxSetNaturalSize(Ihandle* self)
{
    SboxData* d = Data(self);
    iupSetNaturalSize(d->content);
    const bool vertical = Vertical(d);
    d->minw = d->content->naturalwidth + (vertical ? 0 : kBar);
    d->minh = d->content->naturalheight + (vertical ? kBar : 0);
    d->width = vertical ? d->minw : std::max(d->width, d->minw);
    d->height = vertical ? std::max(d->height, d->minh) : d->minh;
    d->bar->naturalwidth = vertical ? d->width : kBar;
    d->bar->naturalheight = vertical ? kBar : d->height;
    d->content->naturalwidth = d->width - (vertical ? 0 : kBar);
    d->content->naturalheight = d->height - (vertical ? kBar : 0);
    self->naturalwidth = d->width;
    self->naturalheight = d->height;
    return int(self->expand);
}

int sboxSetCurrentSize(Ihandle* self, int w, int h)
{
    SboxData* d = Data(self);
    if (Vertical(d))
        h = d->height;
    else
        w = d->width;
    d->width = w;
    d->height = h;
    ContentGeometry(d);
    self->currentwidth = w;
    self->currentheight = h;
    iupSetCurrentSize(d->content, d->contentw, d->contenth);
    d->bar->currentwidth = Vertical(d) ? w : kBar;
    d->bar->currentheight = Vertical(d) ? kBar : h;
    return int(self->expand);
}

void sboxSetPosition(Ihandle* self, int x, int y)
{
    SboxData* d = Data(self);
    self->posx = x;
    self->posy = y;
    // The bar and the content count from the sbox's own canvas.
    int bx = 0, by = 0;
    if (d->direction == SOUTH)
        by = d->height - kBar;
    else if (d->direction == EAST)
        bx = d->width - kBar;
    iupSetPosition(d->bar, bx, by);
    iupSetPosition(d->content, d->offsetx, d->offsety);
    iupdrvResizeObjects(d->bar);
    iupdrvResizeObjects(d->content);
}

Ihandle* sboxCreate(Iclass*, void** params)
{
    Ihandle* child = params ? static_cast<Ihandle*>(params[0]) : nullptr;
    auto* d = static_cast<SboxData*>(std::calloc(1, sizeof(SboxData)));
    if (!d)
        _ZRassert("sbox data", "kr_sbox", __LINE__);
    d->content = IupZbox(child, nullptr);
    d->bar = IupCanvas(nullptr);
    d->self = IupCanvas(nullptr);
    d->direction = EAST;
    d->width = d->height = -1;
    if (child) {
        char name[32];
        std::snprintf(name, sizeof name, "__sbox__%d", s_counter++);
        IupSetHandle(name, child);
        IupStoreAttribute(d->content, "VALUE", name);
    }
    IupAppend(d->self, d->content);
    IupAppend(d->self, d->bar);
    iupSetEnv(d->bar, "BORDER", "YES");
    iupSetEnv(d->bar, "EXPAND", "NO");
    iupSetEnv(d->bar, "BGCOLOR", "200 200 200");
    iupSetEnv(d->bar, kData, reinterpret_cast<const char*>(d));
    iupSetEnv(d->bar, "BUTTON_CB", "iupsbox_button_cb");
    iupSetEnv(d->bar, "KILLFOCUS_CB", "iupsbox_killfocus_cb");
    iupSetEnv(d->bar, "MOTION_CB", "iupsbox_motion_cb");
    iupSetEnv(d->self, kData, reinterpret_cast<const char*>(d));
    return d->self;
}

void sboxDestroy(Ihandle* self)
{
    SboxData* d = Data(self);
    if (s_dragbar == d->bar)
        s_dragbar = nullptr;
    std::free(d->savedCursor);
    iupSetEnv(d->bar, kData, nullptr);
    iupSetEnv(self, kData, nullptr);
    std::free(d);
}

int sboxMap(Ihandle* self, Ihandle* parent)
{
    SboxData* d = Data(self);
    iupkrMapBorderless(self, parent);
    ZRWnd* canvas = static_cast<ZRWnd*>(self->handle);
    iupkrMapInto(d->content, canvas);
    iupkrMapInto(d->bar, canvas);
    return 0;
}

void sboxSetAttr(Ihandle* self, const char* name, const char* value)
{
    if (!name)
        return;
    SboxData* d = Data(self);
    if (std::strcmp(name, "COLOR") == 0) {
        IupStoreAttribute(d->bar, "BGCOLOR", value);
    } else if (std::strcmp(name, "RASTERSIZE") == 0) {
        int w = 0, h = 0;
        if (value && self->handle && std::sscanf(value, "%dx%d", &w, &h) == 2) {
            d->width = w;
            d->height = h;
            IupRefresh(self);
        } else {
            d->width = d->height = -1;
        }
    } else if (std::strcmp(name, "SIZE") == 0) {
        if (self->handle) {
            iupGetUserSize(self, &d->width, &d->height);
            IupRefresh(self);
        }
    } else if (std::strcmp(name, "DIRECTION") == 0) {
        // Other values keep the direction: the driver knows only these four.
        static const struct {
            const char* name;
            int code;
        } kNames[] = {{"NORTH", NORTH}, {"SOUTH", SOUTH}, {"WEST", WEST}, {"EAST", EAST}};
        for (const auto& n : kNames)
            if (value && std::strcmp(value, n.name) == 0)
                d->direction = n.code;
    } else {
        iupCpiDefaultSetAttr(self, name, value);
    }
}

char* sboxGetAttr(Ihandle* self, const char* name)
{
    if (!name)
        return nullptr;
    if (std::strcmp(name, "EXPAND") == 0)
        return const_cast<char*>(Vertical(Data(self)) ? "HORIZONTAL" : "VERTICAL");
    if (std::strcmp(name, "SCROLLBAR") == 0)
        return const_cast<char*>("NO");
    if (std::strcmp(name, "GAP") == 0)
        return const_cast<char*>("0");
    if (std::strcmp(name, "MARGIN") == 0)
        return const_cast<char*>("0x0");
    return iupCpiDefaultGetAttr(self, name);
}

// The record of a bar, or null for any other element.
SboxData* BarData(Ihandle* bar)
{
    auto* d = static_cast<SboxData*>(static_cast<void*>(iupGetEnvLocal(bar, kData)));
    return d && d->bar == bar ? d : nullptr;
}

}  // namespace

int iupsboxButtonCb(Ihandle* bar, int, int pressed, int, int, char*)
{
    SboxData* d = BarData(bar);
    if (!d)
        return IUP_IGNORE;
    if (pressed && !s_dragbar) {
        int x = 0, y = 0;
        ReadCursor(&x, &y);
        s_dragbar = bar;
        s_startx = x;
        s_starty = y;
        s_startw = d->width;
        s_starth = d->height;
    } else if (!pressed && s_dragbar) {
        s_dragbar = nullptr;
    }
    return IUP_DEFAULT;
}

int iupsboxMotionCb(Ihandle* bar, int, int, char*)
{
    SboxData* d = BarData(bar);
    if (!d)
        return IUP_IGNORE;
    if (s_dragbar == bar) {
        int x = 0, y = 0;
        if (!ReadCursor(&x, &y))
            return IUP_DEFAULT;
        int w = d->width, h = d->height;
        switch (d->direction) {
        case NORTH: h = s_starth + (s_starty - y); break;
        case SOUTH: h = s_starth + (y - s_starty); break;
        case WEST: w = s_startw + (s_startx - x); break;
        default: w = s_startw + (x - s_startx); break;
        }
        if (w == d->width && h == d->height)
            return IUP_DEFAULT;
        d->width = std::max(w, d->minw);
        d->height = std::max(h, d->minh);
        ContentGeometry(d);
        IupRefresh(d->self);
    } else if (!s_dragbar) {
        if (!d->savedCursor) {
            const char* old = IupGetAttribute(bar, "CURSOR");
            d->savedCursor = strdup(old ? old : "");
        }
        IupSetAttribute(bar, "CURSOR", Vertical(d) ? "RESIZE_N" : "RESIZE_W");
    }
    return IUP_DEFAULT;
}

int iupsboxKillFocusCb(Ihandle* bar)
{
    if (!BarData(bar))
        return IUP_IGNORE;
    s_dragbar = nullptr;
    return IUP_DEFAULT;
}

Ihandle* IupSbox(Ihandle* child) { return IupCreatep("sbox", child, nullptr); }

void IupSboxOpen()
{
    Iclass* ic = iupCpiCreateClass("sbox", "C");
    if (!ic)
        return;
    iupCpiSetClassMethods(ic, {sboxSetNaturalSize, sboxSetCurrentSize, sboxSetPosition, sboxCreate,
                               sboxDestroy, sboxGetAttr, sboxSetAttr, sboxMap});
    IupSetFunction("iupsbox_killfocus_cb", iupkrCallback(iupsboxKillFocusCb));
    IupSetFunction("iupsbox_button_cb", iupkrCallback(iupsboxButtonCb));
    IupSetFunction("iupsbox_motion_cb", iupkrCallback(iupsboxMotionCb));
}
