// The input is a list of two-byte steps (operation, argument) applied in turn to a one-line
// and a multi-line edit field with the focus. After every step the text buffer must be
// NUL-terminated at the length, the length within the capacity and the caret and the first
// visible character within the text.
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
#include "zr/zriface/zredit.h"

namespace {

class QuietLog : public GameLog {
public:
    void Write(const char*) override {}
};

// Textures for every image and a clipboard.
class ClipRenderer : public RecordingRenderer {
public:
    ClipRenderer() : RecordingRenderer(nullptr, nullptr, "Fuzz ZRGL driver")
    {
        m_width = 640;
        m_height = 480;
    }
    // Each call returns a new non-null multiple of 16 (16, 32, 48) that points at no texture, so
    // the handle may be compared or stored but never dereferenced.
    ZRGLTexture* NewTexture(GImage*, int) override { return reinterpret_cast<ZRGLTexture*>(uintptr_t(++m_n) * 16); }
    // An empty clipboard gives null, not an empty string. Otherwise the caller owns a strdup copy,
    // which FreeClipboardText releases with the matching free.
    char* GetClipboardText() override { return m_clip.empty() ? nullptr : strdup(m_clip.c_str()); }
    void FreeClipboardText(char* t) override { free(t); }
    // Copying stops at n characters or at the first NUL, so the text needs no terminator.
    void SetClipboardText(const char* t, unsigned n) override { m_clip.assign(t, strnlen(t, n)); }
    int CaptureChar(int on) override { return on; }
    int m_n = 0;
    std::string m_clip;
};

ClipRenderer* s_gl = nullptr;
// The cast to ZRGL* comes before the conversion to void*, because Destroy casts the void* straight
// back to ZRGL*. s_gl keeps the derived type so that the steps can fill m_clip.
void* Instantiate(void*) { return static_cast<ZRGL*>(s_gl = new ClipRenderer); }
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

const int kKeys[] = {8, 9, 27, 13, 3841, 3844, 3846, 3851, 3852, 3868, 3869, 3870, 3871, 7955, 7956, 3962, 'a', 'N'};

void SetUpOnce()
{
    static QuietLog log;
    SetGameLog(&log);
    std::string font = "0 0 16\n";
    // One row for each of 96 characters, with widths cycling from 4 to 12 so that positions in the
    // text are not evenly spaced. Row 10 is "0 0 0 5 0 5", as 4 + 10 % 9 is 5.
    for (int i = 0; i < 96; i++)
        font += "0 0 0 " + std::to_string(4 + i % 9) + " 0 " + std::to_string(4 + i % 9) + "\n";
    InsertMediaFile("fonts/default.txt", font.data(), font.size());
    InsertMediaFile("fonts/default_0.png", kPage, sizeof kPage);
    auto* sup = new ZRSupervisor(nullptr, nullptr);
    sup->RegisterDrivers(s_list, nullptr);
    // The paste step dereferences s_gl without a test, so the driver has to be instantiated before
    // the first input runs.
    sup->SetVideoDriver(&s_info);
}

// A NUL stored inside the text fails here too: "ab", NUL, "c" with a length of 4 gives a strlen of
// 2. The caret may equal the length, which puts it after the last character.
void Check(const ZREdit& e)
{
    const size_t n = strlen(e.GetBuffer());
    if (int64_t(n) != e.GetLength() || e.GetLength() > e.m_capacity || e.m_caret < 0 || e.m_caret > e.GetLength() ||
        e.m_firstvisible < 0 || e.m_firstvisible > e.GetLength())
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // libFuzzer calls this once before the first input, so the font, supervisor and renderer are
    // shared by all inputs, and clipboard text carries over from one to the next.
    SetUpOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    ZRWnd root(nullptr, nullptr);
    root.SetSize(640, 480);
    for (int multi = 0; multi < 2; multi++) {
        ZREdit e(multi ? nullptr : "Name", nullptr, &root);
        e.SetPos(20, 20);
        e.SetSize(multi ? 200 : 150, multi ? 60 : 24);
        e.SetMultiLine(multi != 0, false);
        e.SetFocus();
        // A last byte without a partner is ignored, so 4096 bytes make at most 2048 steps for each
        // field.
        for (size_t i = 0; i + 1 < size; i += 2) {
            const uint8_t op = data[i], arg = data[i + 1];
            ZRAttrValue v{};
            switch (op % 10) {
            case 0: case 1: case 2: case 3:
                e.OnChar(arg, 0);
                break;
            case 4:
                // The whole argument picks the key, while its top bit also sets the flag. With arg
                // 128, 128 % 18 is 2, which sends 27 with 0x40000000.
                e.OnKey(kKeys[arg % (sizeof kKeys / sizeof kKeys[0])], 1, (arg & 0x80) ? 0x40000000u : 0);
                break;
            case 5:
                // An arg of 3 gives "ddd" plus a line break, while 0 leaves the clipboard empty
                // and so tests the null answer. Character 22 is Ctrl+V.
                s_gl->m_clip.assign(size_t(arg % 64), char('a' + arg % 26));
                if (arg & 1)
                    s_gl->m_clip += "\r\n";
                e.OnChar(22, 0);
                break;
            case 6:
                v.i = arg % 40;
                e.SetAttr(68, &v);
                break;
            case 7:
                // x reaches 275 and y 69, so the offsets go beyond the width of both fields and
                // beyond the height of the one-line field.
                e.OnMouseButton((arg & 1) ? 9 : 8, 0, 20 + float(arg), 20 + float(arg % 50));
                break;
            case 8:
                v.i = arg & 1;
                // Bit 4 of op is independent of op % 10: op 8 sets attribute 30 and op 18 sets 31.
                e.SetAttr(op & 16 ? 31 : 30, &v);
                break;
            case 9:
                // The range is -128 to 127, so negative positions and positions past the end are
                // requested as well.
                e.SetCaretPos(int(arg) - 128);
                break;
            }
            Check(e);
        }
        e.KillFocus();
    }
    return 0;
}
