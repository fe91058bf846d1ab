// The texture reload's loading screen.
#include "zr/supervisor/main/loadingscreen.h"

#include <cstdio>
#include <cstring>

#include "zr/supervisor/effects/effectinfo.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/scene/uispace.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrprimitive.h"

namespace {
// Draws progress while textures reload. The SimpleProgressTicker constructor fixes the screen size
// and image rectangle once and detaches the input callbacks, and the destructor undoes this and
// gives the texture back. In between, Tick counts calls, and on every tenth one it rebuilds the
// progress text, pumps messages and draws a frame through Draw and DrawImage. Text, per-eye
// drawing and presentation go through s_hooks, which all tickers share, so the hooks must be
// installed before a tick that should show text.
ZRLoadingScreenHooks s_hooks;
constexpr const char kDefaultStartupImage[] = "images/krlogo.startup.dds";
}  // namespace

void SetLoadingScreenHooks(const ZRLoadingScreenHooks& hooks) { s_hooks = hooks; }
const ZRLoadingScreenHooks& GetLoadingScreenHooks() { return s_hooks; }

const char* GetStartupImageName()
{
    ZREffectInfoLists* lists = GetEffectInfoLists();
    // A count of 0 passes this test, so the name itself is still checked for null and empty before
    // the built-in one is used.
    if (lists && lists->GetRowCount("IntroLoaderTextures") >= 0) {
        const char* name = lists->GetRowString("IntroLoaderTextures", 4, 0);
        if (name && *name)
            return name;
    }
    return kDefaultStartupImage;
}

SimpleProgressTicker::SimpleProgressTicker(const char* imageName, int total)
    : m_imagename(imageName ? imageName : ""), m_total(total)
{
    ZRGL* gl = g_supervisor ? g_supervisor->GetVideoDriver() : nullptr;
    if (gl) {
        ZRGLDispInfo* info = gl->GetDispInfo();
        if (info && info->name)
            m_renderer = info->name;
    }
    // Without a supervisor or a name m_image stays null: DrawImage then draws nothing, while the
    // text lines still appear.
    if (g_supervisor && !m_imagename.empty())
        m_image = g_supervisor->GetTexture(m_imagename.c_str(), 0xE8000110);
    if (g_vrMode) {
        m_screen[0] = float(GetHMDXSize());
        m_screen[1] = float(GetHMDYSize());
    } else {
        // The user-interface screen (a third of its width across three screens).
        const float w = GetUIXSize();
        // The division is done on integers, so a width of 5761 gives 1920 and the screen size
        // stays in whole pixels.
        m_screen[0] = g_supervisor && g_supervisor->IsTripleScreen() ? float(int(w) / 3) : w;
        m_screen[1] = GetUIYSize();
    }
    if (m_image) {
        float k = g_vrMode ? 0.5f : 1.0f;
        float w = float(m_image->m_width) * k, h = float(m_image->m_height) * k;
        // In VR the width tested here is already halved. Outside VR a 1024x512 image on an 860x600
        // screen shrinks to 819.2x409.6 and is centred at (20.4, 95.2).
        if (w >= 1024 && m_screen[0] < 861) {
            w *= 0.8f;
            h *= 0.8f;
        }
        m_imagerect[0] = (m_screen[0] - w) / 2;
        m_imagerect[1] = (m_screen[1] - h) / 2;
        m_imagerect[2] = w;
        m_imagerect[3] = h;
    }
    if (gl) {
        gl->SetClearColor(0, 0, 0, 0);
        const char* renderer = gl->QueryInfo("GL_RENDERER");
        if (renderer && strstr(renderer, "2001") && strstr(renderer, "DRI"))
            m_message = "Please update your DRI driver.";
    }
    // Tick pumps messages in the middle of a reload, so the callbacks stay detached until the
    // destructor attaches them again.
    if (g_supervisor)
        g_supervisor->DetachInputCallbacks();
}

SimpleProgressTicker::~SimpleProgressTicker()
{
    if (!g_supervisor)
        return;
    g_supervisor->ReattachInputCallbacks();
    if (ZRGL* gl = g_supervisor->GetVideoDriver())
        gl->SetClearColor(0, 0, 0, 1);
    if (m_image) {
        g_supervisor->UnloadTexture(m_image);
        g_supervisor->ReleaseTexture(m_image);
    }
}

// Returns 0 only when the message pump reports 0, which tells the caller to stop; a skipped redraw
// or a missing driver still returns 1.
int SimpleProgressTicker::Tick(const char*, int)
{
    m_done++;
    if (++m_ticks < 10)
        return 1;
    m_ticks = 0;
    char text[32];
    if (m_total < 0) {
        // A negative total means no percentage can be given, so one to four stars cycle with the
        // redraws: redraw 5 shows two.
        const int stars = m_redraws % 4 + 1;
        std::memset(text, '*', size_t(stars));
        text[stars] = 0;
    } else {
        // The 64-bit product keeps m_done * 100 from overflowing. 30 of 80 gives 37%, a total of 0
        // gives 100%, and a count past the total is held at 100%.
        long long percent = m_total > 0 ? (long long)m_done * 100 / m_total : 100;
        if (percent > 100)
            percent = 100;
        snprintf(text, sizeof text, "%d%%", int(percent));
    }
    m_progress = text;
    m_redraws++;
    ZRGL* gl = g_supervisor ? g_supervisor->GetVideoDriver() : nullptr;
    if (!gl)
        return 1;
    // Pumping comes before BeginScene, so a quit leaves no scene open.
    if (g_supervisor->GameMsgPump(0) == 0)
        return 0;
    const int began = gl->BeginScene();
    if (began) {
        if (g_vrMode && s_hooks.drawEachEye) {
            // A lambda without captures converts to the plain function pointer the hook takes; the
            // ticker travels as the user pointer.
            s_hooks.drawEachEye(
                gl, [](ZRGL* eyegl, void* self) { static_cast<SimpleProgressTicker*>(self)->Draw(eyegl); }, this);
        } else {
            if (!g_vrMode)
                gl->CLS(3);
            Draw(gl);
        }
        gl->EndScene();
    }
    // The frame is presented even when BeginScene returned 0; the hook is told so through began,
    // while EndScene runs only for a scene that began.
    if (s_hooks.presentFrame)
        s_hooks.presentFrame(gl, began);
    else
        gl->Flip();
    return 1;
}

void SimpleProgressTicker::Draw(ZRGL* gl)
{
    DrawImage(gl);
    if (!s_hooks.drawText)
        return;
    s_hooks.drawText(gl, m_loading.c_str(), 0, 16, 16);
    s_hooks.drawText(gl, m_message.c_str(), 0, 32, 16);
    s_hooks.drawText(gl, m_progress.c_str(), 0, m_screen[1] - 16, 16);
    s_hooks.drawText(gl, m_renderer.c_str(), 0, 0, 16);
}

void SimpleProgressTicker::DrawImage(ZRGL* gl)
{
    if (!m_image)
        return;
    const float x = m_imagerect[0], y = m_imagerect[1], w = m_imagerect[2], h = m_imagerect[3];
    // Top left, top right, bottom left, bottom right: clockwise on the screen, the facing
    // the renderers keep (as the interface's quads).
    float positions[12] = {x, y, 0, x + w, y, 0, x, y + h, 0, x + w, y + h, 0};
    float colors[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    float texcoords[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    ZRMaterial material;
    material.textures[0] = m_image;
    material.diffuse = gcolor(1, 1, 1, 1);
    // The quad, its material and its arrays live on the stack, so they are valid only until this
    // method returns.
    ZRPrimitive quad{};
    quad.material = &material;
    quad.type = ZRPRIM_TRISTRIP;
    quad.flags = ZRPRIM_SCREENPIXELS;
    quad.numitems = 4;
    quad.positions = positions;
    quad.colors = colors;
    quad.texcoords = texcoords;
    gl->SetMaterial(&material);
    gl->RenderPrimitive(&quad, 1);
}
