// The DDS header fields the driver reads and the walk over a file's levels.
#pragma once

#include <cstddef>
#include <cstdint>

enum : int { kDDSS3TC = 1, kDDSRGTC = 2, kDDSBC6 = 3, kDDSBC7 = 4 };

struct DDSHeader {
    int width = 0, height = 0, mipCount = 0;
    unsigned format = 0;  // the GL compressed format
    int kind = 0;         // kDDS*
    int blockBytes = 0;   // 8 or 16 bytes a 4x4 block
    size_t dataOffset = 0;  // 128, or 148 after a "DX10" header
};

struct DDSLevel {
    size_t offset, size;
    int width, height;
};

// 1 with the header read; 0 for a file too short, without the FourCC flag, or of a FourCC or
// DXGI format the driver does not know.
int ReadDDSHeader(const uint8_t* file, size_t bytes, DDSHeader& out);
// The levels (at most wanted, at least 1 asked; never more than log2 of the larger side + 1
// or max) whose blocks lie inside the file's bytes; answers how many.
int WalkDDSLevels(const DDSHeader& h, size_t fileBytes, int wanted, DDSLevel* out, int max);
