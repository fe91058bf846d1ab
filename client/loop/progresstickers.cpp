// The loading screens' progress tickers.
#include "client/loop/progresstickers.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "client/loop/gameloop.h"
#include "client/view/hmd.h"
#include "zr/fx/fxinfo.h"
#include "iup/driver/iupkr_driver.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/zriface/zricon.h"
#include "zr/zriface/zrprogress.h"

namespace {

void UsleepMs(unsigned ms)
{
    usleep(ms * 1000u);
}

// Shared by all tickers and by PlayScreenTransition. It is never null, because SetSleepFunction
// puts UsleepMs back when given null, so Sleep calls it without a test.
void (*s_sleep)(unsigned) = &UsleepMs;

const char* const kBarImage = "images/station/progressbar.png";

// Chosen by screen height in the constructor: up to 720, up to 1080, and above.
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

// Cards count from 1. Row k of the database list overrides the built-in name, which sits at k - 1:
// card 1 reads row 1 and falls back to entry 0. A missing list, a short list or a null string all
// lead to the built-in name.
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

// The clock advances only when updated, so time spent in a fade or a load step is counted only
// after this call.
int IntroProgressTicker::Now()
{
    m_clock.Update();
    return m_clock.GetTime();
}

// Builds the card and the hidden bar, picks the splash image where there is one and cuts off the
// driver's input callbacks. The derived constructors run after this and overwrite m_state with the
// point where their own show begins.
IntroProgressTicker::IntroProgressTicker(int expected) : m_clock(0), m_expected(expected)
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
    // The bar: 0 to n, a light blue fill over a grey track, drawn from the bar skin, hidden.
    m_bar = new ZRProgressbar(nullptr, nullptr);
    m_bar->m_minimum = 0;
    m_bar->m_maximum = float(expected);
    // The factor that turns a tick count into a fraction of the bar: 200 expected ticks give 0.005
    // each. A total of 0 or less gives 1 and avoids the division by zero.
    m_bar->m_scale = expected > 0 ? 1.0f / float(expected) : 1.0f;
    m_bar->m_value = 0;
    m_bar->SetPos(m_barrect[0], m_barrect[1]);
    m_bar->SetSize(m_barrect[2], m_barrect[3]);
    // The part is selected before each colour call, so part 1 gets the fill colour and part 0 the
    // track's; -1 ends the selection.
    m_bar->m_selectedpart = 1;
    iupkrSetWindowBgColor(m_bar, "128 192 255 192 *");
    m_bar->m_selectedpart = 0;
    iupkrSetWindowBgColor(m_bar, "92 92 92 92 *");
    m_bar->m_selectedpart = -1;
    for (int part : {0, 2, 3, 1})
        m_bar->SetImage(part, kBarImage);
    for (float& f : m_bar->m_centeruv)
        f = 0.5f;
    m_bar->m_dirty = 1;
    m_bar->SetVisible(0);
    m_statestart = m_current = m_lastdrawn = m_clock.GetTime();
    ZRGL* gl = Driver();
    if (gl) {
        const char* renderer = gl->QueryInfo("GL_RENDERER");
        // The splash is used only on this renderer and outside VR mode. Elsewhere m_splash names
        // no image, and BaseTick passes over the splash states.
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

// Plays the rest of the show before it frees anything, so destroying a ticker can block for
// seconds. State 7 means the show is over and skips the loop. When the window has gone, the
// textures and the driver state are left alone and only the widgets are deleted.
IntroProgressTicker::~IntroProgressTicker()
{
    if (m_state != 7) {
        int result = 1;
        for (;;) {
            // Inside a destructor this calls the Tick of this class, even when the object was a
            // derived ticker. Each pass also counts as a tick, which lets a show in state 10 reach
            // the bar's maximum and end.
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
    if (!m_windowgone) {
        // The bar and the card give their images up first: the release loop below frees the
        // records.
        if (m_bar)
            for (int part : {0, 1, 2, 3})
                m_bar->SetImage(part, nullptr);
        if (m_cardicon)
            m_cardicon->SetImage(nullptr, 0);
        // The show's textures leave the cache whoever still counts them.
        if (g_supervisor) {
            // Card 4 is not in the list; LoadingProgressTicker shows that same image. The bar's
            // image is not in it either.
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
        // Set after RestoreDriverState, so that black is the colour that remains.
        if (ZRGL* gl = Driver())
            gl->SetClearColor(0, 0, 0, 1);
    }
    delete m_bar;
    m_bar = nullptr;
    delete m_cardicon;
    m_cardicon = nullptr;
}

bool IntroProgressTicker::IsBarVisible() const { return m_bar && m_bar->IsShown(); }

int IntroProgressTicker::GetBarValue() const { return m_bar ? int(m_bar->m_value) : 0; }

int IntroProgressTicker::GetBarMaximum() const { return m_bar ? int(m_bar->m_maximum) : 0; }

// The bar is placed below the card's present rectangle, so the card must be placed before the bar
// is shown.
void IntroProgressTicker::ShowBar(bool on)
{
    if (m_bar)
        m_bar->SetVisible(on ? 1 : 0);
    if (on)
        LayoutProgressBar();
}

namespace {

// The rectangle of a card placed as a logo, or at its own size, centred on W × H.
void SplashRect(float W, float H, float tw, float th, bool ownSize, float out[4])
{
    float w = tw, h = th;
    // A logo wider than 1024 is treated as 1024 × 512, then scaled by the screen height over 720.
    // A 2048 × 1024 image on 1920 × 1080 becomes 1536 × 768 at (192, 156).
    if (!ownSize) {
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
        // A logo that still fills the width is cut to nine tenths of it with its proportions kept:
        // on 640 × 960 a 1024 × 512 logo grows to 1365 × 683, shrinks to 1092 × 546 by the step
        // above and ends as 576 × 288.
        if (w >= W) {
            const float k = 0.9f * W / w;
            w *= k;
            h *= k;
        }
    }
    out[0] = (W - w) / 2;
    out[1] = (H - h) / 2;
    out[2] = w;
    out[3] = h;
}

}  // namespace

// Needs the image's texture for its size. Without one the card keeps its former rectangle, which
// LayoutProgressBar then uses as well.
void IntroProgressTicker::PlaceSplashImage(bool ownSize)
{
    if (!m_cardicon)
        return;
    ZRTexture* t = m_cardicon->m_material.textures[0];
    if (!t)
        return;
    float W, H;
    ScreenSize(&W, &H);
    SplashRect(W, H, float(t->m_width), float(t->m_height), ownSize, m_cardrect);
    m_cardicon->SetPos(m_cardrect[0], m_cardrect[1]);
    m_cardicon->SetSize(m_cardrect[2], m_cardrect[3]);
}

void IntroProgressTicker::DrawCard(ZRGL* gl)
{
    if (m_cardicon && (m_card > 0 || m_splash))
        m_cardicon->Draw(gl);
    if (m_bar && m_bar->IsShown())
        m_bar->Draw(gl);
}

// The total sets the bar's range and also the redraw interval in state 5, which is m_expected / 40
// ticks.
void IntroProgressTicker::SetTotal(int n)
{
    if (m_bar) {
        m_bar->m_maximum = float(n);
        m_bar->m_scale = n > 0 ? 1.0f / float(n) : 1.0f;
        m_bar->m_dirty = 1;
    }
    m_expected = n;
}

void IntroProgressTicker::ScreenSize(float* w, float* h)
{
    // The UI's size on the head-mounted panel, else the window's.
    if (g_vrMode) {
        *w = 800.0f;
        *h = 500.0f;
    } else {
        *w = float(GetHMDXSize());
        *h = float(GetHMDYSize());
    }
    float sx, sy;
    // The scale factors are read only when the call succeeds; otherwise the size stays unscaled.
    if (g_supervisor && g_supervisor->GetBackingScale(&sx, &sy)) {
        *w *= sx;
        *h *= sy;
    }
}

// Puts the bar directly under the card, centred. On 1280 × 720 with a 1024 × 512 card at (128,
// 104), the bar is 780 × 38.4 at (250, 616).
void IntroProgressTicker::LayoutProgressBar()
{
    float W, H;
    ScreenSize(&W, &H);
    float top = m_cardrect[1] + m_cardrect[3];
    const float basew = W > 1024 ? 780.0f : 624.0f * W / 1024.0f;
    const float baseh = W > 1024 ? 38.4f : 32.0f * H / 600.0f;
    // A card that reaches too far down leaves no room, so the bar goes to a fixed share of the
    // height instead: 614.4 on a height of 720.
    if (top + baseh >= H)
        top = 512.0f * H / 600.0f;
    const float k = H / 720.0f;
    m_barrect[2] = k * basew;
    m_barrect[3] = k * baseh;
    m_barrect[0] = (W - m_barrect[2]) / 2;
    m_barrect[1] = top;
    PlaceBar();
}

void IntroProgressTicker::PlaceBar()
{
    if (!m_bar)
        return;
    m_bar->SetPos(m_barrect[0], m_barrect[1]);
    m_bar->SetSize(m_barrect[2], m_barrect[3]);
}

namespace {

// The loading frame around the widgets given (null ones are skipped): pump, head-mounted
// poll, both eyes on the HUD panel in VR mode or a cleared screen, then the flip.
void DrawWidgetsFrame(ZRGL* gl, ZRWnd* first, ZRWnd* second)
{
    GameMsgPump(0);
    if (g_vrMode) {
        PollHMD();
        SetHMDFrameTime(0);
    }
    // The flip at the end takes place even when the scene did not begin; FlipFrame is told so
    // through the same value.
    const int began = gl->BeginScene();
    auto draw = [&] {
        if (first)
            first->Draw(gl);
        if (second)
            second->Draw(gl);
    };
    if (began) {
        if (g_vrMode) {
            const float I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            float C[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, H[9];
            // The head view is worked out once per frame, and both eyes use the same one.
            ComputeHMDHeadView(gl, C, H);
            for (int eye = 0; eye < 2; eye++) {
                BeginHMDEye(gl, C, gvector(0, 0, 0), eye);
                PrepareHMDEyeTarget(gl);
                BeginHUDProjection(gl, gvector(0, 0, 0), I);
                draw();
                EndHUDProjection(gl);
                EndHMDEye(gl, eye);
            }
            EndHMDFrame(gl);
        } else {
            gl->CLS(3);  // colour and depth
            draw();
        }
        gl->EndScene();
    }
    FlipFrame(gl, began, 1);
}

}  // namespace

void IntroProgressTicker::DrawLoadingFrame()
{
    ZRGL* gl = Driver();
    if (!gl)
        return;
    // The icon exists during the whole show, so what counts is whether a card or a splash is
    // chosen.
    ZRWnd* card = m_cardicon && (m_card > 0 || m_splash) ? m_cardicon : nullptr;
    ZRWnd* bar = m_bar && m_bar->IsShown() ? m_bar : nullptr;
    DrawWidgetsFrame(gl, card, bar);
    m_framesdrawn++;
}

// Blocks until the fade is done or the window has gone. Brightness is scaled with alpha held at 1,
// so the image fades to and from the black background. Time is counted in steps, not measured: 500
// ms in steps of 33 makes 17 frames, the last at exactly the end value. A duration of 0 or less
// gives one frame at the end value.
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
            // In VR mode the card is drawn by DrawLoadingFrame, not here.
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

void IntroProgressTicker::ShowCard(int k)
{
    // The fade pumps messages. Should that lead back into BaseTick, the flag makes the inner call
    // return at once; BaseTick clears it when it finishes.
    m_busy = 1;
    m_card = k;
    if (m_cardicon) {
        // The outgoing card's texture is unloaded while the icon still points to it; SetImage then
        // replaces it.
        if (g_supervisor && m_cardicon->m_material.textures[0])
            g_supervisor->UnloadTexture(m_cardicon->m_material.textures[0]);
        m_cardicon->SetImage(CardImage(k), int(0xe8000010u));
        PlaceSplashImage(false);
    }
    FadeSplash(500, 0, 1);
    // Taken after the fade, so the waiting time of the next state counts from the fully visible
    // card.
    m_statestart = m_lastdrawn = Now();
}

void IntroProgressTicker::ShowSplash()
{
    m_busy = 1;
    // No numbered card is up now; the drawing code goes by m_splash instead.
    m_card = 0;
    if (m_cardicon) {
        m_cardicon->SetImage(m_splash, int(0xe8000010u));
        PlaceSplashImage(true);
    }
    FadeSplash(500, 0, 1);
    m_statestart = m_lastdrawn = Now();
}

// Advances the show by at most one visible step per call and answers 0 only when the window has
// gone. The full show runs through states 0 to 5, the destructor moves 5 to 6, and 6 ends in 7.
// Part 1 runs 8, 9, 10, 7; part 2 enters at 11 and joins at 3. The fades run inside the call, so a
// single tick can take over a second.
int IntroProgressTicker::BaseTick()
{
    if (m_busy)
        return 1;
    m_ticks++;
    if (m_bar && m_bar->m_value != float(m_ticks)) {
        m_bar->m_value = float(m_ticks);
        m_bar->m_dirty = 1;
    }
    m_current = Now();
    if (!GameMsgPump(0))
        return 0;

    bool redraw = false;
    auto waited = [&](int ms) { return m_current - m_statestart >= ms; };
    bool again = true;
    // Lets a state that had nothing to show, or that only prepared the next one, go on within the
    // same tick.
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
            // Without a splash there is nothing to wait for or fade out, so card 1 comes at once.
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
            ShowBar(true);
            again = true;
            break;
        case 5: {
            // Redraws about forty times over the whole load: with 400 expected ticks every tenth
            // tick draws. Below 40 the interval is 0 and every tick draws. State 4 sets the
            // countdown to 0, so the bar appears immediately.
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
            // Hidden first, so that the fade shows the card alone.
            ShowBar(false);
            FadeSplash(500, 1, 0);
            m_state = 7;
            break;
        case 7:
            break;
        case 10:
            // Ends once the card has stood for two seconds and the ticks have reached the total.
            if (waited(2000) && GetBarValue() >= GetBarMaximum()) {
                m_busy = 1;
                FadeSplash(500, 1, 0);
                m_state = 7;
            }
            if (!g_vrMode) {
                if (ZRGL* gl = Driver())
                    gl->Flush();
                // This return passes by the common end of the function, so it must clear the flag
                // itself; otherwise every later tick would return at the top.
                m_busy = 0;
                return 1;
            }
            Sleep(1);
            break;
        // Begins with card 2 and goes on in state 3, which brings card 3 after the usual two
        // seconds.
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

// State 8 replaces whatever start the base chose: the splash if there is one, then card 1, which
// stays until the expected ticks are done.
IntroPart1ProgressTickerRT::IntroPart1ProgressTickerRT(int expected) : IntroProgressTicker(expected)
{
    m_state = 8;
}

// While the bar is visible, each tick draws a whole frame on top of what BaseTick did. The layout
// supplies the bar's size; its top is then moved to a fixed share of the height, whatever card is
// up.
int IntroPart1ProgressTickerRT::Tick(const char*, int)
{
    if (!BaseTick())
        return 0;
    if (Driver() && IsBarVisible()) {
        if (!GameMsgPump(0))
            return 0;
        float W, H;
        ScreenSize(&W, &H);
        LayoutProgressBar();
        m_barrect[0] = (W - m_barrect[2]) / 2;
        m_barrect[1] = 512.0f * H / 600.0f;
        PlaceBar();
        DrawLoadingFrame();
    }
    return 1;
}

// Runs before the base destructor, whose closing ticks therefore work with a bar that has no
// images. The bar lets go of the image before the loop releases it down to zero.
IntroPart1ProgressTickerRT::~IntroPart1ProgressTickerRT()
{
    if (m_bar)
        for (int part : {0, 1, 2, 3})
            m_bar->SetImage(part, nullptr);
    if (g_supervisor) {
        g_supervisor->UnloadTextureByName(kBarImage);
        while (g_supervisor->ReleaseTextureByName(kBarImage) > 0) {
        }
    }
}

// Starts past the splash and card 1, even when the base constructor chose a splash.
IntroPart2ProgressTickerGT::IntroPart2ProgressTickerGT(int expected) : IntroProgressTicker(expected)
{
    m_state = 11;
}

// Starts directly in state 5 with card 4 and the bar, without a fade. The card is placed before
// ShowBar because the bar's position follows from it.
LoadingProgressTicker::LoadingProgressTicker(int expected) : IntroProgressTicker(expected)
{
    m_card = 4;
    if (m_cardicon) {
        m_cardicon->SetImage(CardImage(4), int(0xe8000010u));
        PlaceSplashImage(false);
    }
    ShowBar(true);
    m_state = 5;
}

// The base destructor runs next; in state 7 it goes straight to releasing the images.
LoadingProgressTicker::~LoadingProgressTicker()
{
    // No closing show.
    m_state = 7;
}

// A deferred transition only starts the fade and returns, and the image is not used. Otherwise the
// call blocks and draws the frames itself: the image alone, or whole game frames when image is
// null.
void PlayScreenTransition(const char* image, bool deferred, float from, float to, int ms)
{
    const float seconds = float(ms) / 1000.0f;
    if (deferred) {
        StartScreenFade(from, to, seconds);
        SetScreenFadePass(2);
        return;
    }
    ZRIcon* widget = GetScreenFadeWidget();
    if (!image) {
        // Whole game frames under a black fade, held at its end while this call runs.
        StartScreenFade(from, to, seconds);
        SetScreenFadePass(2);
        SetScreenFadeHold(1);
    } else {
        widget->SetImage(image, int(0xe8000010u));
        if (ZRTexture* t = widget->m_material.textures[0]) {
            float W, H, rect[4];
            IntroProgressTicker::ScreenSize(&W, &H);
            SplashRect(W, H, float(t->m_width), float(t->m_height), false, rect);
            widget->SetPos(rect[0], rect[1]);
            widget->SetSize(rect[2], rect[3]);
        }
        ZRAttrValue flags{};
        flags.i = 33;
        widget->SetAttr(71, &flags);
    }
    const int step = g_vrMode ? 13 : 33;
    for (int t = 0;; t += step) {
        const float f = ms <= 0 ? 1.0f : std::min(1.0f, float(t) / float(ms));
        const auto began = std::chrono::steady_clock::now();
        if (ZRGL* gl = IntroProgressTicker::Driver()) {
            if (!GameMsgPump(0))
                break;
            if (g_vrMode) {
                PollHMD();
                SetHMDFrameTime(0);
            }
            // The fade's elapsed time is set from the step count, so it keeps pace with this loop
            // however long a frame takes.
            SetScreenFadeElapsed(GetScreenFadeDuration() * f);
            if (image) {
                // Fades by alpha at full colour, unlike FadeSplash, which changes the brightness.
                widget->m_material.diffuse = gcolor(1, 1, 1, from + (to - from) * f);
                DrawWidgetsFrame(gl, widget, nullptr);
            } else {
                RenderGameFrame(1);
            }
        }
        // Sleeps only for what the frame left of its step: after 10 ms of 33 it sleeps 23, and
        // after 33 or more not at all. A slow frame still counts as one step, so it lengthens the
        // transition.
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
        if (took.count() < 1)
            IntroProgressTicker::Sleep(unsigned(step));
        else if (took.count() < step)
            IntroProgressTicker::Sleep(unsigned(step - took.count()));
        if (f >= 1.0f)
            break;
    }
    // Reached also when the window has gone, so the shared widget keeps no image and the fade's
    // pass and hold are switched off in either case.
    widget->SetImage(nullptr, 0);
    SetScreenFadePass(0);
    SetScreenFadeHold(0);
}
