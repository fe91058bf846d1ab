#!/usr/bin/python3
"""End to end under Xvfb on glcore4: a script's dialog with a split box, a tab box, a tree and
a matrix, driven with xdotool and read back from screenshots.

- The split box's bar (light grey) dragged left widens the box by the drag; dragged far right
  it stops at the child's width. Measured on screenshots.
- A click on the third tab shows that page's label (tesseract) and the script prints its
  TABCHANGE_CB.
- A double click on a collapsed branch's expander prints BRANCHOPEN_CB and its children appear.
- A double click on a matrix cell opens the editor; "42" and Enter print EDITION_CB and store
  "42" in the cell (the script prints iup.GetAttribute(m, "1:1"), tesseract reads it); the same
  with Escape keeps the old text.

The program runs on a fixed time step (-t 16: a double click is two presses close on the game
clock, however slow the frames; both clicks go in one xdotool call without a pause, so a busy
machine cannot hold them apart). After each input the test waits for the script's answer
(uishots.settle): the input was handled and a frame drawn with it before a screenshot is read.

usage: containers_e2e_test.py KESTRUNE DRIVERS_DIR PROGRAMRUN_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

KESTRUNE, DRIVERS, PROGRAMRUN_DIR = [os.path.abspath(a) for a in sys.argv[1:4]]
sys.path.insert(0, PROGRAMRUN_DIR)
from programrun import case, finish, new_folder, start_on_display, start_xvfb, write_files  # noqa: E402
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uishots import (ASK_LUA, IMPORT, TESSERACT, XDOTOOL, Blank, find, keep_shots, read, settle, text_of, wait_for,  # noqa: E402
                     words, words_until, xdo)

PLUGIN = os.path.join(DRIVERS, "glcore4.so")

SCENE_LUA = ASK_LUA + r"""
function GameLog(text) io.write(text) io.flush() end
function logerror(message) io.write("lua error: ", tostring(message), "\n") io.flush() end
frames = 0
function ProcessEvent(name)
    if name ~= "START" then return end
    local pages = {
        iup.label{ title = "Alpha page", tabtitle = "One", rastersize = "220x40" },
        iup.label{ title = "Beta page", tabtitle = "Two", rastersize = "220x40" },
        iup.label{ title = "Gamma page", tabtitle = "Three", rastersize = "220x40" },
    }
    tabs = iup.tabs{ pages[1], pages[2], pages[3] }
    function tabs:tabchange_cb(new, old)
        print("TABCHANGE_CB " .. iup.GetAttribute(new, "TITLE") .. " from " .. iup.GetAttribute(old, "TITLE"))
    end
    inner = iup.canvas{ rastersize = "120x60", bgcolor = "40 40 160" }
    split = iup.sbox{ inner }
    tree = iup.tree{ rastersize = "220x160" }
    iup.SetAttribute(tree.handle, "ADDEXPANDED", "NO")
    iup.TreeSetAttribute(tree.handle, "NAME", 0, "Sector")
    iup.TreeSetAttribute(tree.handle, "ADDBRANCH", 0, "Fleet")
    iup.TreeSetAttribute(tree.handle, "ADDLEAF", 1, "Falcon")
    iup.TreeSetAttribute(tree.handle, "ADDLEAF", 2, "Heron")
    iup.TreeSetUserId(tree.handle, 1, { kind = "fleet" })
    function tree:branchopen_cb(id)
        print("BRANCHOPEN_CB " .. id .. " " .. iup.TreeGetUserId(self.handle, id).kind)
    end
    m = iup.matrix{ numcol = 2, numlin = 3, rastersize = "260x140" }
    iup.MatrixSetCell(m.handle, 1, 1, "Cargo")
    iup.MatrixSetCell(m.handle, 1, 2, "Ore")
    iup.MatrixSetCell(m.handle, 2, 1, "Fuel")
    iup.MatrixSetCell(m.handle, 2, 2, "Ice")
    function m:edition_cb(l, c, mode) print("EDITION_CB " .. l .. " " .. c .. " " .. mode) end
    dlg = iup.dialog{ iup.hbox{ iup.vbox{ tabs, split, gap = "20" }, tree, m, gap = "20", margin = "10x10" },
                      title = "Containers" }
    dlg:showxy(40, 40)
    tabs.FGCOLOR = "0 0 0"  -- dark tab titles on the light tabs
end
last = nil
function OnIdle()
    frames = frames + 1
    AnswerTest("@ROOT@")
    if frames == 5 then print("ready") end
    if m then
        local v = iup.GetAttribute(m.handle, "1:1")
        if v ~= last then print("cell 1:1 = " .. tostring(v)) last = v end
    end
    if frames > 60000 then Game.Quit() end
end
"""


def shot(display, folder, name):
    path = os.path.join(folder, name + ".png")
    subprocess.run([IMPORT, "-window", "root", path], env=dict(os.environ, DISPLAY=display), check=True)
    return path


def bar_columns(path, y):
    """The x of the light grey (200, 200, 200) pixels of screen row y."""
    out = subprocess.run(["convert", path, "-crop", "1280x1+0+%d" % y, "+repage", "-depth", "8", "txt:-"],
                         stdout=subprocess.PIPE, check=True).stdout.decode()
    xs = []
    for line in out.splitlines()[1:]:
        pos, _, rest = line.partition(":")
        rgb = rest.split("(")[1].split(")")[0].split(",")[:3]
        if all(abs(float(v) - 200) < 12 for v in rgb):
            xs.append(int(pos.split(",")[0]))
    return xs


class Run:
    def __init__(self):
        self.work = tempfile.mkdtemp(prefix="kestrune-containers-")
        self.root = new_folder(KESTRUNE, "kestrune-containers-", PLUGIN)
        # The widgets' skins too: the tab buttons, scroll bars and tree icons.
        images = os.path.join(os.path.dirname(KESTRUNE), "images")
        if os.path.isdir(images):
            shutil.copytree(images, os.path.join(self.root, "images"))
        self.xvfb, self.display = start_xvfb()
        write_files(self.root, {"config.ini": "[Kestrune]\nfirsttime=0\nmultithreaded=0\nmaxframerate=60\n"
                                              "VideoDriver=OpenGL 4 ZRGL driver\n",
                                "kr/kr.lua": SCENE_LUA.replace("@ROOT@", self.root)})
        self.game = start_on_display(self.root, self.display, args=("-t", "16"))
        self.log = os.path.join(self.root, "errors.log")
        assert wait_for(self.log, r"^ready$", 120), "the main loop never started:\n" + read(self.log)[-3000:]
        xdo(self.display, "search", "--sync", "--onlyvisible", "--name", ".*", "windowfocus")
        self.settle()

    def settle(self, pointer=None, frames=2):
        """Waits for the script's answer: the input sent so far handled and drawn."""
        try:
            settle(self.log, self.root, pointer=pointer, alive=self.game, frames=frames)
        except AssertionError as e:
            raise AssertionError("%s:\n%s" % (e, read(self.log)[-3000:]))

    def words(self, name):
        # The dialog's part of the screen (it opens at 40, 40).
        return words(self.display, self.work, name, (30, 30, 900, 320))

    def close(self):
        if self.game.poll() is None:
            self.game.kill()
            self.game.wait()
        self.xvfb.terminate()
        self.xvfb.wait()
        if os.environ.get("KR_KEEP"):
            print("kept %s and %s" % (self.root, self.work))
        else:
            shutil.rmtree(self.root, ignore_errors=True)
            shutil.rmtree(self.work, ignore_errors=True)


def missing():
    for tool, name in ((shutil.which("Xvfb"), "Xvfb"), (XDOTOOL, "xdotool"), (IMPORT, "ImageMagick import"),
                       (TESSERACT, "tesseract")):
        if not tool:
            return name + " missing"
    built = os.path.dirname(KESTRUNE)
    if not (os.path.isdir(os.path.join(built, "fonts")) and os.path.isdir(os.path.join(built, "lua", "iup"))):
        return "no built fonts and toolkit scripts beside the program (make the sample data)"
    if not os.path.exists(PLUGIN):
        return "glcore4.so missing"
    return None


def with_run(check):
    why = missing()
    if why:
        return why
    run = Run()
    try:
        try:
            return check(run)
        except Blank:
            return "glcore4 drew nothing: the screen stayed black"
        except Exception as e:
            raise AssertionError("%s (kept in %s)" % (e, keep_shots("containers", run.root, run.work, run.display)))
    finally:
        run.close()


def drag(run, x, y, to_x):
    xdo(run.display, "mousemove", str(x), str(y))
    run.settle(pointer=(x, y))
    xdo(run.display, "mousedown", "1")
    run.settle()
    for step in range(1, 6):
        to = x + (to_x - x) * step // 5
        xdo(run.display, "mousemove", str(to), str(y))
        run.settle(pointer=(max(0, to), y))
    xdo(run.display, "mouseup", "1")
    run.settle()


def find_word(found, text):
    """The first word that is text or ends with it (an icon before a title may join the word):
    answers (the word's box, whether something came before the text)."""
    for w in found:
        if w[0] == text:
            return w, False
    for w in found:
        if w[0].endswith(text):
            return w, True
    return None, False


def find_bar(path, top, right):
    """The split box's bar below screen row top and left of x right: its two light grey edges 4
    pixels apart. Answers (the bar's left x, a row through it)."""
    for y in range(top, top + 300, 3):
        xs = [x for x in bar_columns(path, y) if x < right]
        for x in xs:
            if x + 4 in xs:
                return x, y
    return None, None


def split_box(run):
    found = words_until(run.display, run.work, "start", lambda f: find(f, "Alpha") and find_word(f, "Sector")[0])
    alpha, sector = find(found, "Alpha"), find_word(found, "Sector")[0]
    assert alpha and sector, "the first page and the tree are not read: %s" % text_of(found)
    # The split box sits under the tabs, left of the tree; its EAST bar is 5 pixels wide.
    top, right = alpha[2] + alpha[4] + 10, sector[1] - 10
    first, row = find_bar(shot(run.display, run.work, "split0"), top, right)
    assert first is not None, "no bar under the tabs"
    # Dragged 30 pixels to the right, the box is 30 wider: the bar follows the pointer.
    drag(run, first + 2, row, first + 2 + 30)
    moved, _ = find_bar(shot(run.display, run.work, "split1"), top, right + 60)
    assert moved is not None, "the bar is gone after the drag"
    assert abs(moved - (first + 30)) <= 2, "the bar moved from %d to %d, not by 30" % (first, moved)
    # Dragged far to the left it stops at the minimum: the child's width, where it began.
    drag(run, moved + 2, row, max(1, first - 150))
    least, _ = find_bar(shot(run.display, run.work, "split2"), top, right + 60)
    assert least is not None, "the bar is gone after the second drag"
    assert abs(least - first) <= 1, "below its minimum the bar is at %d, not %d" % (least, first)


def tab_click(run):
    found = run.words("tabs0")
    three = find(found, "Three")
    assert three and find(found, "Alpha"), "the tabs are not read: %s" % text_of(found)
    xdo(run.display, "mousemove", str(three[1] + three[3] // 2), str(three[2] + three[4] // 2))
    xdo(run.display, "click", "1")
    assert wait_for(run.log, r"^TABCHANGE_CB Gamma page from Alpha page$", 120), \
        "no TABCHANGE_CB:\n" + read(run.log)[-3000:]
    run.settle()
    after = run.words("tabs1")
    assert find(after, "Gamma"), "the third page is not shown: %s" % text_of(after)
    assert not find(after, "Alpha"), "the first page is still shown: %s" % text_of(after)


def tree_branch(run):
    found = run.words("tree0")
    fleet, joined = find_word(found, "Fleet")
    assert fleet, "the branch is not read: %s" % text_of(found)
    assert not find_word(found, "Falcon")[0], "the branch is not collapsed: %s" % text_of(found)
    # The expander is the node's icon, left of its title (tesseract may read it with the title).
    x = fleet[1] + 5 if joined else fleet[1] - 8
    xdo(run.display, "mousemove", str(x), str(fleet[2] + fleet[4] // 2))
    xdo(run.display, "click", "--repeat", "2", "--delay", "0", "1")
    assert wait_for(run.log, r"^BRANCHOPEN_CB 1 fleet$", 120), "no BRANCHOPEN_CB:\n" + read(run.log)[-3000:]
    run.settle()
    after = run.words("tree1")
    assert find_word(after, "Falcon")[0] and find_word(after, "Heron")[0], \
        "the children are not shown: %s" % text_of(after)


def matrix_edit(run, key, typed, want):
    found = run.words("matrix-" + key)
    cell = find(found, "Cargo") or find(found, "42")
    assert cell, "the cell is not read: %s" % text_of(found)
    x, y = cell[1] + cell[3] // 2, cell[2] + cell[4] // 2
    before = read(run.log).count("EDITION_CB 1 1 1")
    xdo(run.display, "mousemove", str(x), str(y))
    run.settle(pointer=(x, y))
    xdo(run.display, "click", "1")
    # Apart on the game clock (40 frames of 16 ms) from the double click below, which must not
    # make it a triple.
    run.settle(frames=40)
    xdo(run.display, "click", "--repeat", "2", "--delay", "0", "1")
    assert wait_for(run.log, r"(?s)" + r"EDITION_CB 1 1 1.*" * (before + 1), 120), \
        "no EDITION_CB:\n" + read(run.log)[-3000:]
    run.settle()
    xdo(run.display, "key", "End")
    xdo(run.display, "key", "--repeat", "8", "--delay", "40", "BackSpace")
    xdo(run.display, "type", "--delay", "80", typed)
    xdo(run.display, "key", key)
    xdo(run.display, "mousemove", "1200", "650")  # the pointer off the cell for the shot
    run.settle(pointer=(1200, 650))
    lines = [line for line in read(run.log).splitlines() if line.startswith("cell 1:1 = ")]
    assert lines and lines[-1] == "cell 1:1 = " + want, "the cell reads %s, not %s" % (lines[-1:], want)
    after = run.words("matrix-" + key + "-after")
    assert find(after, want), "%s not read in the matrix: %s" % (want, text_of(after))


def everything(run):
    split_box(run)
    tab_click(run)
    tree_branch(run)
    matrix_edit(run, "Escape", "42", "Cargo")
    matrix_edit(run, "Return", "42", "42")


case("containers on glcore4: the split box's bar follows a drag and stops at the minimum; a tab click "
     "switches the page with TABCHANGE_CB; a branch opens with BRANCHOPEN_CB; a matrix cell is edited with "
     "Enter and left alone with Escape")(lambda: with_run(everything))

finish()
