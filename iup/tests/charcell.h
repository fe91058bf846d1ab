// The driver's character cell, which IupOpen measures from the default font: a fixture that
// opens the toolkit (or measures in the cell) keeps the cell it found and puts it back, so that
// the cases after it measure in the same cell whichever ran before.
#pragma once

#include "iup/core/iupkr_screen.h"

struct CharCellKeeper {
    float width = g_iupkrCharWidth;
    float height = g_iupkrCharHeight;
    ~CharCellKeeper()
    {
        g_iupkrCharWidth = width;
        g_iupkrCharHeight = height;
    }
};
