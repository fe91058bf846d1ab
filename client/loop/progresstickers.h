// The progress tickers of the loading screens. While the window opens and while the game
// loads, every ProgressTick reaches the installed ticker's Tick, which pumps the window's
// messages (answering 0 once the window has gone, which abandons the load) and plays the
// start-up show: the logo cards that fade in and out, then the game logo with a progress bar
// that fills as the ticks arrive.
#pragma once

#include "zr/events/gameclock.h"
#include "zr/kernel/zrlog.h"

class ZRGL;

// A ticker that goes on and ignores the total.
class BaseProgressTicker : public ProgressTickerBase {
public:
    ~BaseProgressTicker() override = default;
    int Tick(const char*, int) override { return 1; }
    void SetTotal(int) override {}
};

// The intro screen. States: 0 sponsor splash, 1 card 1, 2 card 2, 3 card 3, 4 the game
// logo with the bar, 5 the bar fills, 6 the closing wait, 7 done, 8 to 10 the window-opening
// show (splash, card 1 until the bar is full), 11 the game-loading show from card 2.
class ZRIcon;
class ZRProgressbar;

class IntroProgressTicker : public BaseProgressTicker {
public:
    // The show's built-in images, used where the effect database has no list
    // "IntroLoaderTextures" (or that list no row for the card).
    static const char* const kCardImages[4];
    // The image of card k (1 to 4): the first word of row k of "IntroLoaderTextures" in the
    // effect database, else the built-in name.
    static const char* CardImage(int k);

    explicit IntroProgressTicker(int expected);
    // Unless the show is over (state 7): ticks on until it is (or a tick answers 0), then
    // gives the input callbacks back and sets the clear colour.
    ~IntroProgressTicker() override;

    // 1 to go on, 0 when the window's message pump failed. The arguments are not used.
    int Tick(const char* file, int line) override;
    // The bar's range becomes 0 to n and the expected tick count n.
    void SetTotal(int n) override;

    int GetState() const { return m_state; }
    int GetTicks() const { return m_ticks; }
    int GetExpected() const { return m_expected; }
    int GetRedrawCountdown() const { return m_redrawcountdown; }
    // The card shown (1 to 4, 0 none) and its grey level.
    int GetCard() const { return m_card; }
    const char* GetCardImage() const { return m_card > 0 ? CardImage(m_card) : nullptr; }
    const char* GetSplashImage() const { return m_splash; }
    float GetCardLevel() const { return m_cardlevel; }
    bool IsBarVisible() const;
    int GetBarValue() const;
    int GetBarMaximum() const;
    // The bar's rectangle (x, y, width, height) as last laid out.
    const float* GetBarRect() const { return m_barrect; }
    // The widgets (the card and the bar).
    ZRIcon* GetCardWidget() const { return m_cardicon; }
    ZRProgressbar* GetBarWidget() const { return m_bar; }
    // The card's rectangle (x, y, width, height) as last placed.
    const float* GetCardRect() const { return m_cardrect; }
    // Frames drawn by this ticker (loading frames and fade passes).
    int GetFramesDrawn() const { return m_framesdrawn; }

    // Sizes and centres the card as a logo, or at its texture's own size (nothing while it has
    // no texture).
    void PlaceSplashImage(bool ownSize);
    // The bar below the card (or at 512/600 of the screen's height when the card reaches the
    // bottom), scaled with the screen.
    void LayoutProgressBar();

    // The sleep of the fades and of the closing show (milliseconds); null puts usleep back.
    static void SetSleepFunction(void (*sleepms)(unsigned));
    static void Sleep(unsigned ms);
    // The renderer's drawing interface, or null.
    static ZRGL* Driver();
    // The size the cards are placed in: the UI's (800 x 500) in VR mode, else the window's,
    // times the backing scale when there is one.
    static void ScreenSize(float* w, float* h);

protected:
    // The shared Tick of every intro ticker.
    int BaseTick();
    // The card k (1 to 4) fades in.
    void ShowCard(int k);
    // The sponsor splash fades in at its own size.
    void ShowSplash();
    void FadeSplash(int ms, float from, float to);
    void DrawLoadingFrame();
    // The bar widget takes the bar's rectangle.
    void PlaceBar();
    int Now();

    GameClock m_clock;
    int m_ticks = 0;
    int m_expected;
    int m_redrawcountdown = 0;
    int m_statestart = 0;
    int m_current = 0;
    int m_lastdrawn = 0;
    int m_state = 1;
    int m_busy = 0;
    const char* m_splash = nullptr;
    void ShowBar(bool on);
    void DrawCard(ZRGL* gl);
    // The card widget and its state: which card, its grey level, its rectangle.
    ZRIcon* m_cardicon = nullptr;
    int m_card = 0;
    float m_cardlevel = 1.0f;
    float m_cardrect[4] = {0, 44, 1024, 512};
    // The bar (range 0 to the expected ticks, value the ticks so far) and its rectangle.
    ZRProgressbar* m_bar = nullptr;
    float m_barrect[4] = {200, 512, 624, 32};
    int m_framesdrawn = 0;
    // Set once a Tick of the closing show answered 0: the window has gone.
    bool m_windowgone = false;
};

// The window opening's screen (180 steps): the maker's card until the bar has counted all
// steps and 2 s have passed; installed with SetProgressTicker while the shaders compile.
class IntroPart1ProgressTickerRT : public IntroProgressTicker {
public:
    explicit IntroPart1ProgressTickerRT(int expected);
    // Gives the bar's image back completely before the common closing.
    ~IntroPart1ProgressTickerRT() override;
    int Tick(const char* file, int line) override;
};

// The game loading's screen (988 steps, 1830 with preloaded resources): cards 2 and 3, then
// the game logo with the bar.
class IntroPart2ProgressTickerGT : public IntroProgressTicker {
public:
    explicit IntroPart2ProgressTickerGT(int expected);
};

// The demo start's screen (100 steps, later SetTotal): the game logo with the bar at once;
// its destruction skips the closing show.
class LoadingProgressTicker : public IntroProgressTicker {
public:
    explicit LoadingProgressTicker(int expected);
    ~LoadingProgressTicker() override;
};

// The blocking full-screen fade of demo playback. Deferred: the fade starts (drawn after the
// 2D layer) and the frame loop plays it. Otherwise the call plays it: with an image, that
// image alone, placed as a logo, fading from `from` to `to` alpha; without one, whole game
// frames under a black fade. ms <= 0 is one pass at the end value.
void PlayScreenTransition(const char* image, bool deferred, float from, float to, int ms);
