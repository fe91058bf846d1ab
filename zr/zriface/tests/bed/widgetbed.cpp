// widgetbed: one dialog of the interface widgets on the real renderer of the drivers/ folder,
// for the on-screen tests. A framed panel, labels, buttons, a choice, tabs, a progress bar
// and an icon beside a one-line, a password and a multi-line edit, a list box, a combo box
// and a tree; the renderer's input goes to them the way the client's dispatch hands it over
// (characters and keys to the focus, the pointer to the capture target or else the dialog
// manager).
//
// usage: widgetbed FOLDER [SECONDS]
//   FOLDER holds drivers/, config.ini, fonts/ and images/. Standard output gets
//   "at NAME X Y W H" for every widget, "node INDEX X Y W H" for the tree's titles and
//   "tab INDEX X Y W H" for the tab buttons once laid out, "ready"
//   once frames are drawn, "cmd NAME CODE VALUE" for what the owner hears (pointer-over and
//   focus notices left out), and on the Quit button's click (or after SECONDS, default 120)
//   "buffer NAME HEX" for each edit and "scroll list Y" for the list box; "at vbar" is the
//   list's vertical bar, "scrolled list Y thumb START END" each new scroll position of the list with its
//   bar's thumb, "pointer X Y" each pointer motion once the widgets had it.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "zr/kernel/zrlog.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/zriface/afont.h"
#include "zr/zriface/cmdtarget.h"
#include "zr/zriface/dialoglists.h"
#include "zr/zriface/gdialog.h"
#include "zr/zriface/segicon.h"
#include "zr/zriface/zrbutton.h"
#include "zr/zriface/zrchoice.h"
#include "zr/zriface/zrcombo.h"
#include "zr/zriface/zredit.h"
#include "zr/zriface/zricon.h"
#include "zr/zriface/zrlistbox.h"
#include "zr/zriface/zrprogress.h"
#include "zr/zriface/zrtabs.h"
#include "zr/zriface/zrtree.h"

namespace {

class StderrLog : public GameLog {
public:
    void Write(const char* text) override
    {
        fputs(text, stderr);
        fflush(stderr);
    }
};

bool g_quit = false;

class Owner : public CmdTarget {
public:
    int OnCommand(uint64_t id, int code, intptr_t value, float, float) override
    {
        // Pointer-over and focus notices come with every move.
        if (code == 159 || code == 160 || code == 173)
            return 0;
        std::string who = "?";
        for (auto& [i, n] : names)
            if (i == id)
                who = n;
        printf("cmd %s %d %ld\n", who.c_str(), code, long(value));
        fflush(stdout);
        if (who == "quit" && code == 128)
            g_quit = true;
        return 0;
    }
    void OnChar(unsigned char, unsigned) override {}
    int OnKey(int, int, unsigned) override { return 0; }
    int OnMouseMove(unsigned, float, float) override { return 0; }
    int OnMouseButton(unsigned, unsigned, float, float) override { return 0; }
    void OnLoseFocus() override {}
    std::vector<std::pair<uint64_t, std::string>> names;
};

void OnCharInput(unsigned char ch, void*)
{
    if (CmdTarget* focus = CmdTarget::GetFocus())
        focus->OnChar(ch, 0);
}

void OnKeyInput(int key, int pressed, unsigned modifiers, void*)
{
    if (CmdTarget* focus = CmdTarget::GetFocus())
        focus->OnKey(key, pressed, modifiers);
}

void OnMouseMoveInput(float x, float y, float, float, unsigned modifiers, void*)
{
    if (CmdTarget* capture = CmdTarget::GetCapture())
        capture->OnMouseMove(modifiers, x, y);
    else
        DialogsMouseMove(modifiers, x, y);
    printf("pointer %d %d\n", int(x), int(y));
    fflush(stdout);
}

void OnMouseButtonInput(int event, float x, float y, float, float, unsigned modifiers, void*)
{
    if (CmdTarget* capture = CmdTarget::GetCapture())
        capture->OnMouseButton(unsigned(event), modifiers, x, y);
    else
        DialogsMouseButton(unsigned(event), modifiers, x, y);
}

std::string Hex(const char* s)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (; s && *s; s++) {
        const unsigned char c = static_cast<unsigned char>(*s);
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out.empty() ? "-" : out;
}

template <class W>
W* Place(W* w, Owner& owner, const char* name, float x, float y, float width, float height)
{
    w->SetPos(x, y);
    w->SetSize(width, height);
    owner.names.emplace_back(w->m_id, name);
    printf("at %s %g %g %g %g\n", name, x, y, width, height);
    return w;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || chdir(argv[1]) != 0) {
        fprintf(stderr, "usage: widgetbed FOLDER [SECONDS]\n");
        return 2;
    }
    const double seconds = argc > 2 ? atof(argv[2]) : 120;
    SetGameLog(new StderrLog);
    auto* sup = new ZRSupervisor(nullptr, nullptr);
    if (!sup->GetVideoDriver() || !sup->OpenWindow("Widget bed")) {
        fprintf(stderr, "widgetbed: no renderer or no window\n");
        return 3;
    }
    ZRGL* gl = sup->GetVideoDriver();
    InitDialogLists();
    Owner owner;
    int width = 0, height = 0;
    sup->GetDisplaySize(width, height);
    printf("display %d %d\n", width, height);
    {
        GDialog dlg(&owner, nullptr);
        dlg.SetPos(20, 20);
        dlg.SetSize(1240, 680);
        ZRAttrValue v{};

        // The controls: a framed panel (over the cleared screen) holding a button, tabs, a bar and
        // an icon; labels and a choice on the dark screen.
        GWindow panel(nullptr, &dlg);
        v.i = 8;  // style 4
        panel.SetAttr(0, &v);
        Place(&panel, owner, "panel", 40, 40, 520, 320);
        ZRLabel title("STATION SERVICES", &owner, &dlg);
        title.SetFontSize(24);
        Place(&title, owner, "title", 620, 20, 460, 30);
        ZRLabel note("Docking fee 40", &owner, &dlg);
        Place(&note, owner, "note", 620, 285, 300, 20);
        ZRButton launch("LAUNCH", &owner, &dlg, "images/station/progressbar.png");
        Place(&launch, owner, "launch", 60, 140, 140, 32);
        ZRChoice choice(&owner, &dlg);
        Place(&choice, owner, "choice", 950, 320, 220, 28);
        choice.AddItem("Ore");
        choice.AddItem("Fuel");
        choice.AddItem("Water");
        ZRTabControl tabs(&owner, &dlg);
        Place(&tabs, owner, "tabs", 60, 200, 400, 30);
        tabs.AddTab("Cargo");
        tabs.AddTab("Crew");
        tabs.AddTab("Hull");
        ZRProgressbar bar(&owner, &dlg);
        Place(&bar, owner, "bar", 60, 260, 300, 16);
        bar.SetImage(1, "images/station/progressbar.png");
        bar.m_value = 0.5f;
        bar.m_dirty = 1;
        ZRIcon icon("images/station/hud_display.png", &owner, &dlg);
        Place(&icon, owner, "icon", 400, 250, 64, 64);

        // The entries: three edits, a list box and a combo box, and the Quit button.
        ZREdit name("Name", &owner, &dlg);
        Place(&name, owner, "name", 620, 60, 420, 28);
        ZREdit password("Password", &owner, &dlg);
        password.SetPassword(true);
        Place(&password, owner, "password", 620, 110, 420, 28);
        ZREdit notes("Notes", &owner, &dlg);
        notes.SetMultiLine(true, false);
        Place(&notes, owner, "notes", 620, 160, 420, 110);
        ZRListBox list(&owner, &dlg);
        Place(&list, owner, "list", 40, 400, 520, 200);
        list.InsertColumn(0, "Ship", 200);
        list.InsertColumn(1, "Class", 200);
        static const char* ships[][2] = {{"Albatross", "Courier"}, {"Brigand", "Fighter"}, {"Cormorant", "Hauler"},
                                         {"Dunlin", "Scout"},      {"Egret", "Shuttle"},   {"Fulmar", "Miner"},
                                         {"Gannet", "Tanker"},     {"Heron", "Frigate"},   {"Ibis", "Tug"},
                                         {"Jaeger", "Cruiser"},    {"Kestrel", "Racer"},   {"Loon", "Barge"},
                                         {"Merlin", "Yacht"},      {"Noddy", "Drone"}};
        std::vector<ZRLabel*> cells;
        for (auto& s : ships) {
            auto* a = new ZRLabel(s[0], nullptr, &list);
            a->SetSize(200, 20);
            auto* b = new ZRLabel(s[1], nullptr, &list);
            b->SetSize(200, 20);
            const int row = list.AddRow(a);
            list.SetCell(b, row, 1);
            cells.push_back(a);
            cells.push_back(b);
        }
        ZRCombo combo(&owner, &dlg);
        Place(&combo, owner, "combo", 620, 320, 300, 28);
        combo.AddItem("Sol");
        combo.AddItem("Vega");
        combo.AddItem("Altair");
        combo.AddItem("Deneb");
        // root: Hangar (Courier bay, Repair dock), Market (Ore exchange), Bridge.
        ZRTree tree(&owner, &dlg);
        Place(&tree, owner, "tree", 620, 420, 400, 200);
        const int hangar = tree.AddBranch(0, "Hangar");
        tree.AddLeaf(hangar, "Courier bay");
        tree.AddLeaf(hangar + 1, "Repair dock");
        const int market = tree.AddNode(hangar + 2, "Market", false);
        tree.SetNodeDepth(market, 1);
        tree.AddLeaf(market, "Ore exchange");
        const int bridge = tree.AddNode(market + 1, "Bridge", true);
        tree.SetNodeDepth(bridge, 1);
        tree.Rebuild();
        ZRButton quit("QUIT", &owner, &dlg, "images/station/progressbar.png");
        Place(&quit, owner, "quit", 1100, 640, 120, 32);
        owner.names.emplace_back(dlg.m_id, "dialog");

        AddDialog(&dlg, 0);
        dlg.Show(1);
        sup->CharCallback(OnCharInput, nullptr);
        sup->KeyCallback(OnKeyInput, nullptr);
        sup->MouseMoveCallback(OnMouseMoveInput, nullptr);
        sup->MouseButtonCallback(OnMouseButtonInput, nullptr);

        const auto start = std::chrono::steady_clock::now();
        float scrolly = list.m_scrolly;
        for (int frame = 0; !g_quit; frame++) {
            if (!gl->RenderMsgPump(0))
                break;
            if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > seconds)
                break;
            if (gl->BeginScene()) {
                gl->SetClearColor(0.02f, 0.02f, 0.05f, 1);
                gl->CLS(7);
                DrawDialogs(gl);
                gl->EndScene();
            }
            gl->Flip();
            if (list.m_scrolly != scrolly) {
                scrolly = list.m_scrolly;
                printf("scrolled list %g thumb %g %g\n", double(scrolly), double(list.m_vbar.m_thumbstart),
                       double(list.m_vbar.m_thumbend));
                fflush(stdout);
            }
            if (frame == 5) {
                // Where the tree's titles are once laid out and drawn.
                for (size_t i = 0; i < tree.m_nodes.size(); i++) {
                    const ZRLabel* l = tree.m_nodes[i].label;
                    if (l)
                        printf("node %zu %g %g %g %g\n", i, l->m_x, l->m_y, l->m_width, l->m_height);
                }
                int index = 0;
                for (ZRWnd* c = tabs.m_firstchild; c; c = c->m_nextsibling)
                    if (c != tabs.m_filler)
                        printf("tab %d %g %g %g %g\n", index++, c->m_x, c->m_y, c->m_width, c->m_height);
                printf("at vbar %g %g %g %g\n", list.m_vbar.m_x, list.m_vbar.m_y, list.m_vbar.m_width,
                       list.m_vbar.m_height);
                printf("ready\n");
                fflush(stdout);
            }
            usleep(10000);
        }
        printf("buffer name %s\nbuffer password %s\nbuffer notes %s\nscroll list %g\n",
               Hex(name.GetBuffer()).c_str(), Hex(password.GetBuffer()).c_str(), Hex(notes.GetBuffer()).c_str(),
               double(list.m_scrolly));
        fflush(stdout);

        sup->CharCallback(nullptr, nullptr);
        sup->KeyCallback(nullptr, nullptr);
        sup->MouseMoveCallback(nullptr, nullptr);
        sup->MouseButtonCallback(nullptr, nullptr);
        if (CmdTarget::GetFocus())
            CmdTarget::GetFocus()->KillFocus();
        if (CmdTarget::GetCapture())
            CmdTarget::GetCapture()->ReleaseCapture();
        dlg.Hide();
        RemoveDialog(&dlg, 1);
        list.RemoveAllRows();
        for (ZRLabel* c : cells)
            delete c;
    }
    FreeDialogLists();
    AFont::ReleaseDefaultFont();
    delete sup;
    return 0;
}
