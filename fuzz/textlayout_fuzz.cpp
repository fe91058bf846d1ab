// The input is a font file, a zero byte, then a text. The font is loaded from in-memory
// media entries (every page it can name exists), and the text is laid out, measured and located at
// every byte and at a grid of points, with and without word wrap and hanging indent.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zr/archive/media.h"
#include "zr/kernel/zrlog.h"
#include "zr/supervisor/core/driverinfo.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/tests/plugins/recordingrenderer.h"
#include "zr/zriface/afont.h"
#include "zr/zriface/textdraw.h"

namespace {

class QuietLog : public GameLog {
public:
    void Write(const char*) override {}
};

// A renderer that makes a texture handle for every image.
class PageRenderer : public RecordingRenderer {
public:
    PageRenderer() : RecordingRenderer(nullptr, nullptr, "Fuzz ZRGL driver")
    {
        m_width = 640;
        m_height = 480;
    }
    ZRGLTexture* NewTexture(GImage*, int) override { return reinterpret_cast<ZRGLTexture*>(uintptr_t(++m_n) * 16); }
    int m_n = 0;
};

void* Instantiate(void*) { return static_cast<ZRGL*>(new PageRenderer); }
void Destroy(void* d) { delete static_cast<ZRGL*>(d); }
DriverInfo s_info = {"Fuzz ZRGL driver", ZRExpectedDriverVersion(ZRDRIVER_RENDERER), 0, ZRDRIVER_RENDERER, 1,
                     &Instantiate, &Destroy, nullptr};
DriverInfo* s_list[2] = {&s_info, nullptr};

// A 16 x 16 white page.
const unsigned char kPage[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x10, 0x00, 0x00, 0x00, 0x10, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0xf3, 0xff, 0x61, 0x00, 0x00, 0x00,
    0x1e, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0xfc, 0xff, 0xff, 0xff, 0x7f, 0x06, 0x0a, 0x00, 0x13, 0x03,
    0x85, 0x60, 0xd4, 0x80, 0x51, 0x03, 0x46, 0x0d, 0x18, 0x2c, 0x06, 0x00, 0x00, 0x6b, 0xca, 0x04, 0x1c, 0x06,
    0xd6, 0x39, 0xaf, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

void SetUpOnce()
{
    static QuietLog log;
    SetGameLog(&log);
    for (int p = 0; p < 128; p++) {
        char path[64];
        snprintf(path, sizeof path, "fonts/fz_%d.png", p);
        InsertMediaFile(path, kPage, sizeof kPage);
    }
    // The default font (for the drawer's fallback) is the same kind of file.
    std::string font = "0 0 16\n";
    for (int i = 0; i < 96; i++)
        font += "0 0 0 8 0 8\n";
    InsertMediaFile("fonts/default.txt", font.data(), font.size());
    InsertMediaFile("fonts/default_0.png", kPage, sizeof kPage);
    auto* sup = new ZRSupervisor(nullptr, nullptr);
    sup->RegisterDrivers(s_list, nullptr);
    sup->SetVideoDriver(&s_info);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetUpOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t* split = static_cast<const uint8_t*>(memchr(data, 0, size));
    const size_t fontlen = split ? size_t(split - data) : size;
    std::string text = split ? std::string(reinterpret_cast<const char*>(split + 1), size - fontlen - 1) : "";
    text = text.substr(0, strnlen(text.c_str(), text.size()));
    if (text.size() > 600)
        text.resize(600);

    InsertMediaFile("fonts/fz.txt", data, fontlen);
    AFont font;
    if (!font.LoadFont("fz"))
        return 0;

    static const float kSizes[] = {16, 7.5f, 31};
    for (int variant = 0; variant < 3; variant++) {
        CTextDraw draw(text.c_str(), nullptr, nullptr, 5, 6, kSizes[variant]);
        draw.m_font = &font;
        draw.SetSize(variant == 2 ? 0 : 90, 40);
        draw.SetWordWrap(variant != 0);
        draw.SetHangingIndent(variant == 2);
        draw.SetAlignment(variant);
        draw.SetHighlightIndex(int(text.size() / 2));
        (void)draw.GetTextWidth();
        (void)draw.MeasureText();
        (void)draw.MeasureText(int(text.size() / 3));
        (void)draw.GetTextHeight();
        for (int i = -1; i <= int(text.size()); i++) {
            float x, y;
            draw.GetCharPos(i, &x, &y);
        }
        for (float y = -10; y < 200; y += 23)
            for (float x = -10; x < 200; x += 17) {
                const int index = draw.CharIndexAt(x, y);
                if (index < 0 || size_t(index) > text.size() + 7)
                    abort();
            }
    }
    return 0;
}
