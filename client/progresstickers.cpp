// The loading screens' progress tickers.
#include "client/progresstickers.h"

#include <unistd.h>

#include <cstring>

#include "client/gameloop.h"
#include "client/hmd.h"
#include "zr/fx/fxinfo.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/zriface/zricon.h"

namespace {

void UsleepMs(unsigned ms)
{
    usleep(ms * 1000u);
}

// One pointer serves all tickers, so a replacement set through SetSleepFunction changes the
// waiting of every ticker; passing null restores UsleepMs.
void (*s_sleep)(unsigned) = &UsleepMs;

const char* const kSplashImages[3] = {
    "images/snapdragon_splash_720.png",
    "images/snapdragon_splash_1080.png",
    "images/snapdragon_splash_4k.png",
};

}  // namespace

const char* const IntroProgressTicker::kCardImages[4] = {
    "images/tarnviklogo.startup.png",
    "images/powered.by.orix.dds",
    "images/presents.png",
    "images/krlogo.startup.dds",
};

// Cards count from 1. Row k of the list overrides the built-in name of card k, so row 0 is not
// used and a list of three rows overrides cards 1 and 2 only. A missing list, row or string falls
// back to the array, where card k sits at k - 1.
const char* IntroProgressTicker::CardImage(int k)
{
    if (k < 1 || k > 4)
        return nullptr;
    if (g_fxInfoDatabase) {
        // (A row past the end must not be asked for: the list would grow one.)
        FXInfoList* list = g_fxInfoDatabase->FindList("IntroLoaderTextures");
        if (list && k < list->GetRowCount())
            if (const char* name = list->GetRow(k)->GetString(0))
                return name;
    }
    return kCardImages[k - 1];
}

void IntroProgressTicker::SetSleepFunction(void (*sleepms)(unsigned))
{
    s_sleep = sleepms ? sleepms : &UsleepMs;
}

void IntroProgressTicker::Sleep(unsigned ms)
{
    s_sleep(ms);
}

ZRGL* IntroProgressTicker::Driver()
{
    return g_supervisor ? g_supervisor->GetVideoDriver() : nullptr;
}

// Advances the clock before reading it; the waits in BaseTick are differences between such
// readings.
int IntroProgressTicker::Now()
{
    m_clock.Update();
    return m_clock.GetTime();
}

IntroProgressTicker::IntroProgressTicker(int expected) : m_clock(0), m_expected(expected), m_barmax(expected)
{
    // The card shows card 1 (placed at (0, 44), 1024 × 512); the bar is hidden.
    m_card = 1;
    m_cardicon = new ZRIcon(nullptr, nullptr, nullptr);
    m_cardicon->SetImage(CardImage(1), int(0xe8000010u));
    m_cardicon->SetPos(m_cardrect[0], m_cardrect[1]);
    m_cardicon->SetSize(m_cardrect[2], m_cardrect[3]);
    ZRAttrValue flags{};
    flags.i = 33;
    m_cardicon->SetAttr(71, &flags);
    m_statestart = m_current = m_lastdrawn = m_clock.GetTime();
    ZRGL* gl = Driver();
    if (gl) {
        const char* renderer = gl->QueryInfo("GL_RENDERER");
        // Only an Adreno renderer outside VR gets a splash, chosen by height: 720 takes the first
        // image, 1080 the second and 1440 the third. Derived constructors set their own start
        // state afterwards, but the chosen splash remains.
        if (renderer && strstr(renderer, "Adreno") && !g_vrMode) {
            const int h = GetHMDYSize();
            m_splash = kSplashImages[h <= 720 ? 0 : h <= 1080 ? 1 : 2];
            m_state = 0;
        }
        gl->SetClearColor(0, 0, 0, 1);
        // Input is ignored while the ticker lives; the supervisor gives it back at the end.
        gl->CharCallback(nullptr, nullptr);
        gl->KeyCallback(nullptr, nullptr);
        gl->MouseMoveCallback(nullptr, nullptr);
        gl->MouseButtonCallback(nullptr, nullptr);
    }
}

// Plays the rest of the show before freeing anything, until state 7 or until a tick answers 0. The
// Tick called here is this class's own even for a derived ticker, since the derived part is
// already destroyed.
IntroProgressTicker::~IntroProgressTicker()
{
    if (m_state != 7) {
        int result = 1;
        // BaseTick does not leave state 5 by itself; this loop moves it to 6. In state 10 the
        // loop's own ticks raise m_barvalue to m_barmax, so the show can end even if loading
        // ticked less often than expected.
        for (;;) {
            result = Tick(__FILE__, __LINE__);
            if (result == 0 || m_state == 7)
                break;
            if (g_fixedtimestep == 0)
                Sleep(30);
            m_clock.Update();
            // The bar stays until 3 s after the game logo appeared.
            if (m_state == 5)
                m_state = 6;
        }
        if (result == 0)
            m_windowgone = true;
    }
    // When a tick answered 0, textures and driver state are left alone and only the icon is
    // deleted.
    if (!m_windowgone) {
        // The card gives its image up first: the release loop below frees the records.
        if (m_cardicon)
            m_cardicon->SetImage(nullptr, 0);
        // The show's textures leave the cache whoever still counts them.
        if (g_supervisor) {
            // Card 4 is not in this list, so the loop does not release its texture by name.
            const char* names[4] = {m_splash, CardImage(1), CardImage(2), CardImage(3)};
            for (const char* name : names) {
                if (!name)
                    continue;
                g_supervisor->UnloadTextureByName(name);
                while (g_supervisor->ReleaseTextureByName(name) > 0) {
                }
            }
        }
        m_card = 0;
        m_splash = nullptr;
        if (g_supervisor)
            g_supervisor->RestoreDriverState();
        if (ZRGL* gl = Driver())
            gl->SetClearColor(0, 0, 0, 1);
    }
    delete m_cardicon;
    m_cardicon = nullptr;
}

// Scales the card with the window height against 720 and centres it. A texture wider than 1024
// counts as 1024 × 512. In a 1280 × 720 window that gives (128, 104, 1024, 512); at 800 × 600 the
// scaled width of 853 exceeds the window, so it shrinks to 720 × 360 at (40, 120). Without a
// loaded texture the old rectangle stays.
void IntroProgressTicker::PlaceCardAsLogo()
{
    if (!m_cardicon)
        return;
    ZRTexture* t = m_cardicon->m_material.textures[0];
    if (!t)
        return;
    float W, H;
    ScreenSize(&W, &H);
    float w = float(t->m_width), h = float(t->m_height);
    if (w > 1024) {
        w = 1024;
        h = 512;
    }
    w *= H / 720.0f;
    h *= H / 720.0f;
    if (W <= 860 && w >= 1024) {
        w *= 0.8f;
        h *= 0.8f;
    }
    if (w >= W) {
        const float k = 0.9f * W / w;
        w *= k;
        h *= k;
    }
    m_cardrect[0] = (W - w) / 2;
    m_cardrect[1] = (H - h) / 2;
    m_cardrect[2] = w;
    m_cardrect[3] = h;
    m_cardicon->SetPos(m_cardrect[0], m_cardrect[1]);
    m_cardicon->SetSize(w, h);
}

void IntroProgressTicker::DrawCard(ZRGL* gl)
{
    if (m_cardicon && m_card > 0)
        m_cardicon->Draw(gl);
}

// The total is both the count that state 10 waits for and the base of the redraw spacing in state
// 5.
void IntroProgressTicker::SetTotal(int n)
{
    m_barmax = n;
    m_expected = n;
}

void IntroProgressTicker::ScreenSize(float* w, float* h) const
{
    // The window's size (the UI size of the head-mounted layer is the window's here).
    *w = float(GetHMDXSize());
    *h = float(GetHMDYSize());
}

// Reads m_cardrect, so the card must be placed first. With the card at (128, 104, 1024, 512) in a
// 1280 × 720 window, the bar is 780 × 38.4 at (250, 616). If it would not fit below the card, its
// top moves to 512/600 of the window height.
void IntroProgressTicker::LayoutProgressBar()
{
    float W, H;
    ScreenSize(&W, &H);
    float top = m_cardrect[1] + m_cardrect[3];
    const float basew = W > 1024 ? 780.0f : 624.0f * W / 1024.0f;
    const float baseh = W > 1024 ? 38.4f : 32.0f * H / 600.0f;
    if (top + baseh >= H)
        top = 512.0f * H / 600.0f;
    const float k = H / 720.0f;
    m_barrect[2] = k * basew;
    m_barrect[3] = k * baseh;
    m_barrect[0] = (W - m_barrect[2]) / 2;
    m_barrect[1] = top;
}

void IntroProgressTicker::DrawLoadingFrame()
{
    ZRGL* gl = Driver();
    if (!gl)
        return;
    GameMsgPump(0);
    if (g_vrMode) {
        PollHMD();
        SetHMDFrameTime(0);
    }
    const int began = gl->BeginScene();
    if (began) {
        if (g_vrMode) {
            float C[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, H[9];
            ComputeHMDHeadView(gl, C, H);
            for (int eye = 0; eye < 2; eye++) {
                BeginHMDEye(gl, C, gvector(0, 0, 0), eye);
                PrepareHMDEyeTarget(gl);
                DrawCard(gl);
                EndHMDEye(gl, eye);
            }
            EndHMDFrame(gl);
        } else {
            gl->CLS(3);  // colour and depth
            DrawCard(gl);
        }
        gl->EndScene();
    }
    // The flip runs even when the scene could not begin; began tells it which case it is.
    FlipFrame(gl, began, 1);
    m_framesdrawn++;
}

// Blocks until the fade is over. Progress counts steps, not clock time: 500 ms in steps of 33
// makes 17 frames, at t = 0 to 528, and the last is clamped to f = 1 so the level ends exactly at
// its target. A duration of 0 or less makes one frame at the target. If the message pump answers
// 0, the fade stops early without telling its caller.
void IntroProgressTicker::FadeSplash(int ms, float from, float to)
{
    ZRGL* gl = Driver();
    const unsigned step = g_vrMode ? 13 : 33;
    for (int t = 0;; t += int(step)) {
        const float f = ms <= 0 ? 1.0f : (t >= ms ? 1.0f : float(t) / float(ms));
        if (!GameMsgPump(0))
            return;
        if (g_vrMode) {
            PollHMD();
            SetHMDFrameTime(0);
        }
        const int began = gl ? gl->BeginScene() : 0;
        if (began) {
            m_cardlevel = from + (to - from) * f;
            if (m_cardicon)
                m_cardicon->m_material.diffuse = gcolor(m_cardlevel, m_cardlevel, m_cardlevel, 1.0f);
            if (!g_vrMode) {
                gl->CLS(3);
                DrawCard(gl);
            }
            gl->EndScene();
        }
        if (gl) {
            FlipFrame(gl, began, 1);
            m_framesdrawn++;
        }
        Sleep(step);
        if (f >= 1.0f)
            break;
    }
}

// Swaps the image, then fades it in. The placement must follow SetImage because it reads the new
// texture's size.
void IntroProgressTicker::ShowCard(int k)
{
    m_busy = 1;
    m_card = k;
    if (m_cardicon) {
        if (g_supervisor && m_cardicon->m_material.textures[0])
            g_supervisor->UnloadTexture(m_cardicon->m_material.textures[0]);
        m_cardicon->SetImage(CardImage(k), int(0xe8000010u));
        PlaceCardAsLogo();
    }
    FadeSplash(500, 0, 1);
    // The state's time starts after the fade, so the following wait does not include the fade's
    // half second.
    m_statestart = m_lastdrawn = Now();
}

void IntroProgressTicker::ShowSplash()
{
    m_busy = 1;
    m_card = 0;
    FadeSplash(500, 0, 1);
    m_statestart = m_lastdrawn = Now();
}

// Advances the show by at most a few states and answers 0 only when the message pump does. The
// full path is 0 to 7 in order; part 1 runs 8, 9, 10 and then 7, while part 2 enters at 11 and
// joins the full path at 3.
int IntroProgressTicker::BaseTick()
{
    // Fades and frames pump messages, so a tick could arrive from inside another. It answers at
    // once, without counting or changing the state.
    if (m_busy)
        return 1;
    m_ticks++;
    if (m_barvalue != m_ticks)
        m_barvalue = m_ticks;
    m_current = Now();
    if (!GameMsgPump(0))
        return 0;

    // A state that sets again lets its successor run in the same tick. Without a splash, state 0
    // thus leads straight to card 1, and entering state 5 draws its first frame at once.
    bool redraw = false;
    auto waited = [&](int ms) { return m_current - m_statestart >= ms; };
    bool again = true;
    while (again) {
        again = false;
        switch (m_state) {
        case 0:
        case 8:
            if (m_splash) {
                ShowSplash();
                m_state = m_state == 0 ? 1 : 9;
            } else {
                m_state = m_state == 0 ? 1 : 9;
                again = true;
            }
            break;
        case 1:
        case 9:
            if (m_splash) {
                if (!waited(2000))
                    break;
                FadeSplash(500, 1, 0);
            }
            ShowCard(1);
            m_state = m_state == 1 ? 2 : 10;
            break;
        case 2:
        case 3:
            if (!waited(2000))
                break;
            FadeSplash(500, 1, 0);
            ShowCard(m_state == 2 ? 2 : 3);
            m_state++;
            break;
        case 4:
            if (!waited(1000))
                break;
            FadeSplash(500, 1, 0);
            ShowCard(4);
            m_redrawcountdown = 0;
            m_state = 5;
            m_barvisible = true;
            LayoutProgressBar();
            again = true;
            break;
        case 5: {
            // With 400 expected ticks the counter reloads to 10, so every tenth tick redraws.
            // Below 80 it reloads to 1 or 0 and every tick redraws.
            const int was = m_redrawcountdown--;
            if (was <= 1) {
                m_redrawcountdown = m_expected / 40;
                redraw = true;
            }
            break;
        }
        case 6:
            // Counted from the start of state 5.
            if (!waited(3000))
                break;
            m_busy = 1;
            m_barvisible = false;
            FadeSplash(500, 1, 0);
            m_state = 7;
            break;
        case 7:
            break;
        case 10:
            // Both conditions must hold: two seconds since the card appeared and the expected
            // number of ticks.
            if (waited(2000) && m_barvalue >= m_barmax) {
                m_busy = 1;
                FadeSplash(500, 1, 0);
                m_state = 7;
            }
            if (!g_vrMode) {
                if (ZRGL* gl = Driver())
                    gl->Flush();
                // This early return skips the common end of the method, so the flag must be
                // cleared here too, or later ticks would do nothing.
                m_busy = 0;
                return 1;
            }
            Sleep(1);
            break;
        case 11:
            ShowCard(2);
            m_state = 3;
            break;
        default:
            break;
        }
    }

    // The drawing step.
    if (g_vrMode && m_current - m_lastdrawn >= 31) {
        // In VR, frames are paced by elapsed time rather than by the tick countdown, whatever the
        // state.
        m_lastdrawn = m_current;
        m_redrawcountdown = m_expected / 40;
        DrawLoadingFrame();
    } else if (redraw) {
        DrawLoadingFrame();
    } else if (ZRGL* gl = Driver()) {
        gl->Flush();
    }
    m_busy = 0;
    return 1;
}

int IntroProgressTicker::Tick(const char*, int)
{
    return BaseTick();
}

IntroPart1ProgressTickerRT::IntroPart1ProgressTickerRT(int expected) : IntroProgressTicker(expected)
{
    // Set after the base constructor, which may have chosen state 0 for a splash.
    m_state = 8;
}

int IntroPart1ProgressTickerRT::Tick(const char*, int)
{
    if (!BaseTick())
        return 0;
    if (Driver() && m_barvisible) {
        if (!GameMsgPump(0))
            return 0;
        float W, H;
        ScreenSize(&W, &H);
        // The layout supplies the bar's size; its top is then fixed at 512/600 of the window
        // height, 614.4 for 720, so it does not follow the card.
        LayoutProgressBar();
        m_barrect[0] = (W - m_barrect[2]) / 2;
        m_barrect[1] = 512.0f * H / 600.0f;
        DrawLoadingFrame();
    }
    return 1;
}

IntroPart2ProgressTickerGT::IntroPart2ProgressTickerGT(int expected) : IntroProgressTicker(expected)
{
    // The first tick that runs state 11 replaces card 1 with card 2 without waiting.
    m_state = 11;
}

// Starts directly in state 5 with card 4, without a fade. The card is placed before the bar, whose
// layout depends on it.
LoadingProgressTicker::LoadingProgressTicker(int expected) : IntroProgressTicker(expected)
{
    m_card = 4;
    if (m_cardicon) {
        m_cardicon->SetImage(CardImage(4), int(0xe8000010u));
        PlaceCardAsLogo();
    }
    m_barvisible = true;
    LayoutProgressBar();
    m_state = 5;
}

// This body runs before the base destructor, which sees state 7, skips its loop and goes on to the
// clean-up.
LoadingProgressTicker::~LoadingProgressTicker()
{
    // No closing show.
    m_state = 7;
}
