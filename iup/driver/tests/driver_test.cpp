// The driver's registries, the animations, element names and the focus order.
#include <memory>
#include <string>
#include <vector>

#include "iup/tests/iuptest.h"
#include "zr/zriface/gdialog.h"
#include "zr/zriface/zrwnd.h"

namespace {

using Registry = IupTest;
using Animations = IupTest;
using Names = IupTest;
using Focus = IupTest;

// Gives an element a widget registered in the window map.
struct Mapped {
    std::vector<std::unique_ptr<ZRWnd>> widgets;
    ZRWnd* Map(Ihandle* e, uint8_t kind = ZRWND_KIND_PLAIN)
    {
        widgets.push_back(std::make_unique<ZRWnd>(nullptr, nullptr, kind));
        e->handle = widgets.back().get();
        iupkrRegisterWindow(e, widgets.back().get());
        return widgets.back().get();
    }
};

std::vector<std::string> g_callbacks;

int RecordAnim(Ihandle* e, int arg)
{
    g_callbacks.push_back(StubDriver::Title(e) + ":" + std::to_string(arg));
    return IUP_DEFAULT;
}

Icallback AnimCb() { return reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(RecordAnim)); }

struct Geometry {
    float x, y, w, h;
};

Geometry Of(ZRWnd* w)
{
    Geometry g{};
    w->GetPos(&g.x, &g.y);
    w->GetSize(&g.w, &g.h);
    return g;
}

#define EXPECT_GEOMETRY(widget, X, Y, W, H)       \
    do {                                           \
        const Geometry g_ = Of(widget);            \
        EXPECT_FLOAT_EQ(g_.x, X);                  \
        EXPECT_FLOAT_EQ(g_.y, Y);                  \
        EXPECT_FLOAT_EQ(g_.w, W);                  \
        EXPECT_FLOAT_EQ(g_.h, H);                  \
    } while (0)

}  // namespace

TEST_F(Registry, WindowMapKeepsTheFirstEntryAndUnregisteringDropsTheAnimation)
{
    Ihandle* a = IupButton("a", nullptr);
    Ihandle* b = IupButton("b", nullptr);
    Mapped m;
    ZRWnd* w = m.Map(a);
    EXPECT_EQ(iupkrElementFromWindow(w), a);
    EXPECT_EQ(iupkrElementFromId(uintptr_t(w->m_id)), a);
    iupkrRegisterWindow(b, w);  // present: the old entry stays
    EXPECT_EQ(iupkrElementFromWindow(w), a);
    EXPECT_EQ(iupkrElementFromWindow(nullptr), nullptr);
    EXPECT_EQ(iupkrElementFromId(12345), nullptr);
    IupAnimate(a, 10, 10, IUPKR_ANIM_CURRENT, IUPKR_ANIM_CURRENT, 20, 20, IUPKR_ANIM_CURRENT, IUPKR_ANIM_CURRENT, 100, 0);
    EXPECT_EQ(s_animations->count(a), 1u);
    iupkrUnregisterWindow(w);
    EXPECT_EQ(iupkrElementFromWindow(w), nullptr);
    EXPECT_EQ(s_animations->count(a), 0u);
    iupkrUnregisterWindow(nullptr);  // nothing
    EXPECT_DEATH({ dup2(2, 1); iupkrUnregisterWindow(w); }, "kr:[0-9]+\nExpression: _i != s_wndlookup->end\\(\\)");
    a->handle = nullptr;
    IupDestroy(a);
    IupDestroy(b);
}

TEST_F(Animations, EasedValues)
{
    const struct {
        int mode;
        float b, e;
    } cases[] = {
        {2, 0.5f, 0.8660f}, {2, 0.0f, 0.0f},   {2, 1.0f, 1.0f},    {1, 0.5f, 0.7071f}, {1, 0.8f, 0.4755f},
        {1, 0.0f, 0.0f},    {1, 1.0f, 0.0f},   {0, 0.25f, 0.25f},  {7, 0.3f, 0.3f},    {1, 0.6666f, -0.0003f}, {1, 2.0f / 3.0f, 0.0f}, {1, 0.3333f, 1.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(iupkrAnimationEase(c.mode, c.b), c.e, 2e-4) << c.mode << " " << c.b;
}

TEST_F(Animations, RunsProgressBeforeTheFrameTimeAndEndsOnTargetOrStart)
{
    IupSetFunction("anim", AnimCb());
    for (int mode : {0, 1, 2}) {
        g_callbacks.clear();
        Ihandle* e = IupButton("e", nullptr);
        IupSetAttribute(e, "ANIM_CB", "anim");
        Mapped m;
        ZRWnd* w = m.Map(e);
        w->SetPos(5, 5);
        w->SetSize(10, 10);
        // 1000 ms from (0, 0, 10, 10) to (100, 50, 30, 10): the size changes too.
        IupAnimate(e, 0, 0, 10, 10, 100, 50, 30, 10, 1000, mode);
        EXPECT_GEOMETRY(w, 0, 0, 10, 10);  // the jump to the start
        IupUpdateAnimations(0.5f);         // progress 0 (taken before the time is added)
        EXPECT_GEOMETRY(w, 0, 0, 10, 10);
        IupUpdateAnimations(0.25f);  // progress 0.5
        const float e5 = iupkrAnimationEase(mode, 0.5f);
        EXPECT_GEOMETRY(w, 100 * e5, 50 * e5, 10 + 20 * e5, 10);
        IupUpdateAnimations(0.25f);  // progress 0.75
        EXPECT_TRUE(g_callbacks.empty());
        IupUpdateAnimations(0.0f);  // progress 1: complete
        if (mode == 1)
            EXPECT_GEOMETRY(w, 0, 0, 10, 10);
        else
            EXPECT_GEOMETRY(w, 100, 50, 30, 10);
        EXPECT_EQ(g_callbacks, (std::vector<std::string>{"e:1"}));
        EXPECT_EQ(s_animations->count(e), 0u);
        iupkrUnregisterWindow(w);
        e->handle = nullptr;
        IupDestroy(e);
    }
}

TEST_F(Animations, CurrentValuesZeroDurationAndRestarts)
{
    IupSetFunction("anim", AnimCb());
    Ihandle* e = IupButton("e", nullptr);
    IupSetAttribute(e, "ANIM_CB", "anim");
    Mapped m;
    ZRWnd* w = m.Map(e);
    w->SetPos(3, 4);
    w->SetSize(5, 6);
    const int32_t C = IUPKR_ANIM_CURRENT;

    // All current: a record that changes nothing, still completing with ANIM_CB.
    g_callbacks.clear();
    IupAnimate(e, C, C, C, C, C, C, C, C, 100, 2);
    ASSERT_EQ(s_animations->count(e), 1u);
    EXPECT_EQ(s_animations->at(e).changed, 0u);
    IupUpdateAnimations(0.2f);
    IupUpdateAnimations(0.0f);
    EXPECT_GEOMETRY(w, 3, 4, 5, 6);
    EXPECT_EQ(g_callbacks.size(), 1u);

    // Duration 0 without a record: the target at once and ANIM_CB once.
    g_callbacks.clear();
    IupAnimate(e, C, C, C, C, 30, 40, C, C, 0, 0);
    EXPECT_GEOMETRY(w, 30, 40, 5, 6);
    EXPECT_EQ(g_callbacks.size(), 1u);
    EXPECT_EQ(s_animations->count(e), 0u);
    IupUpdateAnimations(0.1f);
    EXPECT_EQ(g_callbacks.size(), 1u);

    // Duration 0 with a running record: now and again on the next update.
    g_callbacks.clear();
    IupAnimate(e, C, C, C, C, 60, 70, C, C, 1000, 0);
    IupAnimate(e, C, C, C, C, 10, 20, C, C, 0, 0);
    EXPECT_GEOMETRY(w, 10, 20, 5, 6);
    EXPECT_EQ(g_callbacks.size(), 1u);
    IupUpdateAnimations(0.01f);
    EXPECT_EQ(g_callbacks.size(), 2u);
    EXPECT_GEOMETRY(w, 10, 20, 5, 6);

    // A restart keeps the first changed-part bits and starts the timing again.
    IupAnimate(e, C, C, 5, 6, C, C, 50, 60, 1000, 0);  // size only
    EXPECT_EQ(s_animations->at(e).changed, uint32_t(IUPKR_ANIM_SIZE));
    IupUpdateAnimations(0.5f);
    IupAnimate(e, 0, 0, C, C, 100, 100, C, C, 1000, 0);  // now the position: bits stay "size"
    EXPECT_EQ(s_animations->at(e).changed, uint32_t(IUPKR_ANIM_SIZE));
    EXPECT_FLOAT_EQ(s_animations->at(e).elapsed, 0.0f);
    EXPECT_FLOAT_EQ(s_animations->at(e).rate, 1.0f);
    // The restart jumped to the new start (0, 0) because its own comparison saw the position
    // change; the record still animates only the size, from 5 x 6 to 5 x 6, so the widget
    // never travels to (100, 100).
    EXPECT_GEOMETRY(w, 0, 0, 5, 6);
    IupUpdateAnimations(2.0f);
    IupUpdateAnimations(0.0f);
    EXPECT_GEOMETRY(w, 0, 0, 5, 6);
    iupkrUnregisterWindow(w);
    e->handle = nullptr;
    IupDestroy(e);

    // Without a widget nothing happens.
    Ihandle* loose = IupButton("l", nullptr);
    IupAnimate(loose, 0, 0, 0, 0, 1, 1, 1, 1, 100, 0);
    EXPECT_EQ(s_animations->count(loose), 0u);
    IupDestroy(loose);
}

TEST_F(Animations, ADialogMovesByItsDrawingOffset)
{
    IupSetFunction("anim", AnimCb());
    Ihandle* dlg = IupDialog(nullptr);
    iupSetEnv(dlg, "TITLE", "dlg");
    IupSetAttribute(dlg, "ANIM_CB", "anim");
    GDialog widget(nullptr, nullptr);
    widget.SetPos(100, 200);
    widget.SetSize(300, 150);
    dlg->handle = &widget;
    iupkrRegisterWindow(dlg, &widget);
    const int32_t C = IUPKR_ANIM_CURRENT;
    g_callbacks.clear();
    // A bounce from the current offset (0, 0) to (0, -150): the offset moves, the position stays.
    IupAnimate(dlg, C, C, C, C, 0, -150, C, C, 500, 1);
    EXPECT_EQ(s_animations->at(dlg).changed, uint32_t(IUPKR_ANIM_POSITION));
    IupUpdateAnimations(0.25f);
    IupUpdateAnimations(0.25f);  // progress 0.5: bounce 0.7071
    EXPECT_NEAR(widget.m_offset[1], -150 * 0.7071f, 1e-2);
    EXPECT_FLOAT_EQ(widget.m_offset[0], 0.0f);
    EXPECT_GEOMETRY(&widget, 100, 200, 300, 150);
    IupUpdateAnimations(0.0f);
    // Bounce ends where it started, dialogs included.
    EXPECT_FLOAT_EQ(widget.m_offset[1], 0.0f);
    EXPECT_EQ(g_callbacks, (std::vector<std::string>{"dlg:1"}));
    // Linear to the target.
    IupAnimate(dlg, C, C, C, C, 40, 30, C, C, 100, 0);
    IupUpdateAnimations(0.1f);
    IupUpdateAnimations(0.0f);
    EXPECT_FLOAT_EQ(widget.m_offset[0], 40.0f);
    EXPECT_FLOAT_EQ(widget.m_offset[1], 30.0f);
    EXPECT_GEOMETRY(&widget, 100, 200, 300, 150);
    iupkrUnregisterWindow(&widget);
    dlg->handle = nullptr;
}

namespace {

std::vector<Ihandle*>* g_chain = nullptr;
Mapped* g_mapped = nullptr;

// The first completion destroys the next element's widget and element and starts a new
// animation on the one after.
int ChainCb(Ihandle* e, int)
{
    g_callbacks.push_back(StubDriver::Title(e));
    if (!g_chain || g_chain->size() < 3)
        return IUP_DEFAULT;
    Ihandle* victim = (*g_chain)[1];
    Ihandle* restarted = (*g_chain)[2];
    g_chain = nullptr;
    iupkrUnregisterWindow(static_cast<ZRWnd*>(victim->handle));
    victim->handle = nullptr;
    IupDestroy(victim);
    IupAnimate(restarted, 1, 1, 1, 1, 2, 2, 2, 2, 1000, 0);
    return IUP_DEFAULT;
}

}  // namespace

TEST_F(Animations, CallbacksMayDestroyAndStartAnimationsDuringTheWalk)
{
    IupSetFunction("chain", reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(ChainCb)));
    Mapped m;
    g_mapped = &m;
    std::vector<Ihandle*> elements;
    for (const char* t : {"a", "b", "c", "d"}) {
        Ihandle* e = IupButton(t, nullptr);
        IupSetAttribute(e, "ANIM_CB", "chain");
        m.Map(e);
        elements.push_back(e);
    }
    // Records in element (pointer) order; sort so that the first completing one is first.
    std::vector<Ihandle*> sorted = elements;
    std::sort(sorted.begin(), sorted.end());
    for (Ihandle* e : sorted)
        IupAnimate(e, 0, 0, 1, 1, 5, 5, 1, 1, 100, 0);
    std::vector<Ihandle*> chain = sorted;
    g_chain = &chain;
    g_callbacks.clear();
    IupUpdateAnimations(0.2f);  // progress 0: all run
    IupUpdateAnimations(0.0f);  // all complete; the first destroys the second, restarts the third
    const std::string first = StubDriver::Title(sorted[0]);
    const std::string fourth = StubDriver::Title(sorted[3]);
    // The destroyed record is never touched, the restarted one runs on.
    EXPECT_EQ(g_callbacks, (std::vector<std::string>{first, fourth}));
    EXPECT_EQ(s_animations->size(), 1u);
    EXPECT_EQ(s_animations->count(sorted[2]), 1u);
    for (Ihandle* e : {sorted[0], sorted[2], sorted[3]}) {
        iupkrUnregisterWindow(static_cast<ZRWnd*>(e->handle));
        e->handle = nullptr;
        IupDestroy(e);
    }
    g_mapped = nullptr;
}

TEST_F(Names, HandlesAndTheirReverseNames)
{
    Ihandle* a = IupButton("a", nullptr);
    Ihandle* b = IupButton("b", nullptr);
    EXPECT_EQ(IupSetHandle("never", nullptr), nullptr);  // unregistered: nothing changes
    EXPECT_EQ(IupSetHandle("first", a), nullptr);
    EXPECT_EQ(IupSetHandle("second", a), nullptr);
    EXPECT_EQ(IupGetHandle("first"), a);
    EXPECT_EQ(IupGetHandle("second"), a);
    EXPECT_STREQ(IupGetName(a), "second");  // the latest
    EXPECT_EQ(IupSetHandle("first", b), a);  // the previous element
    EXPECT_EQ(IupGetHandle("first"), b);
    EXPECT_EQ(IupSetHandle("second", nullptr), a);
    EXPECT_EQ(IupGetHandle("second"), nullptr);
    EXPECT_EQ(IupGetName(a), nullptr);
    EXPECT_EQ(IupGetHandle(nullptr), nullptr);
    EXPECT_EQ(IupGetName(nullptr), nullptr);
    IupDestroy(a);
    IupDestroy(b);
    EXPECT_EQ(IupGetHandle("first"), nullptr);
}

TEST_F(Names, ListingNeverWritesAtIndexMax)
{
    Ihandle* d = IupDialog(nullptr);
    Ihandle* x = IupButton("x", nullptr);
    Ihandle* y = IupButton("y", nullptr);
    IupSetHandle("n1", d);
    IupSetHandle("n2", x);
    IupSetHandle("n3", y);
    const char* sentinel = "untouched";
    const struct {
        int max, written;
        bool terminated;
    } cases[] = {{2, 2, false}, {3, 3, false}, {5, 3, true}, {0, 0, false}};
    for (const auto& c : cases) {
        std::vector<char*> names(6, const_cast<char*>(sentinel));
        EXPECT_EQ(IupNames(names.data(), c.max), c.written) << c.max;
        for (int i = 0; i < c.written; ++i)
            EXPECT_NE(names[i], sentinel);
        // Index max (here the one after the last name written) is never written.
        EXPECT_EQ(names[c.written], c.terminated ? nullptr : sentinel) << c.max;
    }
    std::vector<char*> dialogs(3, const_cast<char*>(sentinel));
    EXPECT_EQ(IupDialogNames(dialogs.data(), 1), 1);
    EXPECT_STREQ(dialogs[0], "n1");
    EXPECT_EQ(dialogs[1], sentinel);
    EXPECT_EQ(IupDialogNames(dialogs.data(), 3), 1);
    EXPECT_EQ(dialogs[1], nullptr);
    IupDestroy(x);
    IupDestroy(y);
}

namespace {

// A dialog: vbox(text1, hbox(label, button, canvas), radio(vbox(t1, t2)), list) all mapped.
struct Form {
    Ihandle *text1, *label, *button, *canvas, *t1, *t2, *list, *dialog;
    Mapped m;
    Form()
    {
        text1 = IupText(nullptr);
        label = IupLabel("label");
        button = IupButton("button", nullptr);
        canvas = IupCanvas(nullptr);
        t1 = IupToggle("t1", nullptr);
        t2 = IupToggle("t2", nullptr);
        list = IupList(nullptr);
        iupSetEnv(text1, "TITLE", "text1");
        iupSetEnv(canvas, "TITLE", "canvas");
        iupSetEnv(list, "TITLE", "list");
        dialog = IupDialog(IupVbox(text1, IupHbox(label, button, canvas, nullptr), IupRadio(IupVbox(t1, t2, nullptr)),
                                   list, nullptr));
        for (Ihandle* e : {dialog, text1, label, button, canvas, t1, t2, list})
            m.Map(e);
        IupSetAttribute(t2, "VALUE", "ON");
    }
    ~Form()
    {
        for (auto& w : m.widgets)
            iupkrUnregisterWindow(w.get());
        for (Ihandle* e : {dialog, text1, label, button, canvas, t1, t2, list})
            e->handle = nullptr;
        IupDestroy(dialog);
    }
};

}  // namespace

TEST_F(Focus, NextAndPreviousFieldsInDialogOrderWrappingAround)
{
    Form f;
    // Order: text1, button, canvas, t2 (t1 is not the selected toggle), list.
    const std::vector<Ihandle*> order = {f.text1, f.button, f.canvas, f.t2, f.list};
    for (size_t i = 0; i < order.size(); ++i) {
        Ihandle* next = order[(i + 1) % order.size()];
        EXPECT_EQ(IupNextField(order[i]), next) << i;
        EXPECT_EQ(IupGetFocus(), next);
    }
    for (size_t i = 0; i < order.size(); ++i) {
        Ihandle* previous = order[(i + order.size() - 1) % order.size()];
        EXPECT_EQ(IupPreviousField(order[i]), previous) << i;
        EXPECT_EQ(IupGetFocus(), previous);
    }
    EXPECT_EQ(iupFirstFocusable(f.dialog), f.text1);
    EXPECT_EQ(iupFirstFocusable(f.t1), nullptr);
    // An inactive field is skipped; a field that is not in the order has no previous.
    IupSetAttribute(f.button, "ACTIVE", "no");
    EXPECT_EQ(IupNextField(f.text1), f.canvas);
    EXPECT_EQ(IupPreviousField(f.button), nullptr);
    EXPECT_EQ(IupNextField(nullptr), nullptr);
    EXPECT_EQ(IupPreviousField(nullptr), nullptr);
}

TEST_F(Focus, SetFocusPassesAHiddenControlOnAndNoFieldLeavesTheFocus)
{
    Form f;
    EXPECT_EQ(IupSetFocus(f.button), nullptr);  // nobody had it
    EXPECT_EQ(IupGetFocus(), f.button);
    EXPECT_EQ(IupSetFocus(f.canvas), f.button);  // the previous focus element
    IupSetAttribute(f.t2, "VISIBLE", "NO");
    EXPECT_EQ(IupSetFocus(f.t2), nullptr);  // hidden: the next field takes it
    EXPECT_EQ(IupGetFocus(), f.list);
    EXPECT_EQ(IupSetFocus(f.label), nullptr);  // a label cannot take it: passed on
    EXPECT_EQ(IupGetFocus(), f.button);
    Ihandle* unmapped = IupButton("u", nullptr);
    EXPECT_EQ(IupSetFocus(unmapped), nullptr);
    EXPECT_EQ(IupGetFocus(), f.button);
    IupDestroy(unmapped);

    // A dialog with no focusable control: null, the focus stays.
    Ihandle* lonely = IupLabel("only");
    Ihandle* empty = IupDialog(IupHbox(lonely, nullptr));
    Mapped m;
    m.Map(empty);
    m.Map(lonely);
    EXPECT_EQ(IupNextField(lonely), nullptr);
    EXPECT_EQ(IupPreviousField(lonely), nullptr);
    EXPECT_EQ(IupGetFocus(), f.button);
    for (auto& w : m.widgets)
        iupkrUnregisterWindow(w.get());
    empty->handle = lonely->handle = nullptr;
    IupDestroy(empty);
    f.button->handle = nullptr;  // the focus target dies with the form's widgets
}

TEST_F(Focus, MatrixIsFocusableButNeverFirst)
{
    Iclass* ic = iupCpiCreateClass("matrix", "n");
    iupCpiSetClassMethod(ic, "CREATE", reinterpret_cast<Imethod>(+[](Iclass*, void**) { return IupUser(); }));
    Ihandle* mat = IupCreate("matrix");
    Ihandle* dlg = IupDialog(IupVbox(mat, nullptr));
    Mapped m;
    m.Map(dlg);
    m.Map(mat);
    EXPECT_EQ(iupIsFocusable(mat), 1);
    EXPECT_EQ(iupFirstFocusable(mat), nullptr);
    EXPECT_EQ(iupFirstFocusable(dlg), nullptr);
    IupSetAttribute(mat, "ACTIVE", "OFF");
    EXPECT_EQ(iupIsFocusable(mat), 0);
    IupSetAttribute(mat, "ACTIVE", "whatever");  // unrecognised values count as yes
    EXPECT_EQ(iupIsFocusable(mat), 1);
    for (auto& w : m.widgets)
        iupkrUnregisterWindow(w.get());
    dlg->handle = mat->handle = nullptr;
}
