// One dialog of real widgets under the dialog manager, with input handed over the way the
// client's dispatch does (the capture target first, then the manager): what is drawn, in
// which order, and what the owner hears for clicks, Tab and a hot key.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zr/zriface/afont.h"
#include "zr/zriface/gdialog.h"
#include "zr/zriface/segicon.h"
#include "zr/zriface/tests/widgettest.h"
#include "zr/zriface/textdraw.h"
#include "zr/zriface/zrbutton.h"
#include "zr/zriface/zrchoice.h"
#include "zr/zriface/zricon.h"
#include "zr/zriface/zrprogress.h"

namespace {

class Owner : public CmdTarget {
public:
    int OnCommand(uint64_t id, int code, intptr_t value, float, float) override
    {
        if (code == 159 || code == 160)
            return 0;
        std::string who = "?";
        for (auto& [i, n] : names)
            if (i == id)
                who = n;
        log += (log.empty() ? "" : " ") + who + ":" + std::to_string(code) + "/" + std::to_string(value);
        return 0;
    }
    void OnChar(unsigned char, unsigned) override {}
    int OnKey(int, int, unsigned) override { return 0; }
    int OnMouseMove(unsigned, float, float) override { return 0; }
    int OnMouseButton(unsigned, unsigned, float, float) override { return 0; }
    void OnLoseFocus() override {}
    std::vector<std::pair<uint64_t, std::string>> names;
    std::string log;
};

// The client's hand-over: the capture target first, the manager otherwise.
int Move(float x, float y)
{
    if (CmdTarget* c = CmdTarget::GetCapture())
        return c->OnMouseMove(0, x, y);
    return DialogsMouseMove(0, x, y);
}
int Button(unsigned b, float x, float y)
{
    if (CmdTarget* c = CmdTarget::GetCapture())
        return c->OnMouseButton(b, 0, x, y);
    return DialogsMouseButton(b, 0, x, y);
}
int Key(int key, unsigned mods = 0)
{
    CmdTarget* f = CmdTarget::GetFocus();
    return f ? f->OnKey(key, 1, mods) : 0;
}

TEST(DialogScene, DrawsInOrderAndRoutesClicksTabAndHotKeys)
{
    QuietLog quiet;
    WidgetTempDir dir;
    if (!dir.MakeSampleContent() || !dir.MakeSkins())
        GTEST_SKIP() << "the sample content needs /usr/bin/python3 with PIL";
    CaptureSupervisor sup;
    CaptureRenderer* gl = sup.Renderer();
    InitDialogLists();
    Owner owner;
    {
        GDialog dlg(&owner, nullptr);
        dlg.SetPos(100, 80);
        dlg.SetSize(400, 300);
        GWindow back(nullptr, &dlg);  // style 0: untextured
        back.SetPos(100, 80);
        back.SetSize(400, 300);
        GWindow panel(nullptr, &dlg);
        ZRAttrValue v{};
        v.i = 8;  // style 4
        panel.SetAttr(0, &v);
        panel.SetPos(120, 100);
        panel.SetSize(160, 80);
        ZRLabel title("Station services", &owner, &dlg);
        title.SetPos(130, 110);
        title.SetSize(200, 20);
        ZRLabel note("Docking fee 40 cr", &owner, &dlg);
        note.SetPos(130, 140);
        note.SetSize(200, 20);
        ZRButton launch("Launch", &owner, &dlg, "images/station/progressbar.png");
        launch.SetPos(130, 200);
        launch.SetSize(100, 24);
        v.i = 'l';
        launch.SetAttr(19, &v);
        ZRChoice choice(&owner, &dlg);
        choice.SetPos(250, 200);
        choice.SetSize(150, 24);
        choice.AddItem("Ore");
        choice.AddItem("Fuel");
        ZRProgressbar bar(&owner, &dlg);
        bar.SetPos(130, 250);
        bar.SetSize(200, 12);
        bar.SetImage(1, "images/station/progressbar.png");
        bar.m_value = 0.5f;
        bar.m_dirty = 1;
        owner.names = {{launch.m_id, "launch"}, {choice.m_id, "choice"}, {dlg.m_id, "dialog"}};

        AddDialog(&dlg, 1);
        dlg.Show(1);
        // Drawn back to front: the two frames, the labels' text, the button's frame and
        // label, the choice's arrows, label and lines, the bar's two parts.
        EXPECT_EQ(DrawDialogs(gl), 1u);
        std::vector<std::string> textures;
        for (const DrawnPrimitive& p : gl->m_drawn)
            textures.push_back(p.texture);
        ASSERT_GE(textures.size(), 8u);
        EXPECT_EQ(textures[0], "");
        EXPECT_EQ(gl->m_drawn[0].numindices, 54);
        EXPECT_EQ(textures[1], "images/station/hud_display.png");
        EXPECT_EQ(textures[2], "fonts/default_1.png");
        EXPECT_EQ(textures[4], "images/station/progressbar.png");
        EXPECT_EQ(textures.back(), "images/station/progressbar.png");  // the bar's lower part
        EXPECT_FLOAT_EQ(gl->m_drawn.back().positions[3], 230);         // half of 200 from 130

        // A click on the button: 129 on the press, 128 on the release (the capture).
        owner.log.clear();
        Move(150, 210);
        EXPECT_EQ(Button(9, 150, 210), 1);
        EXPECT_EQ(CmdTarget::GetCapture(), &launch);
        EXPECT_EQ(Button(8, 150, 210), 1);
        EXPECT_EQ(owner.log, "launch:129/9 dialog:173/175 launch:173/174 launch:128/8");
        // Tab from the button to the choice; the right arrow's click steps it.
        owner.log.clear();
        EXPECT_EQ(Key(9), 1);
        EXPECT_EQ(CmdTarget::GetFocus(), &choice);
        const float rx = choice.m_right.m_x + 3, ry = choice.m_right.m_y + 3;
        Button(9, rx, ry);
        Button(8, rx, ry);
        // The choice was filled and laid out while its dialog was hidden: both arrows are
        // placed and the index starts at the first item.
        EXPECT_EQ(choice.m_left.m_width, 22);
        EXPECT_NE(owner.log.find("choice:145/0 choice:146/1"), std::string::npos) << owner.log;
        EXPECT_EQ(choice.m_label.m_text->GetText(), std::string("Fuel"));
        // The hot key, typed while the choice has the focus, bubbles to the dialog and
        // reaches the button.
        owner.log.clear();
        EXPECT_EQ(Key('L'), 1);
        EXPECT_NE(owner.log.find("launch:128/76"), std::string::npos) << owner.log;
        EXPECT_EQ(launch.GetState(), 0);  // toggled on by the click, back off by the key

        dlg.Hide();
        RemoveDialog(&dlg, 1);
        if (CmdTarget::GetFocus())
            CmdTarget::GetFocus()->KillFocus();
    }
    FreeDialogLists();
    AFont::ReleaseDefaultFont();
}

}  // namespace
