#include "fuzz/texturefuzz.h"
#include "zr/zrgl/texcore/texcore.h"

namespace {

void Put32(uint8_t* p, uint32_t v)
{
    memcpy(p, &v, 4);
}

// The pictures recipes may name: a.gtx (4 x 4, 32-bit), b.gtx (2 x 2 luminance), c.gtx
// (1 x 1, 16-bit), d.dds (4 x 4 DXT1, 3 levels), e.gtx (2 x 2 luminance-alpha recipe).
void InsertPictures()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    auto kr4d = [](const char* name, uint32_t w, uint32_t h, uint32_t type, uint32_t bytes) {
        uint8_t f[24 + 64];
        memcpy(f, "Kr4d", 4);
        Put32(f + 4, 1);
        Put32(f + 8, w);
        Put32(f + 12, h);
        Put32(f + 16, type);
        Put32(f + 20, 0);
        for (uint32_t i = 0; i < w * h * bytes; i++)
            f[24 + i] = uint8_t(i * 37 + 5);
        InsertMediaFile(name, f, 24 + w * h * bytes);
    };
    kr4d("a.gtx", 4, 4, 5, 4);
    kr4d("b.gtx", 2, 2, 8, 1);
    kr4d("c.gtx", 1, 1, 1, 2);
    uint8_t dds[128 + 24] = {};
    memcpy(dds, "DDS ", 4);
    dds[12] = 4;
    dds[16] = 4;
    dds[28] = 3;
    memcpy(dds + 84, "DXT1", 4);
    for (int i = 128; i < 152; i++)
        dds[i] = uint8_t(i * 13);
    InsertMediaFile("d.dds", dds, sizeof dds);
    const char recipe[] = "GTX!\nGIMAGE_L8A8\nb.gtx\nb.gtx\n";
    InsertMediaFile("e.gtx", recipe, sizeof recipe - 1);
}

}  // namespace

// The GTX reader on fuzz bytes: Kr4d images and recipes over the pictures above (and any
// recipe the input names, itself included, as f.gtx).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QuietStdout();
    InsertPictures();
    InsertMediaFile("f.gtx", data, size);
    MediaFile* file = OpenBytes(data, size);
    GImage image;
    if (image.loadgtx(file) == 0)
        TouchImage(image);
    MediaClose(file);
    return 0;
}
