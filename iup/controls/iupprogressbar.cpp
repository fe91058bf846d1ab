// The "progressbar" class: a value between a minimum and a maximum on the engine's progress
// bar widget, drawn from up to four textured parts (0 upper, 1 lower, 2 middle above, 3
// middle below). The element's "DATA" holds the widget.
#include "iup/controls/iupprogressbar.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "iup/driver/iupkr_driver.h"
#include "iup/controls/iupkr_gamectl.h"
#include "zr/zriface/zrprogress.h"

namespace {

ZRProgressbar* BarOf(Ihandle* self) { return self ? reinterpret_cast<ZRProgressbar*>(iupGetEnv(self, "DATA")) : nullptr; }

int SetNaturalSize(Ihandle* self) { return iupkrGameCtlNaturalSize(self, 0, 1); }

Ihandle* Create(Iclass*, void**)
{
    Ihandle* self = IupUser();
    if (!self)
        return nullptr;
    // The bar starts without owner or parent and waits in "DATA" until Map attaches it. Destroy is
    // what releases it.
    auto* bar = new ZRProgressbar(nullptr, nullptr);
    iupSetEnv(self, "DATA", reinterpret_cast<const char*>(bar));
    return self;
}

void Destroy(Ihandle* self)
{
    ZRProgressbar* bar = BarOf(self);
    // Cleared before the widget goes, so that BarOf gives null from here on and a late attribute
    // change falls to the default handler instead of a dead bar.
    iupSetEnv(self, "DATA", nullptr);
    if (bar)
        iupkrGameCtlDestroyWidget(self, bar);
    self->handle = nullptr;
}

int Map(Ihandle* self, Ihandle* parent)
{
    ZRProgressbar* bar = BarOf(self);
    if (!bar)
        return 0;
    iupkrGameCtlMap(self, parent, bar);
    // Read once at mapping, to carry an "ACTIVE" given earlier over to the widget.
    if (iupkrGetBoolAttribute(self, "ACTIVE") == 0)
        bar->SetDisabled(1);
    return 0;
}

char* GetAttr(Ihandle* self, const char* name)
{
    return self && name ? iupCpiDefaultGetAttr(self, name) : nullptr;
}

// A number attribute that marks the geometry only when it changes.
void SetChanged(ZRProgressbar* bar, float* field, const char* value)
{
    // Text without a leading number reads as 0. Setting the same value repeatedly costs no rebuild
    // of the geometry.
    const float v = float(std::atof(value));
    if (v != *field) {
        *field = v;
        bar->m_dirty = 1;
    }
}

void SetRange(ZRProgressbar* bar, float* field, const char* value)
{
    *field = float(std::atof(value));
    // The scale is derived from both ends and has to be renewed with either: a minimum of 50 and a
    // maximum of 250 give 1 / 200 = 0.005. Writing an end directly would leave the old scale in
    // use.
    bar->m_scale = 1.0f / (bar->m_maximum - bar->m_minimum);
    bar->m_dirty = 1;
}

bool SetFour(ZRProgressbar* bar, float* out, const char* value)
{
    // Parsed into a local array first, so that a text with fewer than four numbers, such as "0 0
    // 1", leaves the old values and the geometry untouched.
    float v[4];
    if (std::sscanf(value, "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]) != 4)
        return false;
    std::memcpy(out, v, sizeof v);
    bar->m_dirty = 1;
    return true;
}

void SetPartColor(ZRProgressbar* bar, int part, const char* value)
{
    // iupkrSetWindowBgColor has no argument for the part, so the choice is handed over in
    // m_selectedpart. It returns to -1 afterwards, or a later background colour would still be
    // aimed at this part.
    bar->m_selectedpart = part;
    iupkrSetWindowBgColor(bar, value);
    bar->m_selectedpart = -1;
}

void SetAttr(Ihandle* self, const char* name, const char* value)
{
    if (!self) {
        iupCpiDefaultSetAttr(self, name, value);
        return;
    }
    if (!name)
        return;
    ZRProgressbar* bar = BarOf(self);
    if (!bar) {
        iupCpiDefaultSetAttr(self, name, value);
        return;
    }
    // The order is the part number: a name's index goes straight to SetImage, and kColors below
    // follows the same order.
    static const char* const kTextures[] = {"UPPERTEXTURE", "LOWERTEXTURE", "MIDDLEABOVETEXTURE",
                                            "MIDDLEBELOWTEXTURE"};
    for (int p = 0; p < 4; ++p)
        if (std::strcmp(name, kTextures[p]) == 0) {
            // Textures are handled ahead of the null test below, so a null value is passed on to
            // SetImage.
            bar->SetImage(p, value);
            return;
        }
    if (std::strcmp(name, "MIDDLETEXTURE") == 0) {
        bar->SetImage(2, value);
        bar->SetImage(3, value);
        return;
    }
    // The parsing below needs a text. With a null value even "VALUE" or "TYPE" skips this block
    // and goes to the default handler.
    if (value) {
        static const char* const kColors[] = {"UPPERCOLOR", "LOWERCOLOR", "MIDDLEABOVECOLOR", "MIDDLEBELOWCOLOR"};
        for (int p = 0; p < 4; ++p)
            if (std::strcmp(name, kColors[p]) == 0) {
                SetPartColor(bar, p, value);
                return;
            }
        if (std::strcmp(name, "VALUE") == 0)
            return SetChanged(bar, &bar->m_value, value);
        if (std::strcmp(name, "ALTVALUE") == 0)
            return SetChanged(bar, &bar->m_altvalue, value);
        if (std::strcmp(name, "MINVALUE") == 0)
            return SetRange(bar, &bar->m_minimum, value);
        if (std::strcmp(name, "MAXVALUE") == 0)
            return SetRange(bar, &bar->m_maximum, value);
        if (std::strcmp(name, "UV") == 0) {
            SetFour(bar, bar->m_uv, value);
            return;
        }
        if (std::strcmp(name, "SEGMENTED") == 0) {
            // Four valid numbers both store the centre and switch segments on; no attribute here
            // switches them off again.
            if (SetFour(bar, bar->m_centeruv, value))
                bar->m_segmented = 1;
            return;
        }
        if (std::strcmp(name, "TYPE") == 0) {
            // The whole word is checked first, which makes its first letter enough to tell the two
            // apart. Any other text, "vertical" in small letters included, keeps the present
            // direction and is dropped.
            if (std::strcmp(value, "HORIZONTAL") == 0 || std::strcmp(value, "VERTICAL") == 0) {
                bar->m_vertical = value[0] == 'V';
                bar->m_dirty = 1;
            }
            return;
        }
        if (std::strcmp(name, "MODE") == 0) {
            // Works like "TYPE": an unknown word leaves the mode as it was.
            if (std::strcmp(value, "BINARY") == 0 || std::strcmp(value, "TRINARY") == 0) {
                bar->m_trinary = value[0] == 'T';
                bar->m_dirty = 1;
            }
            return;
        }
    }
    iupCpiDefaultSetAttr(self, name, value);
}

}  // namespace

void IupProgressbarOpen()
{
    iupkrGameCtlClass("progressbar",
                      {SetNaturalSize, iupkrGameCtlCurrentSize, iupkrGameCtlPosition, Create, Destroy, GetAttr, SetAttr, Map});
}

Ihandle* IupProgressbar() { return IupCreate("progressbar"); }
