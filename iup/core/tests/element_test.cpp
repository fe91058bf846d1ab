// Elements, classes, the tree, destruction and the open-dialog list.
#include <random>
#include <string>
#include <vector>

#include "iup/tests/iuptest.h"

namespace {

using Elements = IupTest;

// Points at the vector of the running test, because a DESTROY method is given the element and
// nothing else. A test sets it before the first recorded destruction and clears it at its end.
std::vector<std::string>* g_order = nullptr;

// Runs as a class DESTROY, while the title can still be read. RandomTreesBuildDetachAndDestroy
// cuts the 8 characters of "DESTROY " off again, so the prefix must keep its length.
void RecordDestroy(Ihandle* e) { g_order->push_back("DESTROY " + StubDriver::Title(e)); }

// A CREATE method whose first parameter, if there is one, is the title. It is stored as a copy
// because a caller may pass a buffer that dies soon, such as the loop's string in the random test.
Ihandle* CreateUserWithTitle(Iclass*, void** params)
{
    Ihandle* e = IupUser();
    if (params && params[0])
        IupStoreAttribute(e, "TITLE", static_cast<const char*>(params[0]));
    return e;
}

}  // namespace

TEST_F(Elements, CreationByNameLowerCasesAndBuildsTheBuiltInKinds)
{
    const struct {
        const char* name;
        const char* type;
        // The ALIGNMENT a new element of the kind starts with, or null where it has none.
        const char* alignment;
    } cases[] = {
        {"Button", BUTTON_, nullptr}, {"TOGGLE", TOGGLE_, nullptr}, {"item", ITEM_, nullptr},
        {"canvas", CANVAS_, nullptr}, {"List", LIST_, nullptr},     {"label", LABEL_, "ALEFT"},
        {"text", TEXT_, "ALEFT"},     {"MultiLine", MULTILINE_, "ALEFT"}, {"hbox", HBOX_, "ATOP"},
        {"VBOX", VBOX_, "ALEFT"},     {"zbox", ZBOX_, "NE"},        {"menu", MENU_, nullptr},
        {"fill", FILL_, nullptr},     {"separator", SEPARATOR_, nullptr}, {"user", USER_, nullptr},
        {"frame", FRAME_, nullptr},   {"radio", RADIO_, nullptr},   {"submenu", SUBMENU_, nullptr},
        {"dialog", DIALOG_, nullptr},
    };
    for (const auto& c : cases) {
        Ihandle* e = IupCreate(c.name);
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_EQ(e->type, c.type) << c.name;  // interned: compared by pointer
        EXPECT_EQ(IupGetAttribute(e, "TITLE"), nullptr);
        EXPECT_EQ(IupGetAttribute(e, "ACTION"), nullptr);
        if (c.alignment)
            EXPECT_STREQ(IupGetAttribute(e, "ALIGNMENT"), c.alignment) << c.name;
        else
            EXPECT_EQ(IupGetAttribute(e, "ALIGNMENT"), nullptr) << c.name;
        EXPECT_EQ(e->number, -1);
        EXPECT_EQ(e->firstchild, nullptr);
        IupDestroy(e);
    }
    // Not created by name, and nothing registered under these.
    EXPECT_EQ(IupCreate("image"), nullptr);
    EXPECT_EQ(IupCreate("color"), nullptr);
    EXPECT_EQ(IupCreate("keyaction"), nullptr);
    EXPECT_EQ(IupCreate(""), nullptr);

    Ihandle* child = IupButton("b", nullptr);
    // The parameter list ends with a null. Children passed in it are linked under the new element,
    // so destroying the frame takes the button along.
    void* params[] = {child, nullptr};
    Ihandle* frame = IupCreatev("frame", params);
    EXPECT_EQ(frame->firstchild, child);
    EXPECT_EQ(child->parent, frame);
    IupDestroy(frame);

    Ihandle* a = IupLabel("a");
    Ihandle* b = IupLabel("b");
    // The same list as separate arguments, again ended by a null; the children become brothers in
    // argument order.
    Ihandle* box = IupCreatep("vbox", a, b, nullptr);
    EXPECT_EQ(box->firstchild, a);
    EXPECT_EQ(a->brother, b);
    IupDestroy(box);
}

TEST_F(Elements, ConstructorsSetTheirCreationAttributes)
{
    char title[] = "OK";
    Ihandle* b = IupButton(title, "act");
    title[0] = 'X';  // stored as copies
    EXPECT_STREQ(IupGetAttribute(b, "TITLE"), "OK");
    EXPECT_STREQ(IupGetAttribute(b, "ACTION"), "act");
    IupDestroy(b);

    Ihandle* c = IupColor(255, 128, 7);
    unsigned r = 0, g = 0, bl = 0;
    // IupGetRGB is given a text, so the colour element is reachable only once it has a name; the
    // three numbers are then read from the element called "orange".
    IupSetHandle("orange", c);
    EXPECT_EQ(IupGetRGB("orange", &r, &g, &bl), 1);
    EXPECT_EQ(r, 255u);
    EXPECT_EQ(g, 128u);
    EXPECT_EQ(bl, 7u);
    IupDestroy(c);
    // The name went away with the element, so the same text is no colour any more.
    EXPECT_EQ(IupGetRGB("orange", &r, &g, &bl), 0);

    // A box skips a child that has a parent and is still created.
    Ihandle* x = IupLabel("x");
    Ihandle* first = IupHbox(x, nullptr);
    Ihandle* y = IupLabel("y");
    Ihandle* second = IupHbox(x, y, nullptr);
    EXPECT_EQ(second->firstchild, y);
    EXPECT_EQ(x->parent, first);
    IupDestroy(first);
    IupDestroy(second);
}

TEST_F(Elements, ImageRecordsItsBufferAndSize)
{
    const unsigned char pixels[6] = {1, 2, 3, 4, 5, 6};
    Ihandle* img = IupImage(3, 2, pixels);
    // One byte per pixel: 3 * 2 = 6, the length of the array.
    EXPECT_EQ(img->datasize, 6u);
    EXPECT_EQ(img->imagewidth, 3u);
    EXPECT_EQ(img->imageheight, 2u);
    EXPECT_STREQ(IupGetAttribute(img, "WIDTH"), "3");
    EXPECT_EQ(iupTableGetHeight(img->env), 2);
    ASSERT_NE(img->data, nullptr);
    // The last byte, index 5, must hold 6, which shows that the data reaches to the end of the
    // buffer.
    EXPECT_EQ(static_cast<unsigned char*>(img->data)[5], 6);
    IupDestroy(img);

    // A product that overflows makes no buffer instead of a short one.
    Ihandle* huge = IupImage(0xFFFFFFFFu, 0xFFFFFFFFu, nullptr);
    EXPECT_EQ(huge->data, nullptr);
    EXPECT_EQ(huge->datasize, 0u);
    // The width is kept although there is no buffer, so code that reads pixels must test data or
    // datasize and not the dimensions.
    EXPECT_EQ(huge->imagewidth, 0xFFFFFFFFu);
    IupDestroy(huge);
}

TEST_F(Elements, ClassesRegisterTheirMethodsCaseSensitively)
{
    Iclass* ic = iupCpiCreateClass("Gauge", "n");
    ASSERT_NE(ic, nullptr);
    EXPECT_EQ(iupCpiCreateClass("Gauge", nullptr), nullptr);  // the first stays
    EXPECT_EQ(iupCpiGetClass("Gauge"), ic);
    EXPECT_STREQ(iupCpiGetClassName(ic), "Gauge");
    EXPECT_STREQ(iupCpiGetClassFormat(ic), "n");
    EXPECT_EQ(iupLexGetClass("gauge"), ic);  // the keyword table holds the lower-cased name

    // A new class starts with default methods in some slots and none in others, such as POPUP.
    // Methods are kept under one general function type, hence the casts here and at each
    // registration.
    EXPECT_EQ(iupCpiGetClassMethod(ic, "SETCURRENTSIZE"), reinterpret_cast<Imethod>(iupCpiDefaultSetCurrentSize));
    EXPECT_EQ(iupCpiGetClassMethod(ic, "POPUP"), nullptr);
    EXPECT_EQ(iupCpiGetClassMethod(ic, "create"), nullptr);
    // The answer is 1 for a new method name and 0 when an existing one is replaced. "create" is
    // therefore a further entry and leaves the default under "CREATE" alone.
    EXPECT_EQ(iupCpiSetClassMethod(ic, "create", reinterpret_cast<Imethod>(CreateUserWithTitle)), 1);
    EXPECT_EQ(iupCpiGetClassMethod(ic, "CREATE"), reinterpret_cast<Imethod>(iupCpiDefaultCreate));
    EXPECT_EQ(iupCpiSetClassMethod(ic, "CREATE", reinterpret_cast<Imethod>(CreateUserWithTitle)), 0);

    // Creation looks up the lower-cased name; the registry keeps names as written, so
    // "Gauge" is not found that way.
    EXPECT_EQ(IupCreate("GAUGE"), nullptr);
    Iclass* lower = iupCpiCreateClass("meter", nullptr);
    iupCpiSetClassMethod(lower, "CREATE", reinterpret_cast<Imethod>(CreateUserWithTitle));
    Ihandle* m = IupCreatep("Meter", const_cast<char*>("T"), nullptr);
    ASSERT_NE(m, nullptr);
    // The CREATE method returned a plain user element; creation itself ties it to the class, and
    // the type then reads as the class name.
    EXPECT_EQ(m->iclass, lower);
    EXPECT_STREQ(IupGetType(m), "meter");
    EXPECT_STREQ(IupGetAttribute(m, "TITLE"), "T");
    IupDestroy(m);

    // The default CREATE builds a canvas with the action "".
    Iclass* plain = iupCpiCreateClass("plain", nullptr);
    Ihandle* p = IupCreate("plain");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->type, CANVAS_);
    EXPECT_STREQ(IupGetAttribute(p, "ACTION"), "");
    IupDestroy(p);

    // An element keeps a pointer to its class, so the class is destroyed after its element p.
    iupCpiDestroyClass(plain);
    EXPECT_EQ(iupCpiGetClass("plain"), nullptr);
    EXPECT_EQ(iupCpiCreate(nullptr, nullptr), nullptr);
}

TEST_F(Elements, TreeLinksAndQueries)
{
    Ihandle* a = IupButton("a", nullptr);
    Ihandle* b = IupButton("b", nullptr);
    Ihandle* inner = IupVbox(b, nullptr);
    Ihandle* box = IupHbox(a, inner, nullptr);
    Ihandle* other = IupHbox(nullptr);
    EXPECT_EQ(IupAppend(other, a), nullptr);  // a has a parent: nothing changes
    EXPECT_EQ(other->firstchild, nullptr);
    EXPECT_EQ(box->firstchild, a);
    EXPECT_EQ(IupAppend(nullptr, a), nullptr);
    // A null second argument asks for the first child; passing the previous answer then steps
    // along the brothers until null ends the walk.
    EXPECT_EQ(IupGetNextChild(box, nullptr), a);
    EXPECT_EQ(IupGetNextChild(box, a), inner);
    EXPECT_EQ(IupGetNextChild(box, inner), nullptr);
    EXPECT_EQ(IupGetParent(nullptr), nullptr);
    EXPECT_EQ(iupGetFirstChildField(nullptr), nullptr);

    std::vector<Ihandle*> visited;
    // Static, because the visitors have no captures and could not reach a local variable of the
    // test.
    static std::vector<Ihandle*>* s_visited;
    s_visited = &visited;
    // Answering 0 lets the walk go on. A non-zero answer, as isB gives, ends it, and the element
    // reached is returned.
    auto none = [](Ihandle*, Ihandle* c) {
        s_visited->push_back(c);
        return 0;
    };
    EXPECT_EQ(iupTreeForEachChild(box, none), nullptr);
    EXPECT_EQ(visited, (std::vector<Ihandle*>{a, inner, b}));  // depth first, each before its children
    // Index 2 of the recorded order is b, which lies below inner, so finding it shows that the
    // walk goes deeper than the direct children. This visitor records nothing, so the index stays
    // valid.
    auto isB = [](Ihandle*, Ihandle* c) { return c == s_visited->at(2) ? 1 : 0; };
    EXPECT_EQ(iupTreeForEachChild(box, isB), b);

    EXPECT_EQ(IupGetDialog(b), nullptr);  // no dialog above
    Ihandle* dlg = IupDialog(box);
    EXPECT_EQ(IupGetDialog(b), dlg);
    IupDetach(b);
    EXPECT_EQ(IupGetDialog(b), nullptr);
    EXPECT_EQ(inner->firstchild, nullptr);
    // Detaching made b a root of its own, so destroying dlg would no longer reach it.
    IupDestroy(b);
    IupDestroy(other);
    IupDestroy(dlg);
}

TEST_F(Elements, BrokenInvariantsStopWithTheirTexts)
{
    Ihandle* a = IupButton("a", nullptr);
    Ihandle* box = IupHbox(nullptr);
    Ihandle* t = IupToggle("t", nullptr);
    // The element a has no parent, so it cannot be the previous child of box. Each of these
    // statements runs in a child process, which leaves the elements of the test itself intact.
    EXPECT_DEATH({ dup2(2, 1); IupGetNextChild(box, a); }, "iup/itraverse:[0-9]+\nExpression: parent == IupGetParent\\(next\\)");
    EXPECT_DEATH({ dup2(2, 1); iupGetRadio(a); }, "iup/icreate:[0-9]+\nExpression: IupGetType\\(n\\) == TOGGLE_");
    EXPECT_DEATH({ dup2(2, 1); IupGetType(nullptr); }, "iup/iup:[0-9]+\nExpression: n\n");
    EXPECT_DEATH({ dup2(2, 1); IupCreate(nullptr); }, "iup/icreate:[0-9]+\nExpression: name\n");
    // The checked size includes the terminating zero: these 29 letters make 30 and fail, while the
    // 28 letters used below make 29 and pass.
    EXPECT_DEATH({ dup2(2, 1); IupCreate("abcdefghijklmnopqrstuvwxyzabc"); }, "Expression: size < 30 && size > 0");
    EXPECT_DEATH({ dup2(2, 1); iupCpiDestroyClass(nullptr); }, "iup/icpi:[0-9]+\nExpression: a\n");
    EXPECT_EQ(IupCreate("abcdefghijklmnopqrstuvwxyzab"), nullptr);  // 28 characters pass
    EXPECT_EQ(iupGetRadio(t), nullptr);
    // The search climbs from the toggle through the box to the radio, so the radio need not be its
    // direct parent.
    Ihandle* radio = IupRadio(IupVbox(t, nullptr));
    EXPECT_EQ(iupGetRadio(t), radio);
    IupDestroy(a);
    IupDestroy(box);
    IupDestroy(radio);
}

TEST_F(Elements, DestroyRunsItsStepsParentsDestroyBeforeTheChildren)
{
    std::vector<std::string> order;
    g_order = &order;
    Iclass* ic = iupCpiCreateClass("recorder", nullptr);
    iupCpiSetClassMethod(ic, "CREATE", reinterpret_cast<Imethod>(CreateUserWithTitle));
    iupCpiSetClassMethod(ic, "DESTROY", reinterpret_cast<Imethod>(RecordDestroy));
    auto make = [](const char* t) {
        void* p[] = {const_cast<char*>(t), nullptr};
        return IupCreatev("recorder", p);
    };
    Ihandle* leaf1 = make("leaf1");
    Ihandle* leaf2 = make("leaf2");
    Ihandle* mid = make("mid");
    IupAppend(mid, leaf1);
    IupAppend(mid, leaf2);
    // The finished tree is top above mid, and mid above leaf1 and leaf2.
    Ihandle* top = make("top");
    IupAppend(top, mid);
    int fake = 0;
    top->handle = &fake;  // a top element with a widget: the driver destroys it
    IupSetHandle("midname", mid);
    IupSetHandle("leafname", leaf2);
    // A second name does not replace the first, so destruction has to clear both.
    IupSetHandle("leafalias", leaf2);

    // Drops whatever building the tree logged, so that the list below holds the calls of the
    // destruction alone.
    driver.calls.clear();
    IupDestroy(top);
    for (const auto& c : driver.calls)
        order.push_back(c);
    // The classes' DESTROY calls were recorded as they ran, the driver's calls follow.
    EXPECT_EQ(order[0], "DESTROY top");
    EXPECT_EQ(order[1], "DESTROY mid");
    EXPECT_EQ(order[2], "DESTROY leaf1");
    EXPECT_EQ(order[3], "DESTROY leaf2");
    // Each descendant is detached, loses its tree widgets and then its script object before its
    // children have their turn. The root skips the first two steps, and its widget is destroyed
    // last, after the whole tree below it.
    const std::vector<std::string> expectedDriver = {
        "lua top",
        "detach mid", "treewidgets mid", "lua mid",
        "detach leaf1", "treewidgets leaf1", "lua leaf1",
        "detach leaf2", "treewidgets leaf2", "lua leaf2",
        "destroy top",
    };
    EXPECT_EQ(std::vector<std::string>(order.begin() + 4, order.end()), expectedDriver);
    // Every name of a destroyed element is gone, not only its latest.
    EXPECT_EQ(IupGetHandle("midname"), nullptr);
    EXPECT_EQ(IupGetHandle("leafname"), nullptr);
    EXPECT_EQ(IupGetHandle("leafalias"), nullptr);
    EXPECT_TRUE(s_handles->empty());
    g_order = nullptr;
}

TEST_F(Elements, LiveChecksBySerialSurviveAddressReuse)
{
    Ihandle* a = IupButton("a", nullptr);
    // Taken while the element is alive; after the destruction the field can no longer be read.
    const uint64_t serial = a->serial;
    EXPECT_TRUE(iupkrIsLiveHandle(a));
    EXPECT_TRUE(iupkrIsLiveHandleSerial(a, serial));
    IupDestroy(a);
    // The pointer is stale now, so the check can only compare the address and must not read the
    // element behind it.
    EXPECT_FALSE(iupkrIsLiveHandle(a));
    EXPECT_FALSE(iupkrIsLiveHandleSerial(a, serial));
    // New elements never take an old serial, whatever address they get.
    for (int i = 0; i < 50; ++i) {
        Ihandle* b = IupButton("b", nullptr);
        EXPECT_GT(b->serial, serial);
        // If b was given the address of a, an address check alone would take it for the old
        // element; the serial tells them apart.
        EXPECT_FALSE(iupkrIsLiveHandleSerial(b, serial));
        IupDestroy(b);
    }
}

TEST_F(Elements, DialogListNewestFirstWithACursorThatRemovalMovesOn)
{
    Ihandle* d1 = IupDialog(nullptr);
    Ihandle* d2 = IupDialog(nullptr);
    Ihandle* d3 = IupDialog(nullptr);
    // Creating a dialog lists it, so the order is d3, d2, d1.
    EXPECT_EQ(iupDlgListFirst(), d3);
    // The cursor is on d2; removing d2 moves it to d1.
    iupDlgListRemove(d2);
    EXPECT_EQ(iupDlgListNext(), d1);
    EXPECT_EQ(iupDlgListNext(), nullptr);
    // Adding puts d2 at the front again although it is older than d3: the order follows the
    // adding, not the age. Pop then takes it off for good.
    iupDlgListAdd(d2);
    EXPECT_EQ(iupDlgListPop(), d2);
    iupDlgListAdd(nullptr);  // ignored
    EXPECT_EQ(iupDlgListFirst(), d3);
    IupDestroy(d1);
    IupDestroy(d3);
    EXPECT_EQ(iupDlgListFirst(), nullptr);
    IupDestroy(d2);  // not listed any more: nothing to remove
}

namespace {

// The dialog that the next DESTROY of the killer class takes along; null when none is waiting.
Ihandle* g_victim = nullptr;
int g_destroyed = 0;

void DestroyVictim(Ihandle*)
{
    ++g_destroyed;
    if (g_victim) {
        Ihandle* v = g_victim;
        // Cleared before the nested destruction, so that a further DESTROY call cannot destroy the
        // same dialog twice.
        g_victim = nullptr;
        IupDestroy(v);
    }
}

}  // namespace

TEST_F(Elements, DestroyAllLoopVisitsEachDialogOnceWhenADestroyRemovesOthers)
{
    Iclass* ic = iupCpiCreateClass("killer", nullptr);
    // The elements of this class are real dialogs, so they appear in the list like the others, but
    // their destruction runs DestroyVictim.
    iupCpiSetClassMethod(ic, "CREATE", reinterpret_cast<Imethod>(+[](Iclass*, void**) { return IupDialog(nullptr); }));
    iupCpiSetClassMethod(ic, "DESTROY", reinterpret_cast<Imethod>(DestroyVictim));
    Ihandle* d1 = IupDialog(nullptr);
    Ihandle* d2 = IupDialog(nullptr);  // destroyed by the killer
    Ihandle* killer = IupCreate("killer");
    Ihandle* d4 = IupDialog(nullptr);
    (void)d1;
    (void)killer;
    (void)d4;
    // The list is d4, killer, d2, d1. While killer is being destroyed the cursor already stands on
    // d2, the very dialog that is removed with it, so the removal must move the cursor on to d1.
    g_victim = d2;
    g_destroyed = 0;
    int visits = 0;
    // The step to the next dialog comes after d is destroyed; it works from the cursor of the list
    // and does not need d.
    for (Ihandle* d = iupDlgListFirst(); d; d = iupDlgListNext()) {
        ++visits;
        IupDestroy(d);
    }
    EXPECT_EQ(visits, 3);  // d4, killer (which takes d2 along), d1
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(iupDlgListFirst(), nullptr);
    EXPECT_TRUE(s_handles->empty());
}

TEST_F(Elements, DialogOfAMenuIsTheDialogNamingIt)
{
    Ihandle* item = IupItem("Open", nullptr);
    // The item lies in the inner menu, under the submenu, under the main menu; climbing from it
    // ends at a menu without a parent.
    Ihandle* menu = IupMenu(IupSubmenu("File", IupMenu(item, nullptr)), nullptr);
    IupSetHandle("mainmenu", menu);
    Ihandle* d1 = IupDialog(nullptr);
    Ihandle* d2 = IupDialog(nullptr);
    // The dialog does not own the menu. It holds the menu's name, and the search compares this
    // with the root reached from the item.
    IupSetAttribute(d1, "MENU", "mainmenu");
    EXPECT_EQ(IupGetDialog(item), d1);
    EXPECT_EQ(IupGetDialog(menu), d1);
    IupSetAttribute(d2, "MENU", "mainmenu");
    EXPECT_EQ(IupGetDialog(item), d2);  // newest first
    Ihandle* loose = IupButton("x", nullptr);
    EXPECT_EQ(IupGetDialog(loose), nullptr);
    IupDestroy(loose);
    IupDestroy(menu);
}

// Random trees built, detached and destroyed: every element is freed exactly once (ASan),
// every class DESTROY runs before those of the element's children.
TEST_F(Elements, RandomTreesBuildDetachAndDestroy)
{
    std::vector<std::string> order;
    g_order = &order;
    Iclass* ic = iupCpiCreateClass("node", nullptr);
    iupCpiSetClassMethod(ic, "CREATE", reinterpret_cast<Imethod>(CreateUserWithTitle));
    iupCpiSetClassMethod(ic, "DESTROY", reinterpret_cast<Imethod>(RecordDestroy));
    // The engine's sequence is fixed by the C++ standard and is used through the remainder only,
    // so seed 11 builds the same trees on every run.
    std::mt19937 rng(11);
    for (int round = 0; round < 20; ++round) {
        std::vector<Ihandle*> all;
        // Titles serve as keys because they remain usable after the elements are freed; n0 to n39
        // are unique within a round.
        std::map<std::string, std::string> parentOf;
        for (int i = 0; i < 40; ++i) {
            const std::string t = "n" + std::to_string(i);
            void* p[] = {const_cast<char*>(t.c_str()), nullptr};
            Ihandle* e = IupCreatev("node", p);
            // About three in four elements go under an earlier one, the rest stay roots. A parent
            // is older than its child, so no cycle can arise.
            if (!all.empty() && rng() % 4) {
                Ihandle* parent = all[rng() % all.size()];
                IupAppend(parent, e);
            }
            all.push_back(e);
        }
        // Detach some.
        for (int i = 0; i < 10; ++i)
            IupDetach(all[rng() % all.size()]);
        // Remember each element's parent title, then destroy every root.
        for (Ihandle* e : all)
            if (e->parent)
                parentOf[StubDriver::Title(e)] = StubDriver::Title(e->parent);
        // The roots are collected before the first destruction: it frees whole trees, and reading
        // the parent of an element already freed would touch dead memory.
        std::vector<Ihandle*> roots;
        for (Ihandle* e : all)
            if (!e->parent)
                roots.push_back(e);
        order.clear();
        for (Ihandle* r : roots)
            IupDestroy(r);
        // 40 elements must give 40 entries; a missing or repeated DESTROY would change the count.
        ASSERT_EQ(order.size(), all.size());
        // Maps each title to its position in the log: "DESTROY n7" becomes n7 once its first 8
        // characters are gone.
        std::map<std::string, size_t> at;
        for (size_t i = 0; i < order.size(); ++i)
            at[order[i].substr(8)] = i;
        // Comparing direct pairs is enough, since a chain of them puts an ancestor before its
        // descendants. Links cut by the detaching are not in the map.
        for (const auto& [child, parent] : parentOf)
            EXPECT_LT(at[parent], at[child]) << parent << " before " << child;
        EXPECT_TRUE(s_handles->empty());
    }
    g_order = nullptr;
}

TEST_F(Elements, VersionConstants)
{
    EXPECT_STREQ(IupVersion(), "2.4.0");
    EXPECT_STREQ(iupVersionDate(), "2005/09/26");
    // The number is built as 2 * 100000 + 4 * 1000 + 0, matching "2.4.0".
    EXPECT_EQ(IupVersionNumber(), 204000);
}
