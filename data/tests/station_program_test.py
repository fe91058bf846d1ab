#!/usr/bin/python3
"""The sample's station menu as a player meets it: the sample folder made by the sample data
script, krpeer --scenario sample on loopback, the program under Xvfb on glcore4 with a fixed
time step (-t 16), xdotool at the mouse and the keyboard, tesseract on the program's own
screen dumps.

A test-bed script starts the sample (START), logs in and asks to dock at once (the server docks
any request); docked, the station menu opens from its layout file. The script also runs the
test's commands (a file tbcmd.lua, answered with "tb: ..." lines) so that the test can ask for
the controls' places and for a screen dump at a frame; every wait is on a line the program or
krpeer writes.

1. The menu: the five tab titles and the menu bar's titles are read from a dump; every control
   class of the toolkit is live in the menu, the HUD or the radar display (counted by walking
   the dialogs' element trees), save the joystick calibrator, shown only with a joystick.
   From the menu bar, with clicks: Ship > "Name the ship..." (the text editor: the name typed
   and "OK", read back on the hangar's badge) and Station > "Destination..." (the list dialog:
   "Drone 3" clicked and "OK", the radar's target logged).
2. Hangar: the laser dragged from the ship's port tree onto the stock takes it off, the stock's
   laser dragged onto the model view fits it again; krpeer logs each ship item state (the gun
   port empty, then holding a new item) and the client logs the server's confirmation.
3. Market: a line of the matrix, "Buy", the quantity typed into the data-entry dialog, the
   confirmation: the progress bar runs to its end, krpeer logs the purchase and the hold list
   shows the goods.
4. Comms: the voice library's channel is listed and joined; the news arrives; a chat line is
   typed and sent, and krpeer's echo comes back into the chat list.
5. Map: a click on Tarn Station selects it as the radar's target.
6. Options: fire rebound to K in the key dialog (saved to the binding file).
7. Escape launches; the HUD names the target the map chose; K fires the laser (krpeer logs
   its bolt); Escape quits with status 0.

usage: station_program_test.py SOURCE_DIR KESTRUNE DRIVERS_DIR TLBTOOL MODELWRITER KRPEER
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, KRPEER = [os.path.abspath(a) for a in sys.argv[1:7]]
sys.path.insert(0, os.path.join(SOURCE, "client", "tests"))
from programrun import TB_COMMANDS_LUA, case, finish, make_sample_folder, start_xvfb  # noqa: E402

TOOLS = ("Xvfb", "xdotool", "tesseract")
LIMIT = 240  # seconds for any one condition, an upper bound for a slow machine

TESTBED = TB_COMMANDS_LUA + r"""
ProcessEvent("START")
local frames = 0
local prevIdle = OnIdle
local connected, docking
function OnIdle(dt)
	if prevIdle then prevIdle(dt) end
	frames = frames + 1
	if frames == 20 and not connected then
		connected = true
		zrnet.Connect("127.0.0.1", "Pilot", "")
	end
	if game.shipObject and not docking then
		docking = true
		local e = EventBuffer() e:BeginWrite() e:PutUInt8(202, 2) e:PutUInt32(2 * 65536 + 2, 0) e:EndWrite()
		zrnet.SendGameEvent(e, 0x80000000)
	end
	if frames % 5 == 0 then tbTakeCommand() end
end

-- The live elements of a dialog's tree (and its menu's), by class.
function tbCount(counts, h)
	if not h then return end
	local class = iup.GetType(h)
	counts[class] = (counts[class] or 0) + 1
	local menu = iup.GetAttribute(h, "MENU")
	if class == "dialog" and menu and iup.GetHandle(menu) then tbCount(counts, iup.GetHandle(menu)) end
	local child = iup.GetNextChild(h, nil)
	while child do
		tbCount(counts, child)
		child = iup.GetNextChild(h, child)
	end
end
function tbPlace(e)
	local h = iup.handleof(e)
	return iup.GetAttribute(h, "X") .. "," .. iup.GetAttribute(h, "Y") .. "," .. iup.GetAttribute(h, "W") .. "," ..
		iup.GetAttribute(h, "H")
end
Testbed.GameLoop()
"""


def read(path):
    return open(path, errors="replace").read() if os.path.exists(path) else ""


class StepFailed(AssertionError):
    pass


class Station:
    def __init__(self, work):
        self.work = work
        self.root = make_sample_folder(SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, os.path.join(work, "program"))
        if os.path.exists(os.path.join(DRIVERS, "zrvc.so")):
            shutil.copy2(os.path.join(DRIVERS, "zrvc.so"), os.path.join(self.root, "drivers", "zrvc.so"))
        self.peer_log = os.path.join(work, "krpeer-scenario.log")
        port_file = os.path.join(work, "krpeer.port")
        self.peer = subprocess.Popen([KRPEER, "--port-file", port_file, "--scenario", "sample", "--scenario-log",
                                      self.peer_log, "--max-ms", "1800000"],
                                     stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "krpeer.err"), "w"))
        self.until(lambda: read(port_file).endswith("\n"), "krpeer's port file")
        port = int(read(port_file))
        config = read(os.path.join(self.root, "config.ini"))
        config = config.replace("[Kestrune]\n", "[Kestrune]\nVideoDriver=OpenGL 4 ZRGL driver\nmultithreaded=0\n", 1)
        config += "\n[Testbed]\nfile=tb/station.lua\nserverport=%d\n" % port
        open(os.path.join(self.root, "config.ini"), "w").write(config)
        open(os.path.join(self.root, "tb", "station.lua"), "w").write(TESTBED)
        self.xvfb, self.display = start_xvfb("1024x768x24")
        env = dict(os.environ, DISPLAY=self.display, LIBGL_ALWAYS_SOFTWARE="1", SDL_AUDIODRIVER="dummy")
        env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
        self.game = subprocess.Popen([os.path.join(self.root, "kestrune"), "-t", "16"], cwd="/", env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.step = "start"
        self.asked = 0

    # ---- what the run says ----
    def log(self):
        return read(os.path.join(self.root, "errors.log"))

    def until(self, condition, what, limit=LIMIT):
        end = time.monotonic() + limit
        while time.monotonic() < end:
            got = condition()
            if got:
                return got
            if getattr(self, "game", None) is not None and self.game.poll() is not None:
                break
            time.sleep(0.05)
        raise StepFailed("step %s: %s not reached\n--- errors.log ---\n%s\n--- krpeer ---\n%s" %
                         (self.step, what, self.log()[-3000:], read(self.peer_log)[-1500:]))

    def line(self, pattern, what, text=None):
        """The first match of the pattern among the log's lines, waiting for it."""
        source = text or self.log
        return self.until(lambda: re.search(pattern, source(), re.M), what)

    def peer_line(self, pattern, what):
        return self.line(pattern, what, lambda: read(self.peer_log))

    def ask(self, lua):
        """Runs a chunk in the script at a frame: answers its result's text."""
        self.asked += 1
        path = os.path.join(self.root, "tbcmd.lua")
        self.until(lambda: not os.path.exists(path), "the script taking the last command")
        open(path + ".new", "w").write("%d\n%s" % (self.asked, lua))
        os.rename(path + ".new", path)
        m = self.until(lambda: re.search(r"^tb\[%d\]: (true|false) (.*)$" % self.asked, self.log(), re.M),
                       "the script's answer to " + lua[:60])
        if m.group(1) != "true":
            raise StepFailed("step %s: %s answered %s" % (self.step, lua, m.group(2)))
        return m.group(2)

    def place(self, lua_element):
        x, y, w, h = [int(v) for v in self.ask("return tbPlace(%s)" % lua_element).split(",")]
        return x, y, w, h

    # ---- the screen ----
    def dump(self, name):
        """The program's own screen dump, taken at a frame of the script's (after the frames
        that drew what the last input changed); kept as name.png in the work folder."""
        pattern = r"screen dumped to (dump\d+\.png)"
        before = len(re.findall(pattern, self.log()))
        self.ask('zrinterface.ZRProcessCommand("dump") return true')
        made = self.until(lambda: len(re.findall(pattern, self.log())) > before and
                          os.path.join(self.root, re.findall(pattern, self.log())[before]), "the dump of " + name)
        self.until(lambda: os.path.exists(made) and os.path.getsize(made) > 0, "the file " + made)
        kept = os.path.join(self.work, name + ".png")
        shutil.move(made, kept)
        return kept

    def words(self, png, box=None):
        """tesseract's words of the picture (or of a box of it): (text, x, y, w, h). The menu's
        texts are light on grey: kept as black on white for the reading."""
        x, y, w, h = box or (0, 0, 1024, 768)
        source = png[:-4] + "-read.png"
        subprocess.run(["convert", png, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-resize", "200%",
                        "-colorspace", "Gray", "-threshold", "85%", "-negate", source], check=True)
        out = subprocess.run(["tesseract", source, "-", "--psm", "11", "tsv"], capture_output=True, text=True,
                             env=dict(os.environ, OMP_THREAD_LIMIT="1")).stdout
        found = []
        for row in out.splitlines()[1:]:
            cells = row.split("\t")
            if len(cells) == 12 and cells[11].strip():
                bx, by, bw, bh = [int(v) for v in cells[6:10]]
                bx, by, bw, bh = x + bx // 2, y + by // 2, bw // 2, bh // 2
                found.append((cells[11].strip(), bx, by, bw, bh))
        return found

    def find(self, words, text):
        for w in words:
            if w[0] == text or w[0].strip(".,:;") == text:
                return w
        raise StepFailed("step %s: %r not read among %s" % (self.step, text, [w[0] for w in words]))

    # ---- input ----
    def xdo(self, *args):
        subprocess.run(["xdotool"] + [str(a) for a in args], env=dict(os.environ, DISPLAY=self.display), check=True)

    def click(self, x, y):
        self.xdo("mousemove", x, y)
        self.xdo("click", 1)

    def click_word(self, word):
        self.click(word[1] + word[3] // 2, word[2] + word[4] // 2)

    def drag(self, start, end):
        self.xdo("mousemove", *start)
        self.xdo("mousedown", 1)
        for i in range(1, 9):
            self.xdo("mousemove", start[0] + (end[0] - start[0]) * i // 8, start[1] + (end[1] - start[1]) * i // 8)
            time.sleep(0.05)  # pacing of the pointer's path, not a wait for an outcome
        self.xdo("mouseup", 1)

    def close(self):
        for p in (self.game, self.peer):
            if p.poll() is None:
                p.kill()
                p.wait()
        self.xvfb.terminate()
        self.xvfb.wait()


def missing():
    for tool in TOOLS:
        if not shutil.which(tool):
            return tool + " missing"
    for path in (os.path.join(DRIVERS, "glcore4.so"), KRPEER, TLBTOOL, MODELWRITER):
        if not os.path.exists(path):
            return os.path.basename(path) + " missing"
    return None


# Every class the toolkit registers that the menu, the HUD and the radar display must show. The
# joystick calibrator shows only with a joystick; the timer and the file dialog are no elements of
# a dialog's tree (the market's transfer runs a timer, which step 3 sees run); the menu has no
# frame.
CLASSES = ("dialog", "vbox", "hbox", "fill", "label", "button", "text", "multiline", "list", "toggle", "radio",
           "zbox", "canvas", "tabs", "sbox", "cbox", "tree", "matrix", "modelview", "navmap", "progressbar",
           "menu", "submenu", "item", "separator", "radar")


def route_end(png, box):
    """The topmost point of the map's route line: its light cyan pixels in the box."""
    from PIL import Image
    image = Image.open(png).convert("RGB")
    x0, y0, w, h = box
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            r, g, b = image.getpixel((x, y))
            if r < 160 and g > 200 and b > 200:
                return x, y
    return None


def tab(s, title, page):
    words = s.words(s.dump("tabs-" + title), (112, 230, 420, 40))
    s.click_word(s.find(words, title))
    s.until(lambda: s.ask("return iup.GetAttribute(station.tabs, 'VALUE')") == page, "the page " + page)


def menu_item(s, words, title, item, name):
    """Opens the bar's menu of that title with a click and clicks its item (read from a dump)."""
    bar = s.find(words, "Ship")
    # The bar's own title, not a "Station" of the dialog's title or its title line.
    same_row = [w for w in words if abs(w[2] - bar[2]) <= 4]
    s.click_word(s.find(same_row, title))
    # The pointer off the entries it would hide from the reading, once the program has it there.
    s.xdo("mousemove", 1000, 420)
    s.until(lambda: s.ask('return iup.GetGlobal("CURSORPOS")') == "1000x420", "the pointer off the menu")
    entries = s.words(s.dump(name), (bar[1] - 120, bar[2] + bar[4], 400, 160))
    s.click_word(s.find(entries, item))


def dialogs(s, words):
    """The predefined dialogs of the menu bar: the ship named in the text editor, a destination
    picked from the list dialog."""
    s.step = "1-name"
    menu_item(s, words, "Ship", "Name", "ship-menu")
    s.line(r"^station: name asked$", "the text editor")
    s.xdo("key", "End")
    s.xdo("key", "--delay", "60", *(["BackSpace"] * len("KESTREL")))
    s.xdo("type", "--delay", "80", "TERN")
    ok = s.place("iup.GetHandle('IupGetTextOkButton')")
    s.dump("name-dialog")
    s.click(ok[0] + ok[2] // 2, ok[1] + ok[3] // 2)
    s.line(r"^station: ship named TERN$", "the ship's new name")
    badge = s.place("station.badge")
    s.find(s.words(s.dump("badge"), (badge[0] - 8, badge[1] - 4, 120, 32)), "TERN")

    s.step = "1-destination"
    menu_item(s, words, "Station", "Destination...", "station-menu")
    s.line(r"^station: destination asked$", "the list dialog")
    ok = s.place("iup.GetHandle('IupListOkButton')")
    listed = s.words(s.dump("destination-dialog"), (max(0, ok[0] - 250), max(0, ok[1] - 200), 500, 200))
    drones = sorted((w for w in listed if w[0] == "Drone"), key=lambda w: w[2])
    assert len(drones) == 3, "step %s: the drones not listed: %s" % (s.step, [w[0] for w in listed])
    s.click_word(drones[2])
    s.click(ok[0] + ok[2] // 2, ok[1] + ok[3] // 2)
    s.line(r"^station: destination Drone 3$", "the destination chosen")


def run(s):
    s.step = "1-menu"
    s.line(r"^station: menu open$", "the station menu")
    s.xdo("search", "--sync", "--onlyvisible", "--name", ".*", "windowfocus")
    words = s.words(s.dump("menu"), (112, 160, 800, 110))
    for title in ("Hangar", "Market", "Map", "Comms", "Options", "Station", "Ship", "Help"):
        s.find(words, title)
    counts = s.ask("local c = {} tbCount(c, station.dialog) tbCount(c, game.hud.handle) "
                   "tbCount(c, game.radarDialog.handle) local t = {} "
                   "for k, v in pairs(c) do t[#t + 1] = k .. '=' .. v end table.sort(t) return table.concat(t, ' ')")
    live = dict(kv.split("=") for kv in counts.split())
    absent = [c for c in CLASSES if c not in live]
    assert not absent, "step 1: classes not live: %s (live: %s)" % (absent, counts)
    dialogs(s, words)

    s.step = "2-hangar"
    tree = s.place("station.tree")
    stock = s.place("station.stock")
    view = s.place("station.view")
    laser = s.find(s.words(s.dump("hangar"), tree), "laser")
    s.drag((laser[1], laser[2] + laser[4] // 2), (stock[0] + stock[2] // 2, stock[1] + stock[3] // 2))
    s.line(r"^station: fit sent: took off Basic laser from port 2$", "the laser taken off")
    s.peer_line(r"fit-answer fit ship=1001 ports=1002,1004,0[ ,]", "krpeer's state with the gun port empty")
    s.line(r"^station: fit confirmed", "the server's confirmation")
    # The laser taken off heads the stock.
    first = s.find(s.words(s.dump("stock"), stock), "laser")
    s.drag((first[1], first[2] + first[4] // 2), (view[0] + view[2] // 2, view[1] + view[3] // 2))
    s.line(r"^station: fit sent: fitted Basic laser at port 2$", "the laser fitted")
    s.peer_line(r"fit-answer fit ship=1001 ports=1002,1004,300\d[ ,]", "krpeer's state with a new laser")

    s.step = "3-market"
    tab(s, "Market", "stationMarket")
    market = s.place("station.market")
    ore = s.find(s.words(s.dump("market"), market), "Ore")
    s.click_word(ore)
    buy = s.place("iup.GetHandle('stationBuy')")
    s.click(buy[0] + buy[2] // 2, buy[1] + buy[3] // 2)
    s.line(r"^station: quantity asked for Ore$", "the quantity dialog")
    s.xdo("key", "End")
    s.xdo("key", "BackSpace")
    s.xdo("type", "--delay", "80", "2")
    s.xdo("key", "Return")
    s.line(r"^station: confirm 2 x Ore$", "the confirmation")
    s.xdo("key", "Return")
    s.line(r"^station: bought 2 x Ore$", "the purchase")
    s.peer_line(r" buy item=ore quantity=2$", "krpeer's purchase")
    assert s.ask("return station.progress.VALUE") == "1", "step 3: the progress bar did not reach its end"
    hold = s.place("station.hold")
    s.find(s.words(s.dump("hold"), hold), "Ore")

    s.step = "4-comms"
    tab(s, "Comms", "stationCommsPage")
    s.line(r"^station: voice channel 1$", "the voice channel")
    s.line(r"^station: news fetched: TARN STATION NEWS$", "the news")
    channels = s.place("station.channels")
    s.click(channels[0] + 30, channels[1] + 8)
    join = s.place("iup.GetHandle('stationJoin')")
    s.click(join[0] + join[2] // 2, join[1] + join[3] // 2)
    s.line(r"^station: voice join 1$", "the join")
    line = s.place("station.chatLine")
    s.click(line[0] + 20, line[1] + line[3] // 2)
    s.xdo("type", "--delay", "60", "docking fee")
    send = s.place("iup.GetHandle('stationSend')")
    s.click(send[0] + send[2] // 2, send[1] + send[3] // 2)
    s.line(r"^station: chat sent: docking fee$", "the chat line sent")
    s.peer_line(r"chat-echo text=docking fee$", "krpeer's echo")
    s.line(r"^station: chat heard: Tarn Control: docking fee$", "the echo heard")

    s.step = "5-map"
    tab(s, "Map", "stationMapPage")
    nav = s.place("station.nav")
    # Tarn Station is the upper end of the route's line (light cyan) from the start.
    top = route_end(s.dump("map"), nav)
    assert top, "step 5: no route drawn on the map"
    s.click(*top)
    s.line(r"^station: map selected Tarn Station$", "the map's selection")

    s.step = "6-options"
    tab(s, "Options", "stationOptionsPage")
    binds = s.place("station.binds")
    fire = s.find(s.words(s.dump("options"), binds), "Fire:")
    s.click_word(fire)
    rebind = s.place("iup.GetHandle('stationRebind')")
    s.click(rebind[0] + rebind[2] // 2, rebind[1] + rebind[3] // 2)
    s.line(r"^station: press a key for Fire$", "the key dialog")
    s.xdo("key", "k")
    s.line(r"^station: bound k to \+Shoot2$", "the new binding")

    s.step = "7-launch"
    s.xdo("key", "Escape")
    s.line(r"^sample: launched at ", "the launch")
    s.line(r"^sample: target Tarn Station$", "the HUD's target")
    before = len(re.findall(r"recv add object=1:\d+ type=21 ", read(s.peer_log)))
    s.xdo("keydown", "k")
    s.until(lambda: len(re.findall(r"recv add object=1:\d+ type=21 ", read(s.peer_log))) > before,
            "a bolt fired with K")
    s.xdo("keyup", "k")
    assert "bind k +Shoot2" in read(os.path.join(s.root, "whxm.cfg")).replace('"', ""), \
        "step 7: the binding file lacks the new bind"
    s.xdo("key", "Escape")
    code = s.until(lambda: s.game.poll() is not None and [s.game.returncode], "the program's end")[0]
    assert code == 0, "step 7: status %d" % code
    assert "lua error" not in s.log() and "iup: " not in s.log(), s.log()[-3000:]


@case("the station menu: every tab with real keys and clicks, the toolkit's controls live, fit and take off by "
      "drag and drop, a purchase, chat, voice and news, a map selection and a rebound key used after the launch")
def _():
    why = missing()
    if why:
        return why
    work = tempfile.mkdtemp(prefix="kestrune-station-")
    s = None
    try:
        s = Station(work)
        run(s)
        shutil.rmtree(work)
    except Exception:
        print("kept " + work)
        raise
    finally:
        if s:
            s.close()


finish()
