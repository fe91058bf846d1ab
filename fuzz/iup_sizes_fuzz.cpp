// Fuzzes the size, EXPAND and colour readers and a layout pass over them. The input is split
// at zero bytes into up to six texts: a leaf's SIZE, its EXPAND, the box's GAP and MARGIN,
// the dialog's SIZE and a colour text; the first byte picks the box kind.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "iup_core_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    OpenIupCoreOnce();
    if (size < 1)
        return 0;
    const uint8_t kind = data[0];
    std::vector<std::string> parts(1);
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0) {
            if (parts.size() == 6)
                break;
            parts.emplace_back();
        } else {
            parts.back().push_back(char(data[i]));
        }
    }
    parts.resize(6);

    int w = 0, h = 0;
    Ihandle* leaf = (kind & 1) ? IupFill() : IupButton(nullptr, nullptr);
    IupStoreAttribute(leaf, "SIZE", parts[0].c_str());
    const int given = iupGetUserSize(leaf, &w, &h);
    if (given & ~3)
        abort();
    if (!(given & 1) && w != 0)
        abort();
    IupStoreAttribute(leaf, "EXPAND", parts[1].c_str());
    const unsigned mask = iupGetExpandMask(parts[1].c_str());
    if (mask != 0 && mask != 0xF0 && mask != 0xC0 && mask != 0x30)
        abort();
    Ihandle* other = IupLabel("x");
    Ihandle* box = (kind & 2) ? IupHbox(leaf, other, nullptr) : (kind & 4) ? IupVbox(leaf, other, nullptr)
                                                                           : IupZbox(leaf, other, nullptr);
    IupStoreAttribute(box, "GAP", parts[2].c_str());
    IupStoreAttribute(box, "MARGIN", parts[3].c_str());
    Ihandle* dlg = IupDialog(box);
    IupStoreAttribute(dlg, "SIZE", parts[4].c_str());
    if (kind & 8)
        IupSetAttribute(dlg, "SHRINK", "YES");
    iupLayoutCompute(dlg);
    iupGetUserSizeFill(leaf, &w, &h);

    unsigned r = 0, g = 0, b = 0;
    IupStoreAttribute(leaf, "BGCOLOR", parts[5].c_str());
    iupGetColorAttribute(leaf, "BGCOLOR", &r, &g, &b);
    IupGetRGB(parts[5].c_str(), &r, &g, &b);
    iupCheck(leaf, "BGCOLOR");
    IupGetInt(leaf, "BGCOLOR");
    IupGetFloat(leaf, "BGCOLOR");
    IupGetIntInt(leaf, "SIZE");
    IupDestroy(dlg);
    return 0;
}
