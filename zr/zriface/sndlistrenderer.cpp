// The sound overlay.
#include "zr/zriface/sndlistrenderer.h"

#include "zr/supervisor/sound/soundmixer.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/zriface/textdraw.h"

namespace {

constexpr int kMaxLines = 64;
constexpr float kLineSpacing = 15.0f;

ZRObject* CreateOverlay() { return new ZRSndListRenderer; }
void DestroyOverlay(ZRObject* overlay) { delete overlay; }

}  // namespace

ZRSndListRenderer::ZRSndListRenderer() : ZRWnd(nullptr, nullptr)
{
    m_text = new CTextDraw("", nullptr, this, 0, 0, 12);
}

ZRSndListRenderer::~ZRSndListRenderer()
{
    // Unlinked first, so the child list never holds a pointer to the deleted text drawer when the
    // base destructor runs.
    RemoveChild(m_text);
    delete m_text;
}

void ZRSndListRenderer::Draw(ZRGL* gl)
{
    if (!gl || !IsShown())
        return;
    // The overlay spans the window: its text is clipped to it.
    if (m_width != float(gl->m_width) || m_height != float(gl->m_height))
        SetSize(float(gl->m_width), float(gl->m_height));
    // Static keeps these 64 x 320 = 20480 bytes off the stack; every Draw reuses the same buffer.
    static char lines[kMaxLines][320];
    const int n = GetSoundListLines(lines, kMaxLines);
    for (int i = 0; i < n; ++i) {
        m_text->SetText(lines[i]);
        // The single drawer is moved before each draw, so index 2 lands at m_y + 30.
        m_text->SetPos(m_x, m_y + kLineSpacing * float(i));
        m_text->Draw(gl);
    }
}

// Only registers the two functions; no overlay is created here.
void InstallSoundListOverlay() { SetSoundListOverlay(CreateOverlay, DestroyOverlay); }
