// The sound overlay that "sndshow" toggles: one text line per playing voice (the music
// voices, the vocal voices, the other voices), 15 units apart from the window's top.
#pragma once

#include "zr/zriface/zrwnd.h"

class CTextDraw;

class ZRSndListRenderer : public ZRWnd {
public:
    ZRSndListRenderer();
    ~ZRSndListRenderer() override;
    // Each line of the mixer's voice list through the one text drawer.
    void Draw(ZRGL* gl) override;

    CTextDraw* m_text;
};

// Gives "sndshow" this overlay (shown on post list 1 and destroyed when hidden).
void InstallSoundListOverlay();
