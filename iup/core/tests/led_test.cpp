// The dialog-description language: files of elements, their attributes and names, and the
// exact messages of its errors.
#include <unistd.h>

#include <fstream>
#include <string>

#include "iup/core/ilex.h"
#include "iup/tests/iuptest.h"

namespace {

// Each test writes its texts into a temporary directory of its own, loads them with IupLoad and
// looks at the elements through their names. Names are shared by the whole library, so TearDown
// has to remove what a test leaves behind, or the next test would find it.
class LedTest : public IupTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the element calls in TearDown
        // still run inside it.
        IupTest::SetUp();
        // mkdtemp writes the real name over the six X characters, so the template must be a
        // writable array and not a pointer to a literal.
        char tmpl[] = "/tmp/ledtestXXXXXX";
        m_dir = mkdtemp(tmpl);
    }
    void TearDown() override
    {
        // Every element a file built and named goes (a parent takes its children along).
        std::vector<std::string> names;
        char* found[256];
        const int n = IupNames(found, 256);
        // The names are copied before anything is destroyed, since the pointers in found belong to
        // the library and the loop below changes its table.
        for (int i = 0; i < n; ++i)
            names.emplace_back(found[i]);
        // Each name is looked up again, because an element may already have gone with its parent.
        // One that still has a parent is skipped here and goes with its root.
        for (const std::string& name : names)
            if (Ihandle* e = IupGetHandle(name.c_str()); e && !e->parent)
                IupDestroy(e);
        // rmdir removes nothing but an empty directory, so the files have to go first.
        for (const std::string& f : m_files)
            std::remove(f.c_str());
        rmdir(m_dir.c_str());
        IupTest::TearDown();
    }
    // Writes a file and answers its path.
    std::string File(const std::string& name, const std::string& text)
    {
        const std::string path = m_dir + "/" + name;
        // Binary mode writes bytes such as \r\n and 0x1A unchanged. The temporary stream is closed
        // at the end of this statement, so the file is complete before IupLoad opens it.
        std::ofstream(path, std::ios::binary) << text;
        m_files.push_back(path);
        return path;
    }
    // Loads a text: "" on success, else the message.
    std::string Load(const std::string& text, std::string* path = nullptr)
    {
        // The count of files written so far numbers the next one: t0.led, then t1.led. File adds
        // to the list, so loads within a test don't overwrite each other.
        const std::string p = File("t" + std::to_string(m_files.size()) + ".led", text);
        if (path)
            *path = p;
        // A null answer from IupLoad means success. It becomes "" here so that tests can compare
        // strings.
        const char* error = IupLoad(p.c_str());
        return error ? error : "";
    }
    // Loads a text and answers the message expected for it with the file's path.
    void ExpectError(const std::string& text, int line, const std::string& detail)
    {
        std::string path;
        // The path is known once Load has written the file, so the expected message is put
        // together after the load.
        const std::string got = Load(text, &path);
        EXPECT_EQ(got, Message(path, line, detail)) << text;
    }
    std::string Message(const std::string& path, int line, const std::string& detail)
    {
        return "led(" + path + "): bad input at line " + std::to_string(line) + " - " + detail + "\n";
    }
    static std::string Env(Ihandle* e, const char* name)
    {
        // A missing attribute reads as "(null)", which keeps it apart from an empty one and avoids
        // building a string from a null pointer.
        const char* v = iupGetEnvLocal(e, name);
        return v ? v : "(null)";
    }
    std::string m_dir;
    std::vector<std::string> m_files;
};

TEST_F(LedTest, EmptyAndCommentOnlyFilesBuildNothing)
{
    // The byte 0x1A ends the input, so the word after it isn't parsed. The literal is split
    // because a hex escape takes every hex digit that follows, and the b of "button" would become
    // part of it.
    for (const char* text : {"", "# a comment\n", "% another\r\n  \t\n# last line without end", "\x1a"
                                                                                             "button"}) {
        EXPECT_EQ(Load(text), "") << text;
    }
    char* names[8];
    EXPECT_EQ(IupNames(names, 8), 0);
}

TEST_F(LedTest, DialogOfAVboxOfButtonsWithNamesAndAttributes)
{
    // Names are given at three depths here, and each must become a handle, not just the outermost
    // one.
    ASSERT_EQ(Load("# a dialog\n"
                   "dlg = dialog[TITLE=\"Two buttons\", SIZE=200x100](\n"
                   "  box = vbox[GAP=5](\n"
                   "    ok = button(\"OK\", do_ok),\n"
                   "    button[ACTIVE=NO](\"Cancel\", do_cancel)))\n"),
              "");
    Ihandle* dlg = IupGetHandle("dlg");
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->type, DIALOG_);
    EXPECT_EQ(Env(dlg, "TITLE"), "Two buttons");
    EXPECT_EQ(Env(dlg, "SIZE"), "200x100");
    Ihandle* box = IupGetHandle("box");
    ASSERT_EQ(dlg->firstchild, box);
    EXPECT_EQ(box->type, VBOX_);
    EXPECT_EQ(Env(box, "GAP"), "5");
    EXPECT_EQ(Env(box, "ALIGNMENT"), "(null)");  // boxes made here get none of their own
    Ihandle* ok = IupGetHandle("ok");
    // Children keep the order of the file: the first is firstchild and the next is reached through
    // brother.
    ASSERT_EQ(box->firstchild, ok);
    EXPECT_EQ(Env(ok, "TITLE"), "OK");
    EXPECT_EQ(Env(ok, "ACTION"), "do_ok");
    Ihandle* cancel = ok->brother;
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(Env(cancel, "TITLE"), "Cancel");
    EXPECT_EQ(Env(cancel, "ACTION"), "do_cancel");
    EXPECT_EQ(Env(cancel, "ACTIVE"), "NO");
    // The bracketed attributes belong to the one element they follow, so ACTIVE=NO on Cancel must
    // not show on its neighbour.
    EXPECT_EQ(Env(ok, "ACTIVE"), "(null)");
    EXPECT_EQ(cancel->brother, nullptr);
}

TEST_F(LedTest, KeywordsAndClassNamesInAnyCase)
{
    // The class is registered before the load, as the loader can resolve MATRIX and Matrix only to
    // a class that exists by then.
    Iclass* ic = iupCpiCreateClass("matrix", nullptr);
    ASSERT_NE(ic, nullptr);
    ASSERT_EQ(Load("a = Button(\"x\", f)\nb = BUTTON(\"y\", g)\nc = HBox(a, b)\nm = MATRIX()\nn = Matrix[NUMCOL=3]()\n"),
              "");
    EXPECT_EQ(IupGetHandle("a")->type, BUTTON_);
    EXPECT_EQ(IupGetHandle("b")->type, BUTTON_);
    EXPECT_EQ(IupGetHandle("c")->type, HBOX_);
    EXPECT_EQ(IupGetHandle("m")->iclass, ic);
    EXPECT_EQ(IupGetHandle("n")->iclass, ic);
    EXPECT_EQ(Env(IupGetHandle("n"), "NUMCOL"), "3");
}

TEST_F(LedTest, QuotedBracketAndEscapesInsideTexts)
{
    // The ] inside the quotes must not close the attribute list. The file holds a backslash and an
    // n in the label's text, which the loader turns into a newline.
    ASSERT_EQ(Load("l = label[TIP=\"a]b\", X='c']( \"one\\ntwo\" )\n"), "");
    Ihandle* l = IupGetHandle("l");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(Env(l, "TIP"), "a]b");
    EXPECT_EQ(Env(l, "TITLE"), "one\ntwo");
    // An escaped quote ends the string as the quote itself would.
    ExpectError("m = label('it\\'s')", 1, "expected ) but found identifier");
}

TEST_F(LedTest, ErrorsWithTheirLines)
{
    // The line is that of the offending word: two empty lines, b on 3, dialog on 4, vbox on 5 and
    // later on 6.
    ExpectError("\n\nb = button(\"x\", f)\nd = dialog(\n  vbox(b,\n    later))\n", 6, "symbol 'later' not defined");
    ExpectError("d = dialog(fill()\n", 2, "expected ) but found end of file");
    ExpectError("label(\"x\" \"y\")", 1, "expected ) but found string");
    // The string opened before x runs over the ] and the line end up to the quote before a. The
    // quote after a opens another that doesn't close, so no ] is found outside quotes.
    ExpectError("button[TITLE=\"x]\n(\"a\", b)", 2, "missing ']'");
    ExpectError("= label(\"x\")", 1, "expected identifier but found =");
    ExpectError("label(name)", 1, "expected string but found identifier");
    const std::string missing = m_dir + "/no such file.led";
    EXPECT_EQ(IupLoad(missing.c_str()), Message(missing, 0, "cannot open file " + missing));
}

TEST_F(LedTest, ElementsBeforeAnErrorStay)
{
    std::string path;
    EXPECT_NE(Load("first = label(\"kept\")\nsecond = label(\"x\"\n", &path), "");
    ASSERT_NE(IupGetHandle("first"), nullptr);
    // The second label lacks its closing parenthesis, so its name isn't registered, while the
    // complete statement before it keeps its element.
    EXPECT_EQ(IupGetHandle("second"), nullptr);
    IupDestroy(IupGetHandle("first"));
}

TEST_F(LedTest, ANamedElementUsedTwiceStaysWithItsFirstParent)
{
    // By the time vbox(b) is read, b already sits in h. The load still succeeds and v is left
    // without children.
    ASSERT_EQ(Load("b = button(\"x\", f)\nh = hbox(b, fill())\nv = vbox(b)\n"), "");
    Ihandle* b = IupGetHandle("b");
    EXPECT_EQ(b->parent, IupGetHandle("h"));
    EXPECT_EQ(IupGetHandle("v")->firstchild, nullptr);
    IupDestroy(IupGetHandle("v"));
    IupDestroy(IupGetHandle("h"));
}

TEST_F(LedTest, EveryKind)
{
    // Statements need no separator, so three of them share one line. An image takes width, height
    // and then its pixels: 2 x 2 gives the four bytes 0, 1, 2, 255, and 0 x 5 gives none.
    ASSERT_EQ(Load("c = color(1, 2, 300)\n"
                   "i = image(2, 2, 0, 1, 2, 255)\n"
                   "e = image(0, 5)\n"
                   "cv = canvas(draw)\n"
                   "t = text(edit) ml = multiline(edit2) li = list(pick)\n"
                   "tg = toggle(\"On\", flip) r = radio(tg)\n"
                   "mn = menu(item(\"Open\", open), separator(), submenu(\"More\", menu(item(\"A\", a))))\n"
                   "hk = hotkeys(\"K_F1\", help, \"K_cS\", save)\n"
                   "z = zbox(user(), frame(fill()))\n"),
              "");
    Ihandle* image = IupGetHandle("i");
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->datasize, 4u);
    const unsigned char* px = static_cast<const unsigned char*>(image->data);
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[3], 255);
    EXPECT_EQ(IupGetHandle("c")->type, COLOR_);
    EXPECT_EQ(IupGetHandle("e")->datasize, 0u);
    EXPECT_EQ(Env(IupGetHandle("cv"), "ACTION"), "draw");
    EXPECT_EQ(IupGetHandle("ml")->type, MULTILINE_);
    EXPECT_EQ(IupGetHandle("li")->type, LIST_);
    EXPECT_EQ(IupGetHandle("r")->firstchild, IupGetHandle("tg"));
    Ihandle* menu = IupGetHandle("mn");
    EXPECT_EQ(menu->type, MENU_);
    ASSERT_NE(menu->firstchild, nullptr);
    EXPECT_EQ(menu->firstchild->brother->type, SEPARATOR_);
    EXPECT_EQ(menu->firstchild->brother->brother->type, SUBMENU_);
    Ihandle* hk = IupGetHandle("hk");
    ASSERT_EQ(hk->type, KEYACTION_);
    // The hotkeys arguments come in pairs of key and action, and the element's data is a table
    // from the one to the other.
    EXPECT_STREQ(static_cast<const char*>(iupTableGet(static_cast<Itable*>(hk->data), "K_cS")), "save");
    EXPECT_EQ(IupGetHandle("z")->firstchild->type, USER_);
    // tg isn't in the list because r is its parent and takes it along.
    for (const char* n : {"c", "i", "e", "cv", "t", "ml", "li", "r", "mn", "hk", "z"})
        IupDestroy(IupGetHandle(n));
}

TEST_F(LedTest, ClassFormats)
{
    // The format "C" hands CREATE a null-terminated array of children; "sn" hands it a text, a
    // name and then a null.
    Iclass* many = iupCpiCreateClass("cbox", "C");
    static int s_children;
    // CREATE sets this to 0 on entry, so -1 would show that it was not called at all. It is static
    // because a function pointer can't carry captures; the + before each lambda turns it into such
    // a pointer.
    s_children = -1;
    iupCpiSetClassMethod(many, "CREATE", reinterpret_cast<Imethod>(+[](Iclass*, void** p) -> Ihandle* {
                             s_children = 0;
                             Ihandle* box = IupUser();
                             for (; p && p[s_children]; ++s_children)
                                 iupTreeAppend(box, static_cast<Ihandle*>(p[s_children]));
                             return box;
                         }));
    Iclass* text = iupCpiCreateClass("pair", "sn");
    std::vector<std::string> seen;
    static std::vector<std::string>* s_seen;
    // Points at a local vector, so the pair class may be used only while this test runs.
    s_seen = &seen;
    iupCpiSetClassMethod(text, "CREATE", reinterpret_cast<Imethod>(+[](Iclass*, void** p) -> Ihandle* {
                             s_seen->push_back(static_cast<char*>(p[0]));
                             s_seen->push_back(static_cast<char*>(p[1]));
                             s_seen->push_back(p[2] ? "more" : "end");
                             return IupUser();
                         }));
    ASSERT_EQ(Load("b = cbox(fill(), label(\"a\"), fill())\np = pair(\"text\", name)\n"), "");
    Ihandle* b = IupGetHandle("b");
    ASSERT_NE(b, nullptr);
    // CREATE returns a plain IupUser and sets no class itself, so the class is attached by its
    // caller.
    EXPECT_EQ(b->iclass, many);
    int children = 0;
    for (Ihandle* c = b->firstchild; c; c = c->brother)
        ++children;
    EXPECT_EQ(children, 3);
    EXPECT_EQ(s_children, 3);
    EXPECT_EQ(seen, (std::vector<std::string>{"text", "name", "end"}));
    IupDestroy(b);
    IupDestroy(IupGetHandle("p"));
}

TEST_F(LedTest, DeepNestingStops)
{
    std::string deep;
    // 500 levels must be refused with a message and 150 accepted, so the limit may move only
    // between the two.
    for (int i = 0; i < 500; ++i)
        deep += "frame(";
    deep += "fill()";
    for (int i = 0; i < 500; ++i)
        deep += ")";
    std::string path;
    ExpectError(deep, 1, "too deeply nested");
    std::string fine;
    for (int i = 0; i < 150; ++i)
        fine += "frame(";
    fine += "top = fill()";
    for (int i = 0; i < 150; ++i)
        fine += ")";
    EXPECT_EQ(Load("f = " + fine), "");
    IupDestroy(IupGetHandle("f"));
}

TEST_F(LedTest, LongTokensAreCut)
{
    const std::string title(50000, 'x');
    // The rest of the text is dropped without an error, and the closing quote and parenthesis are
    // still recognised, since the load succeeds.
    ASSERT_EQ(Load("l = label(\"" + title + "\")"), "");
    EXPECT_EQ(Env(IupGetHandle("l"), "TITLE").size(), 40959u);
    IupDestroy(IupGetHandle("l"));
}

}  // namespace
