// Drag and drop between the controls of a script's dialog: three canvases (the source and two
// targets) on the recording renderer, the pointer moved and the buttons changed by calling the
// drag's input entry points as the game's input handlers do, the game's cursor widget watched
// for its image; a list and a button as targets in a dialog of their own.
#include "iupluatest.h"

#include <string>

#include <algorithm>

#include "iup/controls/iupkr_drag.h"
#include "iup/controls/iupkr_hosthooks.h"
#include "iup/driver/iupkr_tables.h"
#include "tests/support/capturelog.h"
#include "zr/zriface/dialoglists.h"
#include "zr/zriface/gmouse.h"

namespace {

// The index of an image is the number `Cursor()` reports. The tests expect an effect of one bit to
// pick the image after that bit's position: 1 gives 1, 2 gives 2, 4 gives 3 and 8 gives 4. Image 0
// is the one shown once a drag has ended.
const char* const kCursorNames[] = {"images/c0.png", "images/c1.png", "images/c2.png", "images/c3.png",
                                    "images/c4.png", nullptr};
const float kHotSpots[10] = {};

// Static because the cursor and modifier hooks are lambdas without captures and can reach nothing
// that belongs to the fixture. SetUp creates the mouse for each test and TearDown deletes it.
GMouse* s_mouse = nullptr;
uint32_t s_modifiers = 0;

// Every drag callback of the three canvases writes a line to `heard`; `answers["b.enter"]` and
// the like choose what a handler answers (unset: the default below; 'nil': nothing).
const char kScript[] = R"(
src = iup.canvas{ rastersize = '100x60' }
b = iup.canvas{ rastersize = '100x60' }
c = iup.canvas{ rastersize = '100x60' }
dlg = iup.dialog{ iup.hbox{ src, b, c; gap = 20 } }
dlg:showxy(0, 0)
heard = {}
answers = {}
local function add(s) heard[#heard + 1] = s end
local function name(o) return o == src and 'src' or o == b and 'b' or o == c and 'c' or '?' end
local function answer(o, what, default)
  local v = answers[name(o) .. '.' .. what]
  if v == nil then return default end
  if v == 'nil' then return nil end
  return v
end
for _, o in ipairs{ src, b, c } do
  o.dragenter_cb = function(self, data, x, y, keys, effects)
    entered = data
    add(name(self) .. ' enter ' .. keys .. ' ' .. effects)
    return answer(self, 'enter', 2)
  end
  o.dragover_cb = function(self, x, y, keys, effects)
    add(name(self) .. ' over ' .. keys .. ' ' .. effects)
    return answer(self, 'over', 2)
  end
  o.dragleave_cb = function(self) add(name(self) .. ' leave') end
  o.drop_cb = function(self, data, x, y, keys, effects)
    dropped = data
    add(name(self) .. ' drop ' .. keys .. ' ' .. effects)
    return answer(self, 'drop', 2)
  end
  o.querycontinuedrag_cb = function(self, first, keys)
    add(name(self) .. ' query ' .. first .. ' ' .. keys)
    return answer(self, 'query', 1)
  end
  o.givefeedback_cb = function(self, effect)
    add(name(self) .. ' feedback ' .. effect)
    return answer(self, 'feedback', 0)
  end
  o.dragresult_cb = function(self, effect)
    add(name(self) .. ' result ' .. effect)
    local again = answers['again']
    if again then answers['again'] = nil iup.DoDragDrop(again, c.handle, 2) end
  end
end
)";

// Gives each test a shown dialog with three canvases and a fake pointer. A test sets `answers`,
// drives the drag through the input entry points and compares `Heard()` with the exact sequence of
// callbacks, so a changed order fails as surely as a missing call.
class DragDropTest : public IupLuaWidgetTest {
protected:
    void SetUp() override
    {
        IupLuaWidgetTest::SetUp();
        // Without `sup` nothing below is set up, and TearDown tests the same pointer so that it
        // undoes nothing that was not done.
        if (!sup)
            return;
        InitDialogLists();
        s_mouse = new GMouse(kCursorNames, kHotSpots);
        s_modifiers = 0;
        // Both hooks must be in place before a drag starts, because the start takes the pointer
        // and the modifier keys from them instead of from arguments.
        iupkrSetCursorQuery([] { return s_mouse; });
        iupkrSetModifierQuery([] { return s_modifiers; });
        Run(kScript);
        for (const char* n : {"src", "b", "c"}) {
            ZRWnd* w = Widget(n);
            ASSERT_NE(w, nullptr) << n;
            // Five units in from the corner lies inside the canvas. The tests depend on this
            // lookup finding the canvas, so a layout problem shows up here and not as a puzzling
            // list of callbacks.
            ZRWnd* under = FindDialogWindowAt(w->m_x + 5, w->m_y + 5);
            ASSERT_NE(under, nullptr) << n;
            ASSERT_EQ(iupkrElementFromWindow(under), Element(n)) << "the canvas itself is the window under the pointer";
        }
    }
    void TearDown() override
    {
        if (sup) {
            // The order matters: the drag ends while its canvases, the script state and the cursor
            // still exist, then the dialog goes, and the hooks are cleared before the mouse they
            // return is deleted. The base class comes last because `Run` still needs its state.
            iupkrDragCancel();
            Run("dlg:destroy()");
            iupkrSetCursorQuery(nullptr);
            iupkrSetModifierQuery(nullptr);
            delete s_mouse;
            s_mouse = nullptr;
            FreeDialogLists();
        }
        IupLuaWidgetTest::TearDown();
    }
    ZRWnd* Widget(const char* global)
    {
        Ihandle* e = Element(global);
        // The element's handle is its widget; it is null for an element that has not been mapped,
        // and the caller gets null then too.
        return e ? static_cast<ZRWnd*>(e->handle) : nullptr;
    }
    // The middle of a canvas, and the pointer put there.
    float X(const char* n) { return Widget(n)->m_x + Widget(n)->m_width / 2; }
    float Y(const char* n) { return Widget(n)->m_y + Widget(n)->m_height / 2; }
    // Moves the cursor widget without reporting any motion. It decides what the next start finds
    // under the pointer.
    void PointAt(const char* n) { s_mouse->SetCursorPos(X(n), Y(n)); }
    // Reports a motion to the middle of a canvas without moving the cursor widget. The result is
    // the answer of the source's feedback handler, or 0 where there is none.
    int MoveTo(const char* n, unsigned state = 9) { return iupkrDragMotion(state, X(n), Y(n)); }
    // Starts dragging `item` (a Lua expression) from src with the allowed effects.
    void Start(int effects, const char* item = "'item'")
    {
        // The dragged value stays reachable as `answers.value`, so a test can later compare it by
        // identity with what the handlers received. The key has no dot and so cannot clash with a
        // handler's answer such as 'b.enter'.
        Run(std::string("answers.value = ") + item + " iup.DoDragDrop(answers.value, src.handle, " +
            std::to_string(effects) + ")");
    }
    // The lines heard since the last call, joined by " | ".
    std::string Heard()
    {
        const std::string s = Eval("return table.concat(heard, ' | ')");
        // Reading also empties the list. A bare `Heard()` in a test therefore throws away the
        // lines of the preparation.
        Run("heard = {}");
        return s;
    }
    int Cursor() { return s_mouse->GetCurrentIndex(); }
};

}  // namespace

TEST_F(DragDropTest, MovingAcrossControlsLeavesBeforeItEntersThenGivesFeedback)
{
    PointAt("b");
    // The handlers receive the state as a signed int, so this top bit reads -2147483648 in the
    // script.
    s_modifiers = 0x80000000u;
    // Allowed effects 6 are the bits 4 and 2. The enter handler's default answer 2 is among them,
    // which makes it the effect passed to the feedback.
    Start(6);
    EXPECT_TRUE(iupkrDragActive());
    EXPECT_EQ(Heard(), "b enter -2147483648 6 | src feedback 2")
        << "the start moves once with the modifier keys as the state";
    EXPECT_EQ(Cursor(), 2);

    Run("answers['c.enter'] = 4");
    EXPECT_EQ(MoveTo("c"), 0);
    EXPECT_EQ(Heard(), "b leave | c enter 9 6 | src feedback 4");
    EXPECT_EQ(Cursor(), 3);
    // The drag remembers its target by window id, not by pointer.
    EXPECT_EQ(iupkrGetDragState().target, uintptr_t(Widget("c")->m_id));

    // The target answers 6 and the source 7, two different numbers, so the checks below can tell
    // the effect from the motion's own result.
    Run("answers['c.over'] = 6 answers['src.feedback'] = 7");
    EXPECT_EQ(MoveTo("c", 8), 7) << "the motion answers the source's feedback";
    EXPECT_EQ(Heard(), "c over 8 6 | src feedback 6");
    EXPECT_EQ(Cursor(), 3) << "an effect of several bits leaves the cursor";

    // Off every dialog: the old target is left and the effect is 1.
    Run("answers['src.feedback'] = nil");
    // This point lies far outside the dialog, so there is no window under the pointer and nothing
    // to enter.
    EXPECT_EQ(iupkrDragMotion(9, 2000, 2000), 0);
    EXPECT_EQ(Heard(), "c leave | src feedback 1");
    EXPECT_EQ(iupkrGetDragState().target, 0u);
    EXPECT_EQ(Cursor(), 1);
    EXPECT_EQ(iupkrDragMotion(9, 2001, 2000), 0);
    EXPECT_EQ(Heard(), "src feedback 1") << "still nothing under the pointer: no over";

    // The source is a target like any other.
    EXPECT_EQ(MoveTo("src"), 0);
    EXPECT_EQ(Heard(), "src enter 9 6 | src feedback 2");
}

TEST_F(DragDropTest, AnAnswerCountsWhenItIsNotNegativeAndSharesABitWithTheAllowedEffects)
{
    struct Case {
        const char* answer;  // a Lua value; "none": the target has no callback
        // With 6 allowed, 12 & 6 is 4, so 12 counts and is passed on whole, not cut down to 4. 8 &
        // 6 is 0, so it becomes 1. -1 shares both bits but is negative, and so is the -2 that
        // stands for a handler answering nothing.
        int effect;
    } cases[] = {{"-1", 1}, {"0", 1}, {"4", 4}, {"12", 12}, {"8", 1}, {"'nil'", 1}, {"none", 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.answer);
        // Starting over the source makes the first move to b an enter and the second an over, so
        // each row checks both answers.
        PointAt("src");
        Start(6);
        Heard();
        // The removed callbacks are not put back, so this row has to stay the last one.
        if (std::string(k.answer) == "none") {
            IupSetAttribute(Element("b"), "DRAGENTER_CB", nullptr);
            IupSetAttribute(Element("b"), "DRAGOVER_CB", nullptr);
        } else {
            Run(std::string("answers['b.enter'] = ") + k.answer + " answers['b.over'] = " + k.answer);
        }
        MoveTo("b");
        MoveTo("b");
        const std::string e = std::to_string(k.effect);
        const std::string enter = std::string(k.answer) == "none" ? "" : "b enter 9 6 | ";
        const std::string over = std::string(k.answer) == "none" ? "" : "b over 9 6 | ";
        EXPECT_EQ(Heard(), "src leave | " + enter + "src feedback " + e + " | " + over + "src feedback " + e);
        // Ends this row's drag; the leave and result lines it causes are dropped so that the next
        // row begins with an empty list.
        iupkrDragCancel();
        Heard();
    }
}

TEST_F(DragDropTest, FeedbackAnsweringOneKeepsTheCursorAndWithoutTheCallbackAnswersZero)
{
    PointAt("b");
    Run("answers['b.enter'] = 8 answers['b.over'] = 2");
    // 10 is 8 + 2, so the enter answer 8 and the over answer 2 are both allowed. The effect moves
    // from 8 to 2 while the cursor is being watched.
    Start(10);
    EXPECT_EQ(Cursor(), 4);
    Run("answers['src.feedback'] = 1");
    EXPECT_EQ(MoveTo("b"), 1);
    EXPECT_EQ(Cursor(), 4) << "the source set the cursor itself";
    // With the handler gone the motion answers 0, and the cursor follows the effect again: 2 picks
    // image 2.
    IupSetAttribute(Element("src"), "GIVEFEEDBACK_CB", nullptr);
    EXPECT_EQ(MoveTo("b"), 0);
    EXPECT_EQ(Cursor(), 2);
}

// The table fixes what each answer does: 2 drops, 3 cancels, 0 and 4 leave the drag as it is, and
// 1 or a negative number carries on with a normal motion over the target.
TEST_F(DragDropTest, TheSourcesQueryAnswerGoesOnDropsCancelsOrDoesNothing)
{
    struct Case {
        const char* query;
        const char* heard;
        bool active;
    } cases[] = {
        {"0", "src query 0 8", true},
        {"1", "src query 0 8 | b over 8 6 | src feedback 2", true},
        {"-5", "src query 0 8 | b over 8 6 | src feedback 2", true},
        {"2", "src query 0 8 | b drop 8 6 | src result 2", false},
        {"3", "src query 0 8 | b leave | src result 1", false},
        {"4", "src query 0 8", true},
        {"'nil'", "src query 0 8 | b over 8 6 | src feedback 2", true},  // nothing: -2, as 1
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.query);
        PointAt("b");
        // The pointer is already on b, so the start makes b the target. The rows can then expect
        // an over, a drop or a leave with no enter before it.
        Start(6);
        Heard();
        Run(std::string("answers['src.query'] = ") + k.query);
        iupkrDragQueryContinue(L, 0, 8, X("b"), Y("b"));
        EXPECT_EQ(Heard(), k.heard);
        EXPECT_EQ(iupkrDragActive(), k.active);
        // While the drag goes on, the cursor shows image 2 for effect 2; a drop or a cancel puts
        // it back to image 0.
        EXPECT_EQ(Cursor(), k.active ? 2 : 0);
        iupkrDragCancel();
        Heard();
        // The handlers look `answers` up as a global on each call, so a new table resets them. The
        // next start stores its value in the new table.
        Run("answers = {}");
    }
}

TEST_F(DragDropTest, ADropHandsOverTheVeryValueAndThenTellsTheSourceTheDropsEffect)
{
    PointAt("b");
    // A table is dragged because only identity can show that the very same value arrived; an equal
    // string would prove nothing.
    Start(6, "{ name = 'crate' }");
    MoveTo("c");
    Heard();
    // Read before the drop, which resets the field to -2, the value of LUA_NOREF. The number is
    // needed later to look into the registry slot.
    const int ref = iupkrGetDragState().dataRef;
    EXPECT_NE(ref, -2);
    Run("answers['c.drop'] = 4 answers['src.query'] = 2");
    // 0x20000008 is 536870920: the high bit must reach both the query and the drop handler along
    // with the low ones.
    iupkrDragQueryContinue(L, 0, 0x20000008u, X("c"), Y("c"));
    EXPECT_EQ(Heard(), "src query 0 536870920 | c drop 536870920 6 | src result 4") << "no leave before the drop";
    EXPECT_EQ(Eval("return rawequal(dropped, answers.value) and rawequal(entered, answers.value)"), "true");
    const IupkrDragState& s = iupkrGetDragState();
    EXPECT_EQ(s.active, 0);
    EXPECT_EQ(s.dataRef, -2);
    EXPECT_EQ(s.source, 0u);
    EXPECT_EQ(s.target, 0u);
    EXPECT_EQ(Cursor(), 0);
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    // luaL_unref may reuse a freed slot for its own list of free numbers, so the check is that the
    // table is gone, not that the slot is nil.
    EXPECT_FALSE(lua_istable(L, -1)) << "the registry let go of the value";
    lua_pop(L, 1);

    // Nothing runs once the drag is over.
    EXPECT_EQ(MoveTo("b"), 0);
    iupkrDragQueryContinue(L, 0, 8, X("b"), Y("b"));
    EXPECT_EQ(Heard(), "");

    // A drop with no target, and one on a target without DROP_CB: effect 1.
    Start(6);
    iupkrDragMotion(9, 2000, 2000);
    Heard();
    // 'src.query' is still 2 from above, so this query and the next one both ask for a drop.
    iupkrDragQueryContinue(L, 0, 8, 2000, 2000);
    EXPECT_EQ(Heard(), "src query 0 8 | src result 1");
    IupSetAttribute(Element("b"), "DROP_CB", nullptr);
    PointAt("b");
    Start(6);
    Heard();
    iupkrDragQueryContinue(L, 0, 8, X("b"), Y("b"));
    EXPECT_EQ(Heard(), "src query 0 8 | src result 1");
}

TEST_F(DragDropTest, CancelLeavesTheTargetAndTellsTheSourceOneAndIdleCancelCallsNothing)
{
    PointAt("b");
    Start(6);
    Heard();
    const int ref = iupkrGetDragState().dataRef;
    Run("iup.CancelDragDrop()");
    EXPECT_EQ(Heard(), "b leave | src result 1");
    EXPECT_FALSE(iupkrDragActive());
    EXPECT_EQ(iupkrGetDragState().dataRef, -2);
    EXPECT_EQ(Cursor(), 0);
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    // A released slot may hold a number, and lua_isstring accepts numbers too, so the text itself
    // is compared.
    EXPECT_FALSE(lua_isstring(L, -1) && std::string(lua_tostring(L, -1)) == "item");
    lua_pop(L, 1);

    // Image 3 is neither the idle image 0 nor the one a drag left behind, so an idle cancel that
    // touched the cursor would show.
    s_mouse->SetCursor(3);
    EXPECT_EQ(Eval("return select('#', iup.CancelDragDrop())"), "0");
    EXPECT_EQ(Heard(), "");
    EXPECT_EQ(Cursor(), 3) << "with no drag the cursor stays";
    EXPECT_FALSE(iupkrDragActive());
    EXPECT_EQ(iupkrGetDragState().dataRef, -2);

    // Without a target only the source hears the cancel.
    Start(6);
    iupkrDragMotion(9, 2000, 2000);
    Heard();
    iupkrDragCancel();
    EXPECT_EQ(Heard(), "src result 1");
}

TEST_F(DragDropTest, ANewStartReplacesTheValueAndTheSourceWithoutTellingTheOldOne)
{
    PointAt("b");
    Start(6, "'first'");
    const int first = iupkrGetDragState().dataRef;
    Heard();
    // The pointer is still on b, which was the target already, yet b hears an enter again, now
    // with the new allowed effects 2. src hears neither a result nor a feedback.
    Run("second = { 2 } iup.DoDragDrop(second, c.handle, 2)");
    EXPECT_EQ(Heard(), "b enter 0 2 | c feedback 2")
        << "the target starts afresh (the old one is not left); the new source hears the feedback";
    EXPECT_EQ(iupkrGetDragState().source, uintptr_t(Widget("c")->m_id));
    EXPECT_NE(iupkrGetDragState().dataRef, -2);
    lua_rawgeti(L, LUA_REGISTRYINDEX, first);
    EXPECT_FALSE(lua_isstring(L, -1) && std::string(lua_tostring(L, -1)) == "first") << "the old value released";
    lua_pop(L, 1);
    Run("answers['c.query'] = 2");
    iupkrDragQueryContinue(L, 0, 8, X("b"), Y("b"));
    EXPECT_EQ(Heard(), "c query 0 8 | b drop 8 2 | c result 2");
    EXPECT_EQ(Eval("return rawequal(dropped, second)"), "true");
}

TEST_F(DragDropTest, AResultHandlerThatStartsADragKeepsIt)
{
    PointAt("b");
    Start(6);
    Heard();
    // `again` makes the result handler call DoDragDrop while the first drag is still finishing.
    // The handler clears it first, so the chain stops after one restart.
    Run("answers.again = 'next' answers['src.query'] = 2");
    iupkrDragQueryContinue(L, 0, 8, X("b"), Y("b"));
    EXPECT_EQ(Heard(), "src query 0 8 | b drop 8 6 | src result 2 | b enter 0 2 | c feedback 2");
    EXPECT_TRUE(iupkrDragActive());
    EXPECT_EQ(iupkrGetDragState().source, uintptr_t(Widget("c")->m_id));
    // The reset to image 0 belongs to the finished drag; happening after the result handler, it
    // would wipe out the new drag's cursor.
    EXPECT_EQ(Cursor(), 2);
}

TEST_F(DragDropTest, DoDragDropAnswersItsLastArgumentAndAnUnmappedElementStartsNothing)
{
    PointAt("b");
    EXPECT_EQ(Eval("return select('#', iup.DoDragDrop('x', src.handle, 6))"), "1");
    EXPECT_EQ(Eval("return iup.DoDragDrop('x', src.handle, 6)"), "6");
    // With two arguments the last one is the source's handle, so that is what comes back.
    EXPECT_EQ(Eval("return rawequal(iup.DoDragDrop('x', src.handle), src.handle)"), "true");
    iupkrDragCancel();
    Heard();

    // The canvas is constructed but never placed in a dialog or shown, so it has no window to drag
    // from.
    Run("loose = iup.canvas{}");
    const std::string out = LogOf([&] { EXPECT_EQ(Eval("return iup.DoDragDrop('x', loose.handle, 6)"), "6"); });
    EXPECT_FALSE(iupkrDragActive());
    EXPECT_EQ(Heard(), "");
    EXPECT_NE(out.find("iup.DoDragDrop"), std::string::npos) << out;
    // A refused start writes exactly one line to the log, which names the function.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(Eval("return iup.DoDragDrop('x', 42, 6)").find("iup handle expected"), std::string::npos);
    Run("loose:destroy()");
}

TEST_F(DragDropTest, AListWithItemsAndAButtonAreDropTargetsUnderThePointer)
{
    // `add2` is a global defined after the handlers; that works because they look it up when they
    // run. The `add` of the first script is local to its chunk and cannot be seen from here.
    Run(R"(
      tl = iup.list{ rastersize = '100x60' }
      tb = iup.button{ title = 'Go', rastersize = '100x40' }
      d2 = iup.dialog{ iup.hbox{ tl, tb } }
      d2:showxy(400, 300)
      iup.SetAttribute(tl.handle, '1', 'alpha') iup.SetAttribute(tl.handle, '2', 'beta')
      for n, o in pairs{ tl = tl, tb = tb } do
        o.dragenter_cb = function(self, data, x, y, keys, effects) add2(n .. ' enter ' .. effects) return 2 end
        o.dragover_cb = function(self, x, y, keys, effects) add2(n .. ' over') return 2 end
        o.dragleave_cb = function(self) add2(n .. ' leave') end
        o.drop_cb = function(self, data, x, y, keys, effects)
          add2(n .. ' drop ' .. tostring(rawequal(data, answers.value))) return 2
        end
      end
      function add2(s) heard[#heard + 1] = s end
    )");
    Start(6, "{}");
    Heard();
    // Over the list's first item, then its middle, then the button, then back onto the list.
    EXPECT_EQ(iupkrDragMotion(9, X("tl"), Widget("tl")->m_y + 5), 0);
    EXPECT_EQ(Heard(), "tl enter 6 | src feedback 2");
    EXPECT_EQ(MoveTo("tl"), 0);
    EXPECT_EQ(Heard(), "tl over | src feedback 2") << "the list stays the target over its rows";
    EXPECT_EQ(MoveTo("tb"), 0);
    EXPECT_EQ(Heard(), "tl leave | tb enter 6 | src feedback 2");
    EXPECT_EQ(MoveTo("tl"), 0);
    Heard();
    Run("answers['src.query'] = 2");
    // The 0 before the coordinates is the key state, which the query handler prints back; the drop
    // lands on the list because it is the current target.
    iupkrDragQueryContinue(L, 0, 0, X("tl"), Y("tl"));
    EXPECT_EQ(Heard(), "src query 0 0 | tl drop true | src result 2");
    // TearDown destroys `dlg` alone, so this dialog has to be removed here.
    Run("d2:destroy()");
}
