// The attribute environment: storing, the veto, the lookup order, the readers, the
// attribute text, globals and named functions.
#include <string>
#include <vector>

#include "iup/tests/iuptest.h"

namespace {

using Attributes = IupTest;

// Points at the running case's own vector, because a class method is a plain function and has no
// argument for extra data. It must be set before an element of the recording class gets
// attributes.
std::vector<std::string>* g_seen = nullptr;

// Serves as a class SETATTR and writes one entry per notification: "Y=" for an empty value,
// "B|null" for a missing one, so the two cases stay apart.
void RecordSetAttr(Ihandle*, const char* name, const char* value)
{
    g_seen->push_back(std::string(name) + (value ? std::string("=") + value : "|null"));
}

// A CREATE method that ignores class and parameters and returns a fresh user element, enough where
// a test needs an element with a class.
Ihandle* CreateUser(Iclass*, void**) { return IupUser(); }

}  // namespace

TEST_F(Attributes, SetBorrowsStoreCopiesAndBothNotifyTheDriver)
{
    Ihandle* b = IupButton(nullptr, nullptr);
    // A writable array: changing it after the calls shows which setter kept the pointer and which
    // one made a copy.
    char text[] = "one";
    IupSetAttribute(b, "VALUE", text);
    EXPECT_EQ(IupGetAttribute(b, "VALUE"), text);  // the caller's pointer
    IupStoreAttribute(b, "TITLE", text);
    // VALUE still points at this array and would read "Xne" from now on, while TITLE must stay
    // "one".
    text[0] = 'X';
    EXPECT_STREQ(IupGetAttribute(b, "TITLE"), "one");
    IupSetfAttribute(b, "N", "%d-%s", 7, "x");
    EXPECT_STREQ(IupGetAttribute(b, "N"), "7-x");
    // A null value removes the entry and is still reported, as the fourth driver call "set VALUE"
    // without an equals sign.
    IupSetAttribute(b, "VALUE", nullptr);
    EXPECT_EQ(iupGetEnvLocal(b, "VALUE"), nullptr);
    EXPECT_EQ(driver.calls, (std::vector<std::string>{"set VALUE=one", "set TITLE=one", "set N=7-x", "set VALUE"}));

    // The internal setters neither ask nor notify.
    driver.calls.clear();
    iupSetEnv(b, "A", "1");
    iupStoreEnv(b, "B", "2");
    // Storing null drops the copy made just before, so B reads as absent below.
    iupStoreEnv(b, "B", nullptr);
    EXPECT_TRUE(driver.calls.empty());
    EXPECT_STREQ(iupGetEnv(b, "A"), "1");
    EXPECT_EQ(iupGetEnv(b, "B"), nullptr);
    EXPECT_EQ(iupGetEnvInt(b, "A"), 1);

    // Null elements and names do nothing.
    IupSetAttribute(nullptr, "A", "1");
    IupSetAttribute(b, nullptr, "1");
    IupStoreAttribute(nullptr, "A", "1");
    IupSetfAttribute(nullptr, "A", "%d", 1);
    EXPECT_TRUE(driver.calls.empty());
    EXPECT_EQ(IupGetAttribute(nullptr, "A"), nullptr);
    EXPECT_EQ(IupGetAttribute(b, nullptr), nullptr);
    IupDestroy(b);
}

TEST_F(Attributes, TheVetoIsAskedOnlyForValuesOnMappedElements)
{
    Ihandle* b = IupButton(nullptr, nullptr);
    // The stub refuses these two names whenever it is asked, so a value that gets through shows
    // that nobody asked.
    driver.refused = {"ACTION", "VISIBLE"};
    IupSetAttribute(b, "ACTION", "a");  // not mapped: no veto
    EXPECT_STREQ(IupGetAttribute(b, "ACTION"), "a");
    // A non-null handle is what makes an element count as mapped; the address of a local stands in
    // for the widget.
    int widget = 0;
    b->handle = &widget;
    // Drops the entry left by the unmapped set, so that the empty log below speaks for the two
    // refused calls alone.
    driver.calls.clear();
    IupStoreAttribute(b, "ACTION", "b");
    IupSetfAttribute(b, "ACTION", "%s", "c");
    EXPECT_STREQ(IupGetAttribute(b, "ACTION"), "a");  // refused: old value, nobody told
    EXPECT_TRUE(driver.calls.empty());
    IupSetAttribute(b, "VISIBLE", "YES");
    EXPECT_EQ(iupGetEnvLocal(b, "VISIBLE"), nullptr);
    // The internal setter goes round the veto and plants a value, so the removal that follows has
    // something to remove. It leaves no entry in the log.
    iupSetEnv(b, "VISIBLE", "NO");
    IupSetAttribute(b, "VISIBLE", nullptr);  // removal is never vetoed
    EXPECT_EQ(iupGetEnvLocal(b, "VISIBLE"), nullptr);
    EXPECT_EQ(driver.calls, (std::vector<std::string>{"set VISIBLE"}));
    // IupSetAttributes does not ask.
    IupSetAttributes(b, "ACTION=z");
    EXPECT_STREQ(IupGetAttribute(b, "ACTION"), "z");
    // The handle points at a local, so it is cleared before teardown, which would otherwise hand
    // the element to the driver as one with a widget.
    b->handle = nullptr;
    IupDestroy(b);
}

// The tree is button in inner in dlg. Each step adds a FONT source that must win over the earlier
// ones: the dialog, the nearer box, the button's own table, then the driver's live value.
TEST_F(Attributes, LookupOrderClassTableInheritedFontAndVisibleThenDefault)
{
    Ihandle* button = IupButton(nullptr, nullptr);
    Ihandle* inner = IupVbox(button, nullptr);
    Ihandle* dlg = IupDialog(inner);
    iupSetEnv(dlg, "FONT", "Times:12");
    iupSetEnv(dlg, "BGCOLOR", "1 2 3");
    iupSetEnv(inner, "visible", "NO");
    driver.defaults["BGCOLOR"] = "9 9 9";
    driver.defaults["FONT"] = "default-font";
    EXPECT_STREQ(IupGetAttribute(button, "FONT"), "Times:12");   // the nearest ancestor's
    EXPECT_STREQ(IupGetAttribute(button, "BGCOLOR"), "9 9 9");   // the default, never the parent's
    EXPECT_STREQ(IupGetAttribute(button, "visible"), "NO");      // inheritable in any case
    EXPECT_EQ(iupGetEnv(button, "BGCOLOR"), nullptr);            // no default in iupGetEnv
    EXPECT_STREQ(iupGetEnv(button, "FONT"), "Times:12");
    // Both ancestors now hold a FONT, Times:12 on the dialog and Inner:8 on the box; the search
    // climbs from the button and stops at the box.
    iupSetEnv(inner, "FONT", "Inner:8");
    EXPECT_STREQ(IupGetAttribute(button, "FONT"), "Inner:8");
    iupSetEnv(button, "FONT", "Own:9");
    EXPECT_STREQ(IupGetAttribute(button, "FONT"), "Own:9");
    driver.live["FONT"] = "live";  // the driver's live value wins over the table
    EXPECT_STREQ(IupGetAttribute(button, "FONT"), "live");
    // The live value hides the stored one without replacing it: the local look-up still finds the
    // button's own entry.
    EXPECT_STREQ(iupGetEnvLocal(button, "FONT"), "Own:9");

    // A class element asks its class, not the driver.
    Iclass* ic = iupCpiCreateClass("quiet", nullptr);
    iupCpiSetClassMethod(ic, "CREATE", reinterpret_cast<Imethod>(CreateUser));
    iupCpiSetClassMethod(ic, "GETATTR", nullptr);
    iupCpiSetClassMethod(ic, "GETDEFAULTATTR", nullptr);
    Ihandle* q = IupCreate("quiet");
    // The element has no parent and its class has null for both getters, so nothing answers,
    // although the stub driver still holds a live FONT and defaults for both names.
    EXPECT_EQ(IupGetAttribute(q, "FONT"), nullptr);
    EXPECT_EQ(IupGetAttribute(q, "BGCOLOR"), nullptr);
    IupDestroy(q);
}

TEST_F(Attributes, BooleanAndNumberReaders)
{
    Ihandle* e = IupUser();
    const struct {
        const char* value;
        // The first number is the answer of iupCheck: 1 for yes, 0 for no, -1 for neither. The
        // second is what IupGetInt reads from the same text: "ON" and "YES" in capitals give 1,
        // while "On" and "yes" give 0; "12abc" gives its leading 12.
        int check, asInt;
    } cases[] = {
        {"yes", 1, 0}, {"On", 1, 0},  {"ON", 1, 1},     {"YES", 1, 1}, {"no", 0, 0}, {"Off", 0, 0},
        {"1", -1, 1},  {"TRUE", -1, 0}, {"", -1, 0},     {"on", 1, 0},  {"12abc", -1, 12}, {" -3", -1, -3},
        {nullptr, -1, 0},
    };
    for (const auto& c : cases) {
        // One name is reused for all rows, so each overwrites the last. The null row removes the
        // value " -3" and must then read as unset.
        IupSetAttribute(e, "V", c.value);
        EXPECT_EQ(iupCheck(e, "V"), c.check) << (c.value ? c.value : "(null)");
        EXPECT_EQ(IupGetInt(e, "V"), c.asInt) << (c.value ? c.value : "(null)");
    }
    EXPECT_EQ(iupCheck(nullptr, "V"), -1);
    EXPECT_EQ(iupCheck(e, nullptr), -1);
    IupSetAttribute(e, "F", "2.5");
    EXPECT_FLOAT_EQ(IupGetFloat(e, "F"), 2.5f);
    EXPECT_FLOAT_EQ(IupGetFloat(e, "NONE"), 0.0f);
    // IupGetIntInt answers the number behind the x: 40 for "30x40", and 0 when nothing follows the
    // x.
    IupSetAttribute(e, "S", "30x40");
    EXPECT_EQ(IupGetIntInt(e, "S"), 40);
    IupSetAttribute(e, "S", "30x");
    EXPECT_EQ(IupGetIntInt(e, "S"), 0);
    unsigned r = 0, g = 0, b = 0;
    EXPECT_EQ(IupGetRGB("255 128 0", &r, &g, &b), 1);
    EXPECT_EQ(r, 255u);
    EXPECT_EQ(g, 128u);
    EXPECT_EQ(b, 0u);
    // Two numbers do not make a colour; the answer 0 is the caller's sign that the text was
    // refused.
    EXPECT_EQ(IupGetRGB("255 128", &r, &g, &b), 0);
    EXPECT_EQ(IupGetRGB(nullptr, &r, &g, &b), 0);
    IupSetAttribute(e, "FGCOLOR", "1 2 3");
    EXPECT_EQ(iupGetColorAttribute(e, "FGCOLOR", &r, &g, &b), 1);
    EXPECT_EQ(b, 3u);
    // The result works like that of strcmp: 0 means equal, and otherwise the sign gives the order.
    // Used directly as a condition it reads the wrong way round.
    EXPECT_EQ(iupStrEqualNoCase("Font", "FONT"), 0);
    EXPECT_LT(iupStrEqualNoCase("A", "B"), 0);
    EXPECT_GT(iupStrEqualNoCase("b", "A"), 0);
    EXPECT_EQ(iupIsInheritable("Visible"), 1);
    EXPECT_EQ(iupIsInheritable("TITLE"), 0);
    EXPECT_EQ(iupIsInheritable(nullptr), 0);
    // Pointer names match in either case but as whole names: "WIDTH" starts with "WID" and is
    // still an ordinary attribute.
    EXPECT_EQ(iupIsPointerAttribute("wid"), 1);
    EXPECT_EQ(iupIsPointerAttribute("Lua5_State_Context"), 1);
    EXPECT_EQ(iupIsPointerAttribute("WIDTH"), 0);
    IupDestroy(e);
}

TEST_F(Attributes, AttributeTextGrammar)
{
    Iclass* ic = iupCpiCreateClass("watch", nullptr);
    iupCpiSetClassMethod(ic, "CREATE", reinterpret_cast<Imethod>(CreateUser));
    iupCpiSetClassMethod(ic, "SETATTR", reinterpret_cast<Imethod>(RecordSetAttr));
    const struct {
        const char* text;
        // The expected notifications show the parsing rule: in "a=1 b=2" no comma ends the pair,
        // so the later words keep replacing the value of a until 2 is left.
        std::vector<std::string> notified;  // in order; "|null" marks a name without value
    } cases[] = {
        {"EXPAND=HORIZONTAL", {"EXPAND=HORIZONTAL"}},
        {"SIZE=1x", {"SIZE=1x"}},
        {"a=1 2", {"a=2"}},                       // the last value wins
        {"a=1 b=2", {"a=2"}},                     // no comma: one pair
        {"A=1,B", {"A=1", "B|null"}},             // B notified without a value
        {"TITLE=\"Hello, world\"", {"TITLE=Hello, world"}},
        {"T=\"open quote, to the end", {"T=open quote, to the end"}},
        {"  X = 5 ,\tY=\"\" ,", {"X=5", "Y="}},
        {"N1 N2=v", {"N2=v"}},                    // a later name replaces an earlier one
        {",,=,", {}},
        {"\x01\x80K=\xfe" "v", {"K=v"}},      // control bytes and bytes from 128 up skipped between tokens
        {"K\xffL=v", {"K\xffL=v"}},             // but kept inside a word
        {"", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> seen;
        g_seen = &seen;
        // A new element for each row keeps the attributes of one row out of the checks of the
        // next.
        Ihandle* e = IupCreate("watch");
        EXPECT_EQ(IupSetAttributes(e, c.text), e);
        EXPECT_EQ(seen, c.notified) << c.text;
        for (const auto& n : c.notified) {
            const size_t eq = n.find('=');
            // An entry such as "B|null" has no equals sign: its name ends at the bar, and the
            // table must hold nothing under it although the class was notified.
            if (eq == std::string::npos)
                EXPECT_EQ(iupGetEnvLocal(e, n.substr(0, n.find('|')).c_str()), nullptr) << c.text;
            else
                EXPECT_STREQ(iupGetEnvLocal(e, n.substr(0, eq).c_str()), n.substr(eq + 1).c_str()) << c.text;
        }
        IupDestroy(e);
    }
    // The vector it pointed at was local to the loop body and is gone, so the pointer must not be
    // kept.
    g_seen = nullptr;
    // A token keeps 255 bytes.
    Ihandle* e = IupUser();
    // 400 bytes against a limit of 255: the value is cut and still stored, not refused.
    const std::string longValue(400, 'v');
    IupSetAttributes(e, ("L=" + longValue).c_str());
    EXPECT_EQ(std::string(iupGetEnvLocal(e, "L")), longValue.substr(0, 255));
    EXPECT_EQ(IupSetAttributes(nullptr, "A=1"), nullptr);
    EXPECT_EQ(IupSetAttributes(e, nullptr), e);
    IupDestroy(e);
}

TEST_F(Attributes, ListingReadsBackThroughTheAttributeText)
{
    Ihandle* e = IupUser();
    IupStoreAttribute(e, "TITLE", "OK");
    EXPECT_STREQ(IupGetAttributes(e), "TITLE=\"OK\"");
    IupStoreAttribute(e, "SIZE", "10x20");
    IupStoreAttribute(e, "EXPAND", "HORIZONTAL");
    // Outside quotes the comma would end the pair and the blanks would split the value; the quotes
    // of the listing carry it whole through the parser.
    IupStoreAttribute(e, "NAME", "with, comma and blanks");
    const std::string listed = IupGetAttributes(e);
    Ihandle* copy = IupUser();
    IupSetAttributes(copy, listed.c_str());
    // Listing the copy must give the very same text, which also requires that the entries come
    // back in the same order.
    EXPECT_EQ(IupGetAttributes(copy), listed);
    for (const char* n : {"TITLE", "SIZE", "EXPAND", "NAME"})
        EXPECT_STREQ(iupGetEnvLocal(copy, n), iupGetEnvLocal(e, n)) << n;
    // A pointer attribute is printed as a pointer.
    int object = 0;
    // WID is a pointer name, so its value is not text: the listing may print the address but must
    // not read characters from it.
    IupSetAttribute(copy, "WID", reinterpret_cast<const char*>(&object));
    char expected[64];
    // The expected text is built with the same %p conversion, because the form of a printed
    // pointer depends on the C library.
    std::snprintf(expected, sizeof expected, "WID=\"%p\"", static_cast<void*>(&object));
    EXPECT_NE(std::string(IupGetAttributes(copy)).find(expected), std::string::npos);
    // Collision names as keys: each listed with its own value.
    Ihandle* c = IupUser();
    const auto groups = ReadCollisionGroups();
    ASSERT_FALSE(groups.empty());
    for (const auto& n : groups[2])
        IupStoreAttribute(c, n.c_str(), ("v" + n).c_str());
    // Removing the first name of the group must take only this entry out of the listing and leave
    // its neighbours reachable.
    iupSetEnv(c, groups[2][0].c_str(), nullptr);
    std::string want;
    // Counting starts at 1 because entry 0 was removed. The others are expected in the order they
    // were stored, joined by commas without blanks.
    for (size_t i = 1; i < groups[2].size(); ++i)
        want += (i > 1 ? "," : "") + groups[2][i] + "=\"v" + groups[2][i] + "\"";
    EXPECT_EQ(IupGetAttributes(c), want);
    // Entries that do not fit the 10240-byte buffer are left out whole.
    Ihandle* big = IupUser();
    const std::string value(200, 'z');
    // An entry such as K10 takes 3 + 1 + 202 characters and a comma, 207 in all, so 100 of them
    // need about 20,700 bytes, twice the buffer.
    for (int i = 0; i < 100; ++i)
        IupStoreAttribute(big, ("K" + std::to_string(i)).c_str(), value.c_str());
    const std::string all = IupGetAttributes(big);
    EXPECT_LT(all.size(), 10240u);
    // A cut inside a value would leave a z at the end.
    EXPECT_EQ(all.back(), '"');
    EXPECT_EQ(IupGetAttributes(nullptr), nullptr);
    IupDestroy(e);
    IupDestroy(copy);
    IupDestroy(c);
    IupDestroy(big);
}

TEST_F(Attributes, GlobalsLanguageAndFunctions)
{
    IupSetGlobal("SCREENSIZE", "1x1");
    EXPECT_STREQ(IupGetGlobal("SCREENSIZE"), "1x1");
    driver.globals["SCREENSIZE"] = "1280x720";
    EXPECT_STREQ(IupGetGlobal("SCREENSIZE"), "1280x720");  // the driver's live value first
    char mine[] = "mine";
    IupStoreGlobal("G", mine);
    mine[0] = 'X';
    EXPECT_STREQ(IupGetGlobal("G"), "mine");
    IupSetGlobal("G", nullptr);
    EXPECT_EQ(IupGetGlobal("G"), nullptr);
    // The death test matches what its child process writes to standard error, so dup2 sends
    // standard output there too.
    EXPECT_DEATH({ dup2(2, 1); IupGetGlobal(nullptr); }, "iup/ienv:[0-9]+\nExpression: key != NULL");

    EXPECT_STREQ(IupGetLanguage(), "");
    IupSetLanguage("ENGLISH");
    EXPECT_STREQ(IupGetLanguage(), "ENGLISH");
    IupSetLanguage(nullptr);

    // The plus turns each lambda into a plain function pointer. All three then have one type,
    // which the conditional expression and the comparisons further down rely on.
    auto f1 = +[](Ihandle*) { return 1; };
    auto f2 = +[](Ihandle*) { return 2; };
    auto fdefault = +[](Ihandle*) { return 3; };
    EXPECT_EQ(IupSetFunction("act", f1), nullptr);
    EXPECT_EQ(IupSetFunction("act", f2), f1);  // the previous one
    EXPECT_EQ(IupGetFunction("act"), f2);
    EXPECT_EQ(IupGetFunction("missing"), nullptr);
    // From here on, a look-up of an unregistered name answers this function instead of null.
    IupSetFunction("iup-default", fdefault);
    EXPECT_EQ(IupGetFunction("missing"), fdefault);
    EXPECT_EQ(IupGetFunction("iup-idle"), nullptr);  // never falls back
    EXPECT_EQ(IupGetFunction(nullptr), nullptr);
    // Removal answers the function that was registered; after it the name falls back like an
    // unknown one.
    EXPECT_EQ(IupSetFunction("act", nullptr), f2);
    EXPECT_EQ(IupGetFunction("act"), fdefault);

    Ihandle* e = IupUser();
    // The fallback must go first: otherwise "mapped", still unregistered at the second check,
    // would resolve to fdefault.
    IupSetFunction("iup-default", nullptr);
    EXPECT_EQ(iupCallMapCb(e), IUP_DEFAULT);
    IupSetAttribute(e, "MAP_CB", "mapped");
    EXPECT_EQ(iupCallMapCb(e), IUP_DEFAULT);
    // The attribute holds just a name that is resolved at the call, so registering the function
    // after setting MAP_CB is enough.
    IupSetFunction("mapped", f1);
    EXPECT_EQ(iupCallMapCb(e), 1);
    IupDestroy(e);

    // Collision names as function names stay distinct.
    const auto groups = ReadCollisionGroups();
    // Only entry 4 gets f2, so confusing it with its neighbours would show in the answers below.
    for (const auto& n : groups[1])
        IupSetFunction(n.c_str(), n == groups[1][4] ? f2 : f1);
    IupSetFunction(groups[1][0].c_str(), nullptr);
    // Null is right only because "iup-default" was cleared above; with a fallback in place the
    // removed name would answer that.
    EXPECT_EQ(IupGetFunction(groups[1][0].c_str()), nullptr);
    EXPECT_EQ(IupGetFunction(groups[1][4].c_str()), f2);
    EXPECT_EQ(IupGetFunction(groups[1][5].c_str()), f1);
}

TEST_F(Attributes, CollisionNamesAsClassAndElementNames)
{
    const auto groups = ReadCollisionGroups();
    // The first group is lower-case free, so the lexer and the creation lookup see other
    // names; the class registry itself keys the names as written.
    std::vector<Iclass*> classes;
    for (const auto& n : groups[4])
        classes.push_back(iupCpiCreateClass(n.c_str(), nullptr));
    for (size_t i = 0; i < classes.size(); ++i) {
        ASSERT_NE(classes[i], nullptr) << groups[4][i];
        EXPECT_EQ(iupCpiGetClass(groups[4][i].c_str()), classes[i]);
    }
    // One class is taken out of the middle of the group, and the next one must still be found.
    iupCpiDestroyClass(classes[2]);
    EXPECT_EQ(iupCpiGetClass(groups[4][2].c_str()), nullptr);
    EXPECT_EQ(iupCpiGetClass(groups[4][3].c_str()), classes[3]);

    std::vector<Ihandle*> elements;
    for (const auto& n : groups[0]) {
        elements.push_back(IupUser());
        IupSetHandle(n.c_str(), elements.back());
    }
    for (size_t i = 0; i < elements.size(); ++i) {
        EXPECT_EQ(IupGetHandle(groups[0][i].c_str()), elements[i]);
        EXPECT_STREQ(IupGetName(elements[i]), groups[0][i].c_str());
    }
    // Destroying an element also removes its name; the others must keep theirs until their own
    // turn.
    IupDestroy(elements[0]);
    EXPECT_EQ(IupGetHandle(groups[0][0].c_str()), nullptr);
    for (size_t i = 1; i < elements.size(); ++i) {
        EXPECT_EQ(IupGetHandle(groups[0][i].c_str()), elements[i]);
        IupDestroy(elements[i]);
    }
}
