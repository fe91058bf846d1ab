// The compressed texture containers this renderer uploads (DDS, legacy PVR, KTX 1.1): their
// headers and the walk over their levels, as plain functions of the file's bytes. Every walk
// stops at the first level whose data does not lie wholly inside the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct TexLevelSpan {
    size_t offset;  // of the level's (face's) data in the file
    size_t size;
    int width, height;
    int level;  // index in the file
    int face;
};

struct DDSHeader {
    bool valid = false;
    int width = 0, height = 0, mipcount = 0;
    bool hasfourcc = false;
    uint32_t fourcc = 0;
    uint32_t dxgi = 0;  // with the FourCC "DX10"
    size_t data = 128;
};
DDSHeader ReadDDSHeader(const uint8_t* file, size_t size);

// Levels of blocks: ceil(w / 4) x ceil(h / 4) blocks of blockBytes each, sides halved.
std::vector<TexLevelSpan> WalkBlockLevels(size_t fileSize, size_t data, int width, int height, int levels,
                                          int blockBytes);

// How a DDS file is made into a texture on a device with these compression flags (1 S3TC,
// 2 ATC, 0x40 BPTC).
struct DDSChoice {
    enum Path { kNone, kUpload, kUploadATC, kDecode } path = kNone;
    unsigned format = 0;  // GL compressed format of kUpload, kUploadATC
    int blockbytes = 0;
};
DDSChoice ChooseDDSFormat(const DDSHeader& h, unsigned compressionFlags);

// The colour part of one 8-byte DXT block rewritten for the ATC layout.
void convertblock(uint8_t* block);

struct PVRHeader {
    bool valid = false;
    uint32_t headersize = 0;
    int width = 0, height = 0, mipcount = 0;
    unsigned format = 0;  // GL PVRTC format, 0 for other pixel types
    bool twobits = false;
};
PVRHeader ReadPVRHeader(const uint8_t* file, size_t size);
// mip count + 1 levels from the header's size on.
std::vector<TexLevelSpan> WalkPVRLevels(const PVRHeader& h, size_t fileSize);

struct KTXHeader {
    bool valid = false;
    bool swap = false;
    uint32_t gltype = 0, glformat = 0, internalformat = 0;
    int width = 0, height = 0;
    uint32_t arrays = 0, faces = 0, levels = 0, kvbytes = 0;
};
KTXHeader ReadKTXHeader(const uint8_t* file, size_t size);
// Each level: a size word, then that many bytes per face, each face padded to 4 bytes.
std::vector<TexLevelSpan> WalkKTXLevels(const KTXHeader& h, const uint8_t* file, size_t fileSize);
