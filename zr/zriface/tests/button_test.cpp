// The button's press, click, drag and long-press cycles, keys, styles and label placement.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "zr/zriface/dialoglists.h"
#include "zr/zriface/tests/widgetfixture.h"
#include "zr/zriface/textdraw.h"
#include "zr/zriface/zrbutton.h"

namespace {

// Collects what the button reports to its owner as one line of text. An entry is "code/value", or
// the bare code when the value is 0, so a left press reads "129/9" and a drag note just "130".
class Owner : public CommandLog {
protected:
    bool Keep(int code) override { return code != 173; }  // focus notes are not part of these sequences
    std::string Entry(int code, intptr_t value) const override
    {
        return std::to_string(code) + (value ? "/" + std::to_string(value) : "");
    }
};

// The root window and the owner are fixture members, so they outlive the buttons, which are locals
// of the test bodies and are built with pointers to both.
class ButtonTest : public DialogFixture<> {
protected:
    ButtonTest() : DialogFixture({"55-widgetskins.sh"}) {}
    void Place() override
    {
        root.SetSize(800, 600);
    }
    // Capture and focus are static, shared by all tests in the process. Whatever a test that
    // stopped early still holds is dropped here, before the lists and the default font go.
    void TearDown() override
    {
        if (CmdTarget::GetCapture())
            CmdTarget::GetCapture()->ReleaseCapture();
        if (CmdTarget::GetFocus())
            CmdTarget::GetFocus()->KillFocus();
        FreeDialogLists();
        AFont::ReleaseDefaultFont();
    }
    // The button covers x 100 to 180 and y 100 to 124, so the tests' point (110, 110) lies inside
    // it and (300, 110) outside. Extra flags are added to those the constructor set, not put in
    // their place.
    std::unique_ptr<ZRButton> Make(const char* text = "Launch", uint32_t extraflags = 0)
    {
        auto b = std::make_unique<ZRButton>(text, &owner, &root, "images/station/progressbar.png");
        b->SetPos(100, 100);
        b->SetSize(80, 24);
        b->m_flags |= extraflags;
        return b;
    }
    ZRWnd root{nullptr, nullptr};
    Owner owner;
};

// The lowest bit tells a press from a release, as it does in the pair 0x21 and 0x20 used for
// another button below.
constexpr unsigned kLeftDown = 9, kLeftUp = 8;

TEST_F(ButtonTest, PressReleaseDragAndLongPressSequences)
{
    // One step of a script: a press, a release, a move or a tick at (x, y).
    struct Step {
        char what;  // 'p' press, 'r' release, 'm' move, 't' tick of dt = x seconds
        float x, y;
        unsigned mods;
    };
    struct Case {
        const char* name;
        bool longpress;
        std::vector<Step> steps;
        const char* heard;
        int state;
    };
    // The diagonal move by (5, -5) covers about 7.07 in a straight line and still sends no 130, so
    // the limit of 5 holds for each axis by itself. Past the limit 130 is sent once, however far
    // the pointer goes on. A long press sends 176 with 16777216, which is 0x1000000, in place of
    // 128 and leaves the state at 0; the same bit in the press's modifiers brings it about without
    // any tick.
    const Case cases[] = {
        {"click", false, {{'p', 110, 110, 0}, {'r', 110, 110, 0}}, "129/9 128/8", 1},
        {"release outside", false, {{'p', 110, 110, 0}, {'r', 300, 110, 0}}, "129/9", 0},
        {"drag of exactly 5", false, {{'p', 110, 110, 0}, {'m', 115, 105, 0}, {'r', 115, 105, 0}}, "129/9 128/8", 1},
        {"drag of 5.01", false,
         {{'p', 110, 110, 0}, {'m', 115.01f, 110, 0}, {'m', 130, 110, 0}, {'r', 130, 110, 0}},
         "129/9 130 128/8", 1},
        {"held 1 s", true, {{'p', 110, 110, 0}, {'t', 0.6f, 0, 0}, {'t', 0.4f, 0, 0}, {'r', 110, 110, 0}},
         "129/9 176/16777216", 0},
        {"short press", true, {{'p', 110, 110, 0}, {'t', 0.5f, 0, 0}, {'r', 110, 110, 0}}, "129/9 128/8", 1},
        {"long press at once", true, {{'p', 110, 110, 0x1000000}, {'r', 110, 110, 0}}, "129/9 176/16777216", 0},
        {"release without press", false, {{'r', 110, 110, 0}}, "", 0},
        {"other buttons", false, {{'p', 110, 110, 0}, {'r', 110, 110, 0}}, "", 0},
    };
    for (const Case& k : cases) {
        auto b = Make("Launch", k.longpress ? ZRButton::kWantsLongPress : 0);
        owner.log.clear();
        // The case is recognised by its name: if the text in the table changes, this comparison
        // has to change with it, or the row runs with the left button.
        const bool right = std::string(k.name) == "other buttons";
        for (const Step& s : k.steps) {
            switch (s.what) {
            case 'p': EXPECT_EQ(b->OnMouseButton(right ? 0x21 : kLeftDown, s.mods, s.x, s.y), right ? 0 : 1); break;
            case 'r': b->OnMouseButton(right ? 0x20 : kLeftUp, 0, s.x, s.y); break;
            case 'm': EXPECT_EQ(b->OnMouseMove(0, s.x, s.y), 0); break;
            case 't': b->Animate(s.x); break;
            }
        }
        EXPECT_EQ(owner.log, k.heard) << k.name;
        EXPECT_EQ(b->GetState(), k.state) << k.name;
        // Every script has to end with the capture given back and no more ticks wanted, also when
        // the release fell outside or the long press had already fired.
        EXPECT_EQ(CmdTarget::GetCapture(), nullptr) << k.name;
        EXPECT_FALSE(b->WantsUpdates()) << k.name;
    }
}

TEST_F(ButtonTest, StylesToggleRadioStaysOnAndTheStateIsThreeBitsSigned)
{
    auto b = Make();
    ZRAttrValue v{};
    struct Case {
        int style;
        int clicks;
        int state;
    };
    // The style sits in the second byte of attribute 0. Style 0 toggles, so two clicks give 0, 1,
    // 0; style 1 does too and ends at 1 after three; style 2 stays at 1 once clicked.
    for (const Case& k : {Case{0, 1, 1}, Case{0, 2, 0}, Case{1, 3, 1}, Case{2, 1, 1}, Case{2, 2, 1}}) {
        v.i = k.style << 8;
        b->SetAttr(0, &v);
        // The same button serves all rows, and the first one leaves it at 1. Setting the style has
        // to bring the state back to 0, or the click counts below would start from the wrong
        // value.
        ASSERT_EQ(b->GetState(), 0);
        for (int i = 0; i < k.clicks; i++) {
            b->OnMouseButton(kLeftDown, 0, 110, 110);
            b->OnMouseButton(kLeftUp, 0, 110, 110);
        }
        EXPECT_EQ(b->GetState(), k.state) << "style " << k.style << " clicks " << k.clicks;
        b->GetAttr(0, &v);
        // Style 0 reads back with 128 added, giving 128; style 1 gives 256 and style 2 gives 512.
        EXPECT_EQ(v.i, (k.style << 8) + (k.style == 0 ? 128 : 0));
    }
    // Three signed bits hold -4 to 3. -3 is kept as 101 and comes back unchanged; 12 & 7 is 4, or
    // 100, whose top bit is the sign, hence -4.
    b->SetState(-3);
    EXPECT_EQ(b->GetState(), -3);
    b->SetState(12);  // & 7
    EXPECT_EQ(b->GetState(), -4);
    v.i = 2;
    b->SetAttr(25, &v);
    b->GetAttr(25, &v);
    EXPECT_EQ(v.i, 2);
}

TEST_F(ButtonTest, KeysHotKeysAndTheGamepadConfirm)
{
    auto b = Make("Dock here");
    ZRAttrValue v{};
    v.i = 'h';
    b->SetAttr(19, &v);
    EXPECT_EQ(b->m_label->m_highlightindex, 5);  // the "h" of "here", any case
    v.i = 'D';
    b->SetAttr(19, &v);
    EXPECT_EQ(b->m_label->m_highlightindex, 0);
    v.i = 3841;  // not a byte: nothing highlighted
    b->SetAttr(19, &v);
    EXPECT_EQ(b->m_label->m_highlightindex, -1);
    // This hot key stays set for the table and for the disabled check after it.
    v.i = 'd';
    b->SetAttr(19, &v);

    struct Case {
        int key, down;
        bool focused;
        int handled;
        const char* heard;
    };
    // The hot key needs no focus and matches either case, while the note carries the key as
    // received: 100 for 'd', 68 for 'D'. Space works only with the focus. Releases are not handled
    // here.
    const Case cases[] = {
        {'d', 1, false, 1, "128/100"}, {'D', 1, false, 1, "128/68"}, {32, 1, false, 0, ""},
        {32, 1, true, 1, "128/32"},    {13, 1, true, 1, "128/13"},   {8032, 1, true, 1, "128/8032"},
        {7959, 1, true, 1, "128/7959"}, {'d', 0, false, 0, ""},      {'x', 1, true, 0, ""},
    };
    for (const Case& k : cases) {
        // Focus carries over from row to row, so each row sets or drops it explicitly.
        if (k.focused)
            b->SetFocus();
        else if (CmdTarget::GetFocus())
            CmdTarget::GetFocus()->KillFocus();
        owner.log.clear();
        EXPECT_EQ(b->OnKey(k.key, k.down, 0), k.handled) << k.key;
        EXPECT_EQ(owner.log, k.heard) << k.key;
    }
    // A disabled or hidden button takes no key.
    b->SetDisabled(1);
    owner.log.clear();
    // The same key returned 1 in the table, so the 0 comes from the disabling alone.
    EXPECT_EQ(b->OnKey('d', 1, 0), 0);
    EXPECT_EQ(owner.log, "");
}

TEST_F(ButtonTest, JoyButtonAOnALongPressButton)
{
    auto b = Make("Hold", ZRButton::kWantsLongPress);
    b->SetFocus();
    // Pressed and let go before the second: toggled at once, back on release with 128.
    owner.log.clear();
    b->OnKey(8032, 1, 0);
    EXPECT_EQ(b->GetState(), 1);
    EXPECT_EQ(owner.log, "");
    b->Animate(0.5f);
    b->OnKey(8032, 0, 0);
    EXPECT_EQ(b->GetState(), 0);
    EXPECT_EQ(owner.log, "128/8032");
    // Held through the second: 176, and the release sends nothing more.
    owner.log.clear();
    b->OnKey(8032, 1, 0);
    // The press toggled the state from 0 to 1, and after a full second the release no longer takes
    // that back. With the mouse, a long press leaves the state at 0 instead.
    b->Animate(1.0f);
    b->OnKey(8032, 0, 0);
    EXPECT_EQ(owner.log, "176/16777216");
    EXPECT_EQ(b->GetState(), 1);
}

TEST_F(ButtonTest, LabelPlacementByStyleAndAlignment)
{
    auto b = Make("OK");
    // The expected positions rest on this height: centred in 24, a label of 16 starts at 100 + (24
    // - 16) / 2 = 104.
    b->SetFontSize(16);
    EXPECT_EQ(b->m_labelheight, 16);
    const float tw = b->GetTextWidth();
    ASSERT_GT(tw, 0);
    struct Case {
        int style;
        int align;
        float x, y;
    };
    const AFontSelection sel = b->m_label->GetGlyphSet();
    // Left-aligned text is indented by twice the scaled tracking of 'x', so the expected value
    // follows the font in use.
    const float xtrack = float(AFont::GlyphOf(*sel.set, 'x').tracking) * sel.scale;
    const Case cases[] = {
        {0, 0, 100 + (80 - tw) / 2, 104},
        {0, 1, 100 + 2 * xtrack, 104},
        {0, 2, 100 + 80 - tw, 104},
        {1, 0, 100 + 16 + 1, 100},  // check box: the label at the top edge
        {3, 0, 100 + 16 + 1, 104},  // other check styles: centred
    };
    for (const Case& k : cases) {
        ZRAttrValue v{};
        v.i = k.style << 8;
        b->SetAttr(0, &v);
        b->SetTextAlignment(k.align);
        EXPECT_FLOAT_EQ(b->m_label->m_x, k.x) << k.style << "/" << k.align;
        EXPECT_FLOAT_EQ(b->m_label->m_y, k.y) << k.style << "/" << k.align;
        if (k.style != 0) {
            EXPECT_EQ(b->m_frame.m_width, 16);
            // In the check styles the frame shrinks to a 16 x 16 box at the left, centred in
            // height like the text, and the label starts one unit after it, at 117.
            EXPECT_EQ(b->m_frame.m_y, 104);
        }
    }
    // The glow border grows the window around the caller's rectangle.
    b->SetInset(3);
    float x, y, w, h;
    b->GetPos(&x, &y);
    b->GetSize(&w, &h);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(w, 80);
    // An inset of 3 moves the window's edge to 100 - 3 = 97 and widens it to 80 + 2 * 3 = 86,
    // while GetPos and GetSize go on reporting the rectangle the caller set.
    EXPECT_EQ(b->m_x, 97);
    EXPECT_EQ(b->m_width, 86);
}

TEST_F(ButtonTest, DrawingPicksImagesColoursAndOverlays)
{
    CaptureRenderer* gl = sup->Renderer();
    auto b = Make("Go");
    b->SetImageAt(3, "images/station/hud_display.png");  // hot overlay
    b->SetImageAt(4, "images/station/progressbar.png");  // toggled overlay
    gl->m_drawn.clear();
    b->Draw(gl);
    // The frame, then the label's glyphs.
    ASSERT_EQ(gl->m_drawn.size(), 2u);
    EXPECT_EQ(gl->m_drawn[0].texture, "images/station/progressbar.png");
    // Focused (hot) and toggled: frame, toggled overlay with flags 45, hot overlay 15.
    b->SetFocus();
    b->SetState(1);
    gl->m_drawn.clear();
    b->Draw(gl);
    // Frame, toggled overlay, hot overlay and label; the label's glyphs together make a single
    // entry.
    ASSERT_EQ(gl->m_drawn.size(), 4u);
    EXPECT_EQ(gl->m_drawn[1].materialflags, 45u);
    EXPECT_EQ(gl->m_drawn[2].texture, "images/station/hud_display.png");
    EXPECT_EQ(gl->m_drawn[2].materialflags, 15u);
    EXPECT_EQ(b->m_frame.m_material.textures[0], b->m_images[0]);  // the base image back
    // Disabled: no hot overlay, the disabled colour.
    b->SetDisabled(1);
    gl->m_drawn.clear();
    b->Draw(gl);
    // The toggled overlay in slot 4 is gone as well, not just the hot one.
    EXPECT_EQ(gl->m_drawn.size(), 2u);  // frame and label; slot 5 is empty
    EXPECT_EQ(b->m_label->m_color.r, 0.5f);
    // Click sound names.
    ZRAttrValue v{};
    // Empty and null must stay distinct when read back: empty means no sound, null the default
    // one.
    v.p = "";
    b->SetAttr(55, &v);
    b->GetAttr(55, &v);
    EXPECT_STREQ(static_cast<const char*>(v.p), "");
    v.p = nullptr;
    b->SetAttr(55, &v);
    b->GetAttr(55, &v);
    EXPECT_EQ(v.p, nullptr);
}

// ---- The click sound, heard through the pull test sound driver ----

#ifdef KR_TEST_PLUGIN_DIR
void WriteClick(const std::filesystem::path& path)
{
    std::string d = "RIFF";
    // Writes the lowest byte first, the order a WAV file requires, whatever the host's own order.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            d += char(v >> (8 * i));
    };
    auto u16 = [&](uint16_t v) {
        d += char(v);
        d += char(v >> 8);
    };
    const int frames = 2000;
    // The RIFF size leaves out the 8 bytes of its own tag and length: 36 bytes of headers plus
    // 4000 of samples.
    u32(36 + frames * 2);
    d += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(44100);
    u32(44100 * 2);
    u16(2);
    u16(16);
    d += "data";
    u32(frames * 2);
    for (int i = 0; i < frames; i++)
        u16(uint16_t(int16_t(i % 40 < 20 ? 12000 : -12000)));
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // DefineSound names it.
    std::ofstream(path, std::ios::binary) << d;
}

TEST_F(ButtonTest, ClicksAreHeardUnlessTheSoundNameIsEmpty)
{
    // A supervisor of its own that finds the test sound driver beside the capture renderer.
    sup.reset();
    std::filesystem::create_directories(dir.Path() / "drivers");
    // The driver has to be in place before the new supervisor is built, which looks for it.
    std::filesystem::copy_file(std::string(KR_TEST_PLUGIN_DIR) + "/pullsound.so", dir.Path() / "drivers/pullsound.so");
    sup = std::make_unique<CaptureSupervisor>();
    ZRSupervisor* s = sup->Get();
    ASSERT_NE(s->GetSoundDriver(), nullptr);
    ASSERT_EQ(s->StartSoundMixer(), 1);
    WriteClick(dir.Path() / "click.wav");
    ASSERT_EQ(s->DefineSound("androidclick", "click.wav", 1, 0, 0, 0, 3000), 1);
    ASSERT_EQ(s->DefineSound("beep", "click.wav", 1, 0, 0, 0, 3000), 1);
    // The voices started since the last question (the click is longer than the test).
    size_t playing = 0;
    // Voices add up over the rows, so each call reports only the increase: after a total of 1, the
    // silent row gives 1 - 1 = 0 and "beep" then 2 - 1 = 1. The subtraction is unsigned and relies
    // on no voice ending in between.
    auto heard = [&]() {
        const size_t n = s->GetPlayingSoundCount();
        const size_t started = n - playing;
        playing = n;
        return started;
    };
    struct Case {
        const char* sound;  // attribute 55 (null: the default)
        bool longpress;
        size_t playing;
    };
    const Case cases[] = {
        {nullptr, false, 1}, {"", false, 0}, {"beep", false, 1}, {"nosuchsound", false, 0},
        {nullptr, true, 1},  // held: the click of the long press, none on release
    };
    for (const Case& k : cases) {
        auto b = Make("Fire", k.longpress ? ZRButton::kWantsLongPress : 0);
        ZRAttrValue v{};
        v.p = k.sound;
        b->SetAttr(55, &v);
        b->OnMouseButton(kLeftDown, 0, 110, 110);
        if (k.longpress) {
            b->Animate(1.0f);
            // Asking here also moves the baseline, so the question after the release counts only
            // what the release itself started.
            EXPECT_EQ(heard(), 1u);
        }
        b->OnMouseButton(kLeftUp, 0, 110, 110);
        EXPECT_EQ(heard(), k.longpress ? 0u : k.playing) << (k.sound ? k.sound : "(default)");
    }
    // Voices from the rows above are still playing, so the mixer is stopped before the samples are
    // freed.
    s->ShutdownSound();
    s->FreeSoundSamples();
}
#endif

}  // namespace
