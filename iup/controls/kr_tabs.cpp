// The tab box "tabs": its pages in a zbox under a bar of tab buttons (ZRiupTabs), one page
// shown at a time.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "iup/core/iupdrv.h"
#include "iup/controls/iupkr_controls.h"
#include "iup/driver/iupkr_driver.h"
#include "iup/controls/iupkr_tabs.h"
#include "iup/controls/zriuptabs.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/zriface/zrtabs.h"

namespace {

constexpr const char* kData = "TABS_DATA";
constexpr int kBar = 32;
int s_pageNames = 0;

IupkrTabsData* Data(Ihandle* self)
{
    auto* d = static_cast<IupkrTabsData*>(static_cast<void*>(iupGetEnvLocal(self, kData)));
    if (!d)
        _ZRassert("tabs data", "kr_tabs", __LINE__);
    return d;
}

bool Sideways(const IupkrTabsData* d) { return d->position == 2 || d->position == 4; }

// The bar thickness: 32, or for a bar on the left or right the widest tab when wider.
int Thickness(const IupkrTabsData* d)
{
    if (!Sideways(d) || !d->widget)
        return kBar;
    return std::max(kBar, int(d->widget->m_tabs->GetWidestTab()));
}

void Offsets(IupkrTabsData* d)
{
    const int t = d->thickness;
    switch (d->position) {
    case 2: d->offsetx = t + 2, d->offsety = 2; break;
    case 3:
    case 4: d->offsetx = 2, d->offsety = 2; break;
    default: d->offsetx = 2, d->offsety = t + 2; break;
    }
}

// Shows page index: the zbox's VALUE names it and its tab is selected.
void ShowPage(IupkrTabsData* d, int index)
{
    if (index < 0 || index >= int(d->pageList.size()))
        return;
    d->current = index;
    IupStoreAttribute(d->pages, "VALUE", IupGetName(d->pageList[size_t(index)]));
    if (d->widget)
        d->widget->m_tabs->SelectTab(index);
}

int tabsSetNaturalSize(Ihandle* self)
{
    IupkrTabsData* d = Data(self);
    iupSetNaturalSize(d->pages);
    const int cw = d->pages->naturalwidth, ch = d->pages->naturalheight;
    d->thickness = Thickness(d);
    const int t = d->thickness;
    if (Sideways(d)) {
        self->naturalwidth = cw + t + 4;
        self->naturalheight = ch + 4;
    } else {
        self->naturalwidth = cw + 4;
        self->naturalheight = ch + t + 4;
    }
    Offsets(d);
    return int(self->expand);
}

int tabsSetCurrentSize(Ihandle* self, int w, int h)
{
    IupkrTabsData* d = Data(self);
    d->width = w;
    d->height = h;
    self->currentwidth = w;
    self->currentheight = h;
    const int t = d->thickness;
    d->contentw = Sideways(d) ? w - t - 4 : w - 4;
    d->contenth = Sideways(d) ? h - 4 : h - t - 4;
    Offsets(d);
    iupSetCurrentSize(d->pages, d->contentw, d->contenth);
    return int(self->expand);
}

void tabsSetPosition(Ihandle* self, int x, int y)
{
    IupkrTabsData* d = Data(self);
    if (auto* canvas = static_cast<ZRWnd*>(self->handle)) {
        int ox = 0, oy = 0;
        iupkrGetParentOrigin(canvas->m_parent, &ox, &oy);
        canvas->SetPos(float(x + ox), float(y + oy));
        canvas->SetSize(float(d->width), float(d->height));
        if (d->widget) {
            d->widget->m_lastwidth = float(d->width);
            d->widget->m_barsize = float(d->thickness);
            d->widget->SetPos(float(x + ox), float(y + oy));
            d->widget->SetSize(float(d->width), float(d->height));
        }
    }
    iupSetPosition(d->pages, d->offsetx, d->offsety);
    self->posx = x;
    self->posy = y;
    iupdrvResizeObjects(d->pages);
}

Ihandle* tabsCreate(Iclass*, void** params)
{
    Ihandle* self = IupCanvas(nullptr);
    auto* d = new IupkrTabsData;
    d->self = self;
    d->pages = IupZbox(nullptr);
    IupAppend(self, d->pages);
    for (Ihandle** p = reinterpret_cast<Ihandle**>(params); p && *p; ++p) {
        if (!IupGetName(*p)) {
            char name[40];
            std::snprintf(name, sizeof name, "##$$@TABSNAME%d", s_pageNames++);
            IupSetHandle(name, *p);
        }
        IupAppend(d->pages, *p);
    }
    for (Ihandle* c = d->pages->firstchild; c; c = c->brother)
        d->pageList.push_back(c);
    iupSetEnv(self, kData, reinterpret_cast<const char*>(d));
    return self;
}

void tabsDestroy(Ihandle* self)
{
    IupkrTabsData* d = Data(self);
    if (ZRiupTabs* w = d->widget) {
        w->m_data = nullptr;
        iupkrDeleteControlWidget(w);
    }
    delete d;
    iupSetEnv(self, kData, nullptr);
}

int tabsMap(Ihandle* self, Ihandle* parent)
{
    IupkrTabsData* d = Data(self);
    iupkrMapBorderless(self, parent);
    auto* canvas = static_cast<ZRWnd*>(self->handle);
    if (!d->widget) {
        int cw = 0, ch = 0;
        iupkrGetCharSize(self, &cw, &ch);
        auto* w = new ZRiupTabs(canvas, canvas);
        w->m_tabs->SetTabFontSize(float(ch));
        w->m_barthickness = float(kBar);
        d->widget = w;
        w->m_data = d;
        w->m_position = d->position;
        w->m_tabs->SetTabPosition(d->position);
        for (Ihandle* page : d->pageList)
            if (const char* title = iupGetEnv(page, "TABTITLE")) {
                const int index = w->m_tabs->AddTab(title);
                w->m_tabs->SetTabColor(index, w->m_tabcolor);
            }
        w->m_tabs->SelectTab(d->current);
        w->Layout();
    }
    iupkrMapInto(d->pages, canvas);
    return 0;
}

void tabsSetAttr(Ihandle* self, const char* name, const char* value)
{
    if (!name)
        return;
    IupkrTabsData* d = Data(self);
    if (std::strcmp(name, "ALIGNMENT") == 0) {
        IupStoreAttribute(d->pages, "ALIGNMENT", value);
    } else if (std::strcmp(name, "VALUE") == 0 && value) {
        Ihandle* page = IupGetHandle(value);
        auto it = std::find(d->pageList.begin(), d->pageList.end(), page);
        if (page && it != d->pageList.end())
            ShowPage(d, int(it - d->pageList.begin()));
    } else if (std::strcmp(name, "ACTION") == 0 && value) {
        // A tabs element draws nothing itself: the name points at no function.
        iupSetEnv(self, "ACTION", "iuptabs_repaint_cb");
    } else if (std::strcmp(name, "REPAINT") == 0) {
        if (value && std::strcmp(value, "YES") == 0)
            ShowPage(d, d->current);
    } else if (std::strcmp(name, "TABTYPE") == 0) {
        int position = 1;
        if (value && std::strcmp(value, "LEFT") == 0)
            position = 2;
        else if (value && std::strcmp(value, "BOTTOM") == 0)
            position = 3;
        else if (value && std::strcmp(value, "RIGHT") == 0)
            position = 4;
        d->position = position;
        if (d->widget) {
            d->widget->m_position = position;
            d->widget->m_tabs->SetTabPosition(position);
        }
    } else if (std::strcmp(name, "FGCOLOR") == 0 && d->widget) {
        const IupkrColor c = iupkrStringToColor(value);
        float* tc = d->widget->m_tabcolor;
        tc[0] = c.r, tc[1] = c.g, tc[2] = c.b, tc[3] = c.a;
        d->widget->m_tabs->SetTabColor(-1, tc);
    } else {
        iupCpiDefaultSetAttr(self, name, value);
    }
}

char* tabsGetAttr(Ihandle* self, const char* name)
{
    if (name && std::strcmp(name, "VALUE") == 0) {
        Ihandle* pages = Data(self)->pages;
        if (char* v = iupCpiGetAttr(pages, "VALUE"))
            return v;
        return iupGetEnvLocal(pages, "VALUE");
    }
    return iupCpiDefaultGetAttr(self, name);
}

}  // namespace

void iupkrTabsPicked(IupkrTabsData* d, int index)
{
    if (index < 0 || index >= int(d->pageList.size()))
        return;
    const int old = d->current;
    ShowPage(d, index);
    const char* name = iupGetEnv(d->self, "TABCHANGE_CB");
    if (auto cb = iupkrCallbackAs<int (*)(Ihandle*, Ihandle*, Ihandle*)>(name ? IupGetFunction(name) : nullptr))
        cb(d->self, d->pageList[size_t(index)], d->pageList[size_t(old)]);
}

Ihandle* IupTabsv(Ihandle** pages) { return IupCreatev("tabs", reinterpret_cast<void**>(pages)); }

void IupTabsOpen()
{
    Iclass* ic = iupCpiCreateClass("tabs", "C");
    if (!ic)
        return;
    iupCpiSetClassMethods(ic, {tabsSetNaturalSize, tabsSetCurrentSize, tabsSetPosition, tabsCreate,
                               tabsDestroy, tabsGetAttr, tabsSetAttr, tabsMap});
}
