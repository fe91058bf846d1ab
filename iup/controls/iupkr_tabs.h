// The record of a "tabs" element ("TABS_DATA"), shared by the class and its widget.
#pragma once

#include <vector>

#include "iup/core/iup.h"

class ZRiupTabs;

struct IupkrTabsData {
    Ihandle* self = nullptr;
    Ihandle* pages = nullptr;  // the zbox of the pages
    std::vector<Ihandle*> pageList;
    int current = 0;
    int offsetx = 0, offsety = 0;
    int contentw = 0, contenth = 0;
    int width = 0, height = 0;
    int thickness = 32;
    int position = 1;  // 1 TOP, 2 LEFT, 3 BOTTOM, 4 RIGHT
    ZRiupTabs* widget = nullptr;
};

// The user picked tab index: the page switches and TABCHANGE_CB hears (tabs, new, old).
void iupkrTabsPicked(IupkrTabsData* data, int index);
