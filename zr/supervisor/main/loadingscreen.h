// The loading screen of the texture reload: a progress ticker that redraws every tenth tick
// with the start-up image, "Loading textures...", a message line, the progress and the
// renderer's name, and that stops the reload when the program is quitting.
#pragma once

#include <string>

#include "zr/kernel/zrlog.h"

class ZRGL;
struct ZRTexture;

// What the screen and the reload take from the user-interface layer, which installs them:
// the default font's page textures and a text draw (top-left corner in pixels, font size).
struct ZRLoadingScreenHooks {
    void (*reloadFontPages)() = nullptr;
    void (*drawText)(ZRGL* gl, const char* text, float x, float y, float size) = nullptr;
    // VR mode, from the game client's head-mounted display layer: one begun frame drawn once
    // per eye (draw called with each eye's target prepared), and the frame's presentation.
    void (*drawEachEye)(ZRGL* gl, void (*draw)(ZRGL* gl, void* user), void* user) = nullptr;
    void (*presentFrame)(ZRGL* gl, int began) = nullptr;
};
void SetLoadingScreenHooks(const ZRLoadingScreenHooks& hooks);
const ZRLoadingScreenHooks& GetLoadingScreenHooks();

// The start-up image's name: row 4 of the effect database's "IntroLoaderTextures", else the
// built-in name.
const char* GetStartupImageName();

class SimpleProgressTicker : public ProgressTickerBase {
public:
    SimpleProgressTicker(const char* imageName, int total);
    ~SimpleProgressTicker() override;
    int Tick(const char* file, int line) override;
    void SetTotal(int ticks) override { m_total = ticks; }

    const std::string& GetRendererText() const { return m_renderer; }
    const std::string& GetMessage() const { return m_message; }
    const std::string& GetProgressText() const { return m_progress; }
    int GetRedraws() const { return m_redraws; }
    int GetDone() const { return m_done; }
    // The image's place on the screen (pixels).
    const float* GetImageRect() const { return m_imagerect; }

private:
    void Draw(ZRGL* gl);
    void DrawImage(ZRGL* gl);

    std::string m_imagename;
    int m_redraws = 0;
    int m_ticks = 0;
    int m_done = 0;
    int m_total = 0;
    std::string m_renderer;
    std::string m_loading = "Loading textures...";
    std::string m_message;
    std::string m_progress;
    ZRTexture* m_image = nullptr;
    float m_screen[2] = {0, 0};
    float m_imagerect[4] = {0, 0, 0, 0};  // x, y, width, height
};
