// A program that shows toolkit dialogs built through the C interface on the glcore4 renderer
// and runs the frame loop with the renderer's real input, for the end-to-end checks. It runs
// in a folder that holds drivers/glcore4.so and the fonts, prints the geometry of what it
// shows and every callback on standard output (one line each, flushed), and takes commands
// from standard input between frames:
//   popup     shows the dialog modally (the line "popup returned" follows when it ends)
//   nested    a modal popup whose OK button pops up a second modal dialog
//   selfkill  a modal popup whose OK button destroys its own dialog
//   geometry  prints the rectangles again
//   sync T    answers "synced T frame F pointer X Y" two frames later (popups included): the
//             input sent before was handled and a frame drawn with it; the pointer as the
//             host saw it last
//   quit
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "iup/driver/giupdialog.h"
#include "iup/core/iup.h"
#include "iup/core/iupdrv.h"
#include "iup/driver/iupkr_driver.h"
#include "iup/controls/iupkr_hosthooks.h"
#include "iup/driver/iupkr_open.h"
#include "iup/driver/iupkr_tables.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/scene/uispace.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/zriface/afont.h"
#include "zr/zriface/cmdtarget.h"
#include "zr/zriface/dialoglists.h"
#include "zr/zriface/zrbutton.h"

namespace {

ZRSupervisor* s_sup = nullptr;
bool s_quit = false;
float s_mouse[2] = {0, 0};
Ihandle* s_main = nullptr;
Ihandle* s_second = nullptr;
int s_mode = 0;  // what the main dialog's OK does: 0 log, 1 pop up the second, 2 destroy itself
long s_frame = 0;
std::string s_syncToken;
long s_syncDue = -1;  // the frame that answers the pending sync, or -1

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void Rect(const char* name, Ihandle* e)
{
    if (!e || !e->handle)
        return;
    auto* w = static_cast<ZRWnd*>(e->handle);
    char line[160];
    std::snprintf(line, sizeof line, "rect %s %d %d %d %d", name, int(w->m_x), int(w->m_y), int(w->m_width),
                  int(w->m_height));
    Say(line);
}

void Geometry()
{
    Rect("dialog", s_main);
    Rect("ok", IupGetHandle("ok"));
    Rect("cancel", IupGetHandle("cancel"));
    Rect("name", IupGetHandle("name"));
    Rect("second", s_second);
    Rect("secondok", IupGetHandle("secondok"));
    if (s_main && s_main->handle) {
        auto* d = static_cast<GiupDialog*>(s_main->handle);
        if (d->m_closebox)
            Say("rect closebox " + std::to_string(int(d->m_closebox->m_x)) + " " + std::to_string(int(d->m_closebox->m_y)) +
                " " + std::to_string(int(d->m_closebox->m_width)) + " " + std::to_string(int(d->m_closebox->m_height)));
        float l = 0, t = 0;
        iupkrDialogClientOffset(d, &l, &t);
        Say("inset " + std::to_string(int(l)) + " " + std::to_string(int(t)));
    }
    Say("geometry done");
}

template <typename F>
Icallback Fn(F f)
{
    return reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(f));
}

int OkAction(Ihandle*)
{
    Say("ACTION ok");
    if (s_mode == 1) {
        IupPopup(s_second, -1, -1);
        Say("inner popup returned");
    } else if (s_mode == 2) {
        Ihandle* d = s_main;
        s_main = nullptr;
        IupDestroy(d);
        Say("destroyed");
    }
    return IUP_DEFAULT;
}

int CancelAction(Ihandle*)
{
    Say("ACTION cancel");
    return IUP_CLOSE;
}

int SecondOk(Ihandle*)
{
    Say("ACTION secondok");
    return IUP_CLOSE;
}

int s_closeAnswer = IUP_IGNORE;
int CloseCb(Ihandle*)
{
    Say("CLOSE_CB " + std::to_string(s_closeAnswer));
    const int r = s_closeAnswer;
    s_closeAnswer = IUP_DEFAULT;  // the next press closes
    return r;
}

int KeyAny(Ihandle*, int key)
{
    Say("K_ANY " + std::to_string(key));
    return key == 9 ? -6 : IUP_CONTINUE;
}

int HideCb(Ihandle*)
{
    Say("HIDE_CB");
    return IUP_DEFAULT;
}

void Build()
{
    Ihandle* ok = IupButton("OK", nullptr);
    Ihandle* cancel = IupButton("Cancel", nullptr);
    Ihandle* name = IupText(nullptr);
    IupSetHandle("ok", ok);
    IupSetHandle("cancel", cancel);
    IupSetHandle("name", name);
    IupSetAttribute(name, "VALUE", "pilot");
    IupSetAttribute(name, "SIZE", "160");
    Ihandle* a = IupToggle("Alpha", nullptr);
    Ihandle* b = IupToggle("Beta", nullptr);
    IupSetAttribute(a, "VALUE", "ON");
    Ihandle* notes = IupMultiLine(nullptr);
    IupSetAttributes(notes, "VALUE=\"two\\nlines\", SIZE=200x50");
    Ihandle* inner = IupLabel("in a frame");
    s_main = IupDialog(IupVbox(IupHbox(IupLabel("Name"), name, nullptr), IupRadio(IupHbox(a, b, nullptr)), notes,
                               IupFrame(inner), IupHbox(IupFill(), ok, cancel, nullptr), nullptr));
    IupSetAttributes(s_main, "TITLE=Toolkit, MENUBOX=YES, RESIZE=YES, DEFAULTENTER=ok, DEFAULTESC=cancel");
    IupSetAttributes(s_main->firstchild, "GAP=6, MARGIN=10x10");
    IupSetFunction("okaction", Fn(OkAction));
    IupSetFunction("cancelaction", Fn(CancelAction));
    IupSetFunction("closecb", Fn(CloseCb));
    IupSetFunction("kany", Fn(KeyAny));
    IupSetFunction("hidecb", Fn(HideCb));
    IupSetFunction("secondok", Fn(SecondOk));
    IupSetAttribute(ok, "ACTION", "okaction");
    IupSetAttribute(cancel, "ACTION", "cancelaction");
    IupSetAttribute(s_main, "CLOSE_CB", "closecb");
    IupSetAttribute(s_main, "K_ANY", "kany");
    IupSetAttribute(s_main, "HIDE_CB", "hidecb");
    Ihandle* secondOk = IupButton("Done", nullptr);
    IupSetHandle("secondok", secondOk);
    IupSetAttribute(secondOk, "ACTION", "secondok");
    s_second = IupDialog(IupVbox(IupLabel("Second"), secondOk, nullptr));
    IupSetAttributes(s_second, "TITLE=Inner, RASTERSIZE=200x100");
}

// ---- input, as the client routes it: the capture first, else the dialogs; keys to the focus ----

void OnMouseMove(float x, float y, float, float, unsigned flags, void*)
{
    s_mouse[0] = x;
    s_mouse[1] = y;
    if (CmdTarget* c = CmdTarget::GetCapture())
        c->OnMouseMove(flags, x, y);
    else
        DialogsMouseMove(flags, x, y);
}

void OnMouseButton(int event, float x, float y, float, float, unsigned flags, void*)
{
    const unsigned button = unsigned(event);
    if (CmdTarget* c = CmdTarget::GetCapture())
        c->OnMouseButton(button, flags, x, y);
    else
        DialogsMouseButton(button, flags, x, y);
}

void OnKey(int key, int down, unsigned flags, void*)
{
    if (CmdTarget* f = CmdTarget::GetFocus())
        f->OnKey(key, down, flags);
}

void OnChar(unsigned char ch, void*)
{
    if (CmdTarget* f = CmdTarget::GetFocus())
        f->OnChar(ch, 0);
}

void Command(const std::string& line);

bool ReadCommand()
{
    static std::string pending;
    pollfd p{0, POLLIN, 0};
    while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
        char buf[256];
        const ssize_t n = read(0, buf, sizeof buf);
        if (n <= 0) {
            s_quit = true;
            return false;
        }
        pending.append(buf, size_t(n));
    }
    const size_t nl = pending.find('\n');
    if (nl == std::string::npos)
        return false;
    const std::string line = pending.substr(0, nl);
    pending.erase(0, nl + 1);
    Command(line);
    return true;
}

void Frame()
{
    ZRGL* gl = s_sup->GetVideoDriver();
    if (!s_sup->GameMsgPump(0))
        s_quit = true;
    if (gl->BeginScene()) {
        gl->SetClearColor(0.0f, 0.0f, 0.25f, 1.0f);
        gl->CLS(7);
        IupUpdateAnimations(1.0f / 60);
        DrawDialogs(gl);
        gl->EndScene();
    }
    gl->Flip();
    usleep(15000);
    ++s_frame;
    if (s_syncDue >= 0 && s_frame >= s_syncDue) {
        s_syncDue = -1;
        Say("synced " + s_syncToken + " frame " + std::to_string(s_frame) + " pointer " +
            std::to_string(int(s_mouse[0])) + " " + std::to_string(int(s_mouse[1])));
    }
    ReadCommand();
}

int s_depth = 0;
void Loop()
{
    ++s_depth;
    int frames = 0;
    while (!s_quit && !g_leaveLoopFlag && ++frames < 100000)
        Frame();
    g_leaveLoopFlag = 0;
    --s_depth;
}

void Command(const std::string& line)
{
    if (line == "quit") {
        s_quit = true;
    } else if (line == "geometry") {
        Geometry();
    } else if (line.rfind("sync ", 0) == 0) {
        s_syncToken = line.substr(5);
        s_syncDue = s_frame + 2;
    } else if (line == "popup" || line == "nested" || line == "selfkill") {
        // Each popup starts from fresh dialogs (a resize by the user stays with a dialog).
        if (s_main)
            IupDestroy(s_main);
        if (s_second)
            IupDestroy(s_second);
        s_main = s_second = nullptr;
        Build();
        s_mode = line == "nested" ? 1 : line == "selfkill" ? 2 : 0;
        Ihandle* d = s_main;
        const uint64_t serial = d->serial;
        IupPopup(d, 200, 100);
        Say(std::string("popup returned") + (iupkrIsLiveHandleSerial(d, serial) ? "" : " dead"));
    } else if (line == "show") {
        if (!s_main)
            Build();
        IupShowXY(s_main, 200, 100);
        Geometry();
    }
}

}  // namespace

int main()
{
    s_sup = new ZRSupervisor();
    if (!s_sup->GetVideoDriver() || !s_sup->OpenWindow("Toolkit host")) {
        Say("no window");
        return 1;
    }
    s_sup->CompileShaders();
    InitDialogLists();
    iupkrCreateTables();
    IupOpen();
    iupkrInstallDriver();
    ToolkitHostHooks hooks;
    hooks.frameLoop = Loop;
    hooks.pointer = [](float* x, float* y) {
        *x = s_mouse[0];
        *y = s_mouse[1];
    };
    hooks.headMouseMode = [] { return 0; };  // the host has no head-mounted pointer
    InstallToolkitHostHooks(hooks);
    s_sup->MouseMoveCallback(OnMouseMove, nullptr);
    s_sup->MouseButtonCallback(OnMouseButton, nullptr);
    s_sup->KeyCallback(OnKey, nullptr);
    s_sup->CharCallback(OnChar, nullptr);
    Say("ready");
    while (!s_quit)
        Loop();
    while (Ihandle* d = iupDlgListFirst())
        IupDestroy(d);
    IupClose();
    iupdrvInstall(nullptr);
    iupkrDestroyTables();
    FreeDialogLists();
    AFont::ReleaseDefaultFont();
    delete s_sup;
    Say("bye");
    return 0;
}
