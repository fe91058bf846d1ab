// Display-mode records of the drivers' mode lists and their order.
#pragma once

// One mode as the desktop lists it (12 bytes).
struct ResDepth {
    int width;
    int height;
    int bpp;
};

// qsort comparator of mode records that start with (width, height, bits per pixel): by
// width, then height, then depth; 0 when all three are equal.
int mode_compare(const void* a, const void* b);
