"""What the program-level tests share: a program folder of their own, starting kestrune from
another directory (under Xvfb and strace where asked), reading errors.log, and the case
harness that prints one line a case and the closing count."""
import atexit
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# Under a virtual X server of the program's own (on a display the server picks, so that tests
# run side by side): the project's wrapper, which takes xvfb-run's options.
XVFB = (os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "xvfb-exec")
        if shutil.which("Xvfb") else None)
STRACE = shutil.which("strace")
XDOTOOL = shutil.which("xdotool")

_failures = []
_passed = 0
_skipped = 0


# The test bed's kr/kr.lua for the program tests: the game's log and script errors on standard
# output, events ignored.
TESTBED_KR_LUA = r"""
function GameLog(text) io.write(text) io.flush() end
function logerror(message) io.write("lua error: ", tostring(message), "\n") io.flush() end
function ProcessEvent(e) end
"""

# The inventory the test scripts keep for the items the game hands them: items by id and in the
# order they came, walked by the engine's look-ups; no server notifications are wanted.
INVENTORY_LUA = r"""
local items, order, cursor = {}, {}, 1
function FindInventoryItem(id) return items[id] end
function GetFirstInventoryItem() cursor = 1 return order[1] end
function GetNextInventoryItem() cursor = cursor + 1 return order[cursor] end
function ServerNotify(kind, buf) end
"""


# The own node, for scripts that log in to a krpeer scenario: its user add with value 1 names
# it, and objects made before it would be left on the old node when the node changes, so such
# scripts make their objects once `node` is set. The sample archive's scripts (the archive
# comes before the folder's kr/kr.lua) have a handler of their own, which sets the node and the
# id counter: it runs first.
OWN_NODE_LUA = r"""
local node
local previousUserAdd = UserAdd
function UserAdd(user, value, buf)
    if previousUserAdd then previousUserAdd(user, value, buf) end
    if value == 1 and not node then
        node = user
        OE.SetID(user + 65536)
    end
end
"""

def case(name):
    """Runs the decorated function as one case: an exception fails it, a returned reason
    (any true value) skips it. With KR_CASES set (a regular expression), only the cases whose
    names it finds run."""
    def wrap(fn):
        global _passed, _skipped
        only = os.environ.get("KR_CASES")
        if only and not re.search(only, name):
            return fn
        try:
            why = fn()
            if why:
                _skipped += 1
                print("SKIP %s: %s" % (name, why))
            else:
                _passed += 1
                print("ok   %s" % name)
        except Exception as ex:  # an assertion or a broken step of the case
            _failures.append(name)
            print("FAIL %s: %s" % (name, ex))
        return fn
    return wrap


# The temporary folders made through new_folder and temp_folder: removed (exactly these) at
# the end of the run on every path, a failed or crashed case's as well.
_folders = []


def temp_folder(prefix):
    """A folder of the run's own (mkdtemp), removed when the run ends."""
    folder = tempfile.mkdtemp(prefix=prefix)
    _folders.append(folder)
    return folder


@atexit.register
def remove_folders():
    """Removes the run's folders (KR_KEEP set: names them and keeps them)."""
    while _folders:
        folder = _folders.pop()
        if os.environ.get("KR_KEEP"):
            print("kept %s" % folder)
        else:
            shutil.rmtree(folder, ignore_errors=True)


def finish():
    print("%d passed, %d failed, %d skipped" % (_passed, len(_failures), _skipped))
    remove_folders()
    sys.exit(1 if _failures else 0)


def expect_in_order(log, lines):
    pos = 0
    for line in lines:
        m = re.compile(line, re.M).search(log, pos)
        assert m, "line /%s/ not found in order in:\n%s" % (line, log)
        pos = m.end()


def wait_for(path, pattern, timeout, process=None):
    """The match of the pattern (multi-line) in the file once it is there; None at the time
    limit, or as soon as the given process has ended without it."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        ended = process is not None and process.poll() is not None
        if os.path.exists(path):
            m = re.search(pattern, open(path, errors="replace").read(), re.M)
            if m:
                return m
        if ended:
            return None
        time.sleep(0.05)
    return None


def keep_failure(name, root, display=None, files=None):
    """Keeps a failed case's evidence beside the test (in CTest's working folder, below
    failed/<name>, not in /tmp): the program folder's errors.log and screenshots (*.png, or the
    files named), and a grab of the display while it still shows the program. Answers the
    folder, for the failure's message."""
    keep = os.path.join(os.getcwd(), "failed", re.sub(r"[^\w.-]+", "_", name))
    os.makedirs(keep, exist_ok=True)
    if root and os.path.isdir(root):
        names = files if files is not None else [n for n in os.listdir(root)
                                                 if n == "errors.log" or n.endswith(".png")]
        for n in names:
            if os.path.isfile(os.path.join(root, n)):
                shutil.copy2(os.path.join(root, n), os.path.join(keep, n))
    importer = shutil.which("import")
    if display and importer:
        try:
            subprocess.run([importer, "-display", display, "-window", "root",
                            os.path.join(keep, "screen-at-failure.png")],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        except subprocess.TimeoutExpired:
            pass
    return keep


def write_files(root, files):
    """Writes {relative name: bytes or text} below root."""
    for name, data in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data.encode() if isinstance(data, str) else data)


def new_folder(kestrune, prefix, plugin=None):
    """A program folder: a copy of the executable, the fonts, the toolkit's scripts and a drivers/ folder
    holding the plug-in (a path to a .so, or none)."""
    root = temp_folder(prefix)
    os.chmod(root, 0o755)
    shutil.copy2(kestrune, os.path.join(root, "kestrune"))
    os.mkdir(os.path.join(root, "drivers"))
    if plugin:
        shutil.copy2(plugin, os.path.join(root, "drivers", os.path.basename(plugin)))
    # The interface needs its default font and the toolkit's own scripts from the start on:
    # the built ones.
    built = os.path.dirname(os.path.abspath(kestrune))
    for part in ("fonts", os.path.join("lua", "iup")):
        if os.path.isdir(os.path.join(built, part)):
            shutil.copytree(os.path.join(built, part), os.path.join(root, part))
    return root


def write_sample_models(root, modelwriter, source, scratch):
    """Writes the sample data's models (the shuttle and its texture) into the program folder root
    with the sample data's own model part; scratch takes its intermediate files."""
    env = dict(os.environ, MODELWRITER=modelwriter, src=root, out=scratch, root=source)
    subprocess.run(["bash", "-c", "set -euo pipefail; source '%s'" %
                    os.path.join(source, "data", "parts", "60-models.sh")], env=env, check=True,
                   stdout=subprocess.DEVNULL)


def run(root, args=(), env=None, use_xvfb=False, screen="1280x720x24", trace=None,
        trace_calls="chdir,openat,unlinkat", timeout=300, prefix=(), umask=None, real_time=False):
    """Starts root/kestrune from another directory; answers (exit status, errors.log,
    standard output, standard error).

    Unless real_time is set (or the case gives "-t" itself), the program runs with a fixed
    time step of 16 ms ("-t 16"; a fixed_timestep key in config.ini still wins): the intro
    screens then play their show of logo cards (some 16 s of real time) on the game clock in
    a moment, and the second one is left out."""
    args = list(args)
    if not real_time and "-t" not in args:
        args += ["-t", "16"]
    cmd = list(prefix) + [os.path.join(root, "kestrune")] + args
    e = dict(os.environ)
    e["LIBGL_ALWAYS_SOFTWARE"] = "1"
    # The sound plug-in's output goes through SDL: never to the machine's own sound here.
    e.setdefault("SDL_AUDIODRIVER", "dummy")
    e.update(env or {})
    if trace or use_xvfb:
        # In a sanitizer build: the leak checker cannot run under strace (it needs ptrace
        # itself), and the system's GL stack keeps allocations in libraries that are unloaded
        # with the plug-in, which the checker can no longer name or suppress.
        e["ASAN_OPTIONS"] = (e.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
    if trace:
        cmd = [STRACE, "-f", "-e", "trace=" + trace_calls, "-o", trace] + cmd
    if use_xvfb:
        cmd = [XVFB, "-a", "-s", "-screen 0 " + screen] + cmd
    old = os.umask(umask) if umask is not None else None
    try:
        # Started from another directory: the program must find its own folder.
        p = subprocess.run(cmd, cwd="/", env=e, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=timeout)
    finally:
        if old is not None:
            os.umask(old)
    log_path = os.path.join(root, "errors.log")
    log = open(log_path, errors="replace").read() if os.path.exists(log_path) else ""
    return p.returncode, log, p.stdout.decode(errors="replace"), p.stderr.decode(errors="replace")


def make_sample_folder(source, kestrune, drivers, tlbtool, modelwriter, folder):
    """The sample program folder at folder (which must not exist): the sample data script run
    into it as into a build folder (with the given tlbtool and modelwriter), the program and
    the plug-ins of the drivers folder that exist (glcore4, zrgl, macsound)."""
    for tool, path in (("tlbtool", tlbtool), ("modelwriter", modelwriter)):
        os.makedirs(os.path.join(folder, "tools", tool))
        os.symlink(path, os.path.join(folder, "tools", tool, tool))
    env = {k: v for k, v in os.environ.items() if k not in ("TLBTOOL", "MODELWRITER")}
    r = subprocess.run([os.path.join(source, "data", "make_sample_data.sh"), folder], cwd=os.path.dirname(folder),
                       env=env, capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    shutil.copy2(kestrune, os.path.join(folder, "kestrune"))
    os.mkdir(os.path.join(folder, "drivers"))
    for so in ("glcore4.so", "zrgl.so", "macsound.so"):
        if os.path.exists(os.path.join(drivers, so)):
            shutil.copy2(os.path.join(drivers, so), os.path.join(folder, "drivers", so))
    return folder


def start_on_display(root, display, stderr=None, args=()):
    """Starts the program of the folder on an X display, from another directory, with the
    software GL stack and no sound device, and the command-line arguments given; its standard
    error goes to the path given (else nowhere). In a sanitizer build the leak checker is off,
    as in run(). Answers the process."""
    env = dict(os.environ, DISPLAY=display, LIBGL_ALWAYS_SOFTWARE="1")
    env.setdefault("SDL_AUDIODRIVER", "dummy")
    env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
    err = open(stderr, "w") if stderr else subprocess.DEVNULL
    return subprocess.Popen([os.path.join(root, "kestrune")] + list(args), cwd="/", env=env,
                            stdout=subprocess.DEVNULL, stderr=err)


def start_krpeer(krpeer, prefix, args=()):
    """Starts krpeer on a port of its choosing, in a folder of its own (prefix names it), with
    its standard error in folder/stderr and the other options given ("{dir}" in them stands for
    the folder); waits up to 10 s for the port it writes. Answers (its process, the port, the
    folder)."""
    import time
    folder = temp_folder(prefix)
    port_file = os.path.join(folder, "port")
    with open(os.path.join(folder, "stderr"), "w") as err:
        peer = subprocess.Popen([krpeer, "--port-file", port_file] + [a.format(dir=folder) for a in args],
                                stdout=subprocess.DEVNULL,
                                stderr=err)
    end = time.monotonic() + 10
    while not (os.path.exists(port_file) and os.path.getsize(port_file)) and time.monotonic() < end:
        time.sleep(0.02)
    return peer, int(open(port_file).read()), folder


def stop_processes(*processes):
    """Kills those of the processes (None for one never started) that still run."""
    for p in processes:
        if p and p.poll() is None:
            p.kill()
            p.wait()


def start_xvfb(screen="1280x720x24"):
    """Starts a virtual X server on a display it picks itself (no race with other servers);
    answers (its process, the DISPLAY value)."""
    r, w = os.pipe()
    # -noreset as in scripts/xvfb-exec: no reset when the last client goes, which a program
    # opening its next connection would meet as a display it cannot open.
    p = subprocess.Popen([shutil.which("Xvfb") or "Xvfb", "-displayfd", str(w), "-screen", "0", screen,
                          "-nolisten", "tcp", "-noreset"], pass_fds=(w,), stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            break
        number += chunk
    os.close(r)
    return p, ":" + number.decode().strip()


def xdo(display, *args):
    """Runs xdotool on the display; a failure raises."""
    subprocess.run([XDOTOOL] + list(args), env=dict(os.environ, DISPLAY=display), check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def testbed_run_missing(kestrune, gl4, krpeer, keys=False):
    """Why a test-bed run of the program on glcore4 against krpeer cannot go (Xvfb, xdotool when
    the run presses keys, the plug-in, krpeer or the sample archive beside the program missing),
    or None."""
    if not (shutil.which("Xvfb") and (XDOTOOL or not keys) and os.path.exists(gl4)):
        return ("Xvfb, xdotool or glcore4.so missing" if keys else "Xvfb or glcore4.so missing")
    if not os.access(krpeer, os.X_OK):
        return "no krpeer at %s" % krpeer
    media = os.path.join(os.path.dirname(kestrune), "media.tlb")
    if not os.path.exists(media):
        return "no sample archive at %s (data/make_sample_data.sh)" % media
    return None


def testbed_config(script, port):
    """config.ini of a test-bed run of script against krpeer on port: one thread, 60 frames a
    second, no first-run dialogs."""
    return ("[Kestrune]\nfirsttime=0\nmultithreaded=0\nmaxframerate=60\n"
            "[Testbed]\nfile=%s\nserverport=%d\n" % (script, port))


def errors_log(root):
    """The path of the folder's errors.log and a function answering its text so far."""
    path = os.path.join(root, "errors.log")

    def text():
        return open(path, errors="replace").read() if os.path.exists(path) else "(no errors.log)"
    return path, text


def end_run(processes, xvfb, folders):
    """Stops the processes and the X server, then removes the run's folders (kept and named
    with KR_KEEP set)."""
    stop_processes(*processes)
    xvfb.terminate()
    xvfb.wait()
    if os.environ.get("KR_KEEP"):
        print("kept", *folders)
    else:
        for folder in folders:
            shutil.rmtree(folder, ignore_errors=True)


# ---- the sample game against krpeer --scenario sample, at the keyboard ----

def read_text(path):
    """The file's text, or "" while there is none."""
    return open(path, errors="replace").read() if os.path.exists(path) else ""


_sample_folders = {}


def sample_copy(source, kestrune, drivers, tlbtool, modelwriter, work):
    """A fresh copy (below work) of the sample folder, which is made once per work folder at
    work/program (see make_sample_folder)."""
    if work not in _sample_folders:
        _sample_folders[work] = make_sample_folder(source, kestrune, drivers, tlbtool, modelwriter,
                                                   os.path.join(work, "program"))
    root = tempfile.mkdtemp(prefix="run-", dir=work)
    os.rmdir(root)
    shutil.copytree(_sample_folders[work], root, symlinks=True)
    return root


def sample_env(display, audio=None):
    """The environment of a sample program run on the display: the software GL stack, no sound
    device (or SDL's disk audio into the file audio), the leak checker off as in run()."""
    env = dict(os.environ, DISPLAY=display, LIBGL_ALWAYS_SOFTWARE="1", SDL_AUDIODRIVER="dummy")
    if audio:
        env.update(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=audio)
    env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
    return env


def sample_missing(tools, krpeer, plugin=None):
    """Why a sample game run against krpeer cannot go (one of the tools, krpeer or the plug-in
    given missing), or None."""
    missing = [t for t in tools if not shutil.which(t)]
    if missing:
        return "missing: " + ", ".join(missing)
    if not os.access(krpeer, os.X_OK):
        return "no krpeer at %s" % krpeer
    if plugin and not os.path.exists(plugin):
        return "no %s" % os.path.basename(plugin)
    return None


class SamplePeer:
    """krpeer --scenario sample with the other options given, its port file, scenario log and
    standard error in folder (the log named log_name); waits up to timeout seconds for the
    port."""

    def __init__(self, krpeer, folder, args=(), log_name="krpeer-scenario.log", timeout=20):
        self.log_path = os.path.join(folder, log_name)
        self.err = os.path.join(folder, "krpeer.err")
        port_file = os.path.join(folder, "krpeer.port")
        self.process = subprocess.Popen([krpeer, "--port-file", port_file, "--scenario", "sample", "--scenario-log",
                                         self.log_path] + list(args),
                                        stdout=subprocess.DEVNULL, stderr=open(self.err, "w"))
        end = time.monotonic() + timeout
        while not read_text(port_file).endswith("\n"):
            assert self.process.poll() is None, "krpeer ended at once: " + read_text(self.err)
            assert time.monotonic() < end, "krpeer wrote no port file"
            time.sleep(0.05)
        self.port = int(read_text(port_file))

    def lines(self):
        return read_text(self.log_path).splitlines()

    def stop(self):
        stop_processes(self.process)


# A test-bed script's reader of the test's commands (see SampleGame.ask): tbTakeCommand(),
# called from the script's OnIdle, runs the chunk of a file tbcmd.lua (an id line, then the
# chunk) once it is there, removes the file and prints "tb[<id>]: <ok> <result>".
TB_COMMANDS_LUA = r"""
function tbTakeCommand()
	local f = io.open("tbcmd.lua")
	if not f then return end
	local id = f:read("*l")
	local code = f:read("*a")
	f:close()
	os.remove("tbcmd.lua")
	local fn, err = loadstring(code)
	local ok, res = false, err
	if fn then ok, res = pcall(fn) end
	print(string.format("\ntb[%s]: %s %s", id, tostring(ok), tostring(res)))
end
"""


class StepFailed(AssertionError):
    pass


class SampleGame:
    """The program of a sample folder (root) on a display of its own (or the one of the xvfb
    given: (process, DISPLAY); else of the screen given), on the game clock (-t 16), aimed at the peer (a SamplePeer) by
    the test bed's port setting: the test-bed script tb/<script> (the lines tb, then the sample's
    START) starts the sample's scripts as the program does. Its screenshots go to shots; the
    waits' limit is timeout unless a call gives its own. With own_peer the game stops the peer
    when it closes and keeps its logs beside the screenshots."""

    timeout = 600

    def __init__(self, root, peer, shots, script, driver="OpenGL 4 ZRGL driver", tb="", audio=None, xvfb=None,
                 own_peer=True, screen="1024x768x24"):
        self.root, self.peer, self.shots, self.own_peer = root, peer, shots, own_peer
        config = read_text(os.path.join(root, "config.ini"))
        config = config.replace("[Kestrune]\n", "[Kestrune]\nVideoDriver=%s\nmultithreaded=0\n" % driver, 1)
        config += "\n[Testbed]\nfile=tb/%s\nserverport=%d\n" % (script, peer.port)
        open(os.path.join(root, "config.ini"), "w").write(config)
        open(os.path.join(root, "tb", script), "w").write(tb + 'ProcessEvent("START")\nTestbed.GameLoop()\n')
        self.own_xvfb = xvfb is None
        self.xvfb, self.display = xvfb or start_xvfb(screen)
        # On the game clock: a fixed step of 16 ms a frame, however slow the machine draws.
        self.game = subprocess.Popen([os.path.join(root, "kestrune"), "-t", "16"], cwd="/",
                                     env=sample_env(self.display, audio),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.makedirs(shots, exist_ok=True)
        self.step = "start"

    # ---- what the run shows ----
    def log(self):
        return read_text(os.path.join(self.root, "errors.log"))

    def peer_lines(self):
        return self.peer.lines()

    def evidence(self):
        """What a failure's message adds after errors.log and krpeer's log."""
        return ""

    def fail(self, why):
        shot = self.shot("failed-" + self.step)
        raise StepFailed("step %s: %s (screenshot %s)\n--- errors.log\n%s\n--- krpeer\n%s%s" % (
            self.step, why, shot, self.log()[-3000:], "\n".join(self.peer_lines()[-40:]), self.evidence()))

    def wait(self, what, check, timeout=None):
        timeout = timeout or self.timeout
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            got = check()
            if got:
                return got
            if self.game.poll() is not None:
                self.fail("the program ended (status %s) waiting for %s" % (self.game.returncode, what))
            time.sleep(0.1)
        self.fail("no %s within %d s" % (what, timeout))

    def wait_log(self, pattern, timeout=None, after=0):
        return self.wait("log line /%s/" % pattern, lambda: re.compile(pattern, re.M).search(self.log(), after),
                         timeout)

    def wait_peer(self, pattern, timeout=None, after=0):
        return self.wait("krpeer line /%s/" % pattern,
                         lambda: [l for l in self.peer_lines()[after:] if re.search(pattern, l)], timeout)

    def shot(self, name):
        path = os.path.join(self.shots, name + ".png")
        subprocess.run(["import", "-display", self.display, "-window", "root", path], capture_output=True)
        return path

    # ---- the test-bed script's commands (TB_COMMANDS_LUA) ----
    def ask(self, lua):
        """Runs a chunk in the script at a frame: answers its result's text."""
        self.asked = getattr(self, "asked", 0) + 1
        path = os.path.join(self.root, "tbcmd.lua")
        self.wait("the script taking the last command", lambda: not os.path.exists(path))
        open(path + ".new", "w").write("%d\n%s" % (self.asked, lua))
        os.rename(path + ".new", path)
        m = self.wait_log(r"^tb\[%d\]: (true|false) (.*)$" % self.asked)
        if m.group(1) != "true":
            self.fail("%s answered %s" % (lua, m.group(2)))
        return m.group(2)

    # ---- the screen read ----
    def text(self, name, region=None, path=None):
        """The screen (or a region: left, top, width, height; or a screenshot taken before) read
        by tesseract: the light texts as dark on white at two thresholds, then as they are; in
        capitals with the blanks taken out (tesseract reads "SPEED 0" as "SPEEDO" as often as
        not)."""
        path = path or self.shot(name)
        crop = ["-crop", "%dx%d+%d+%d" % (region[2], region[3], region[0], region[1]), "+repage"] if region else []
        out = ""
        for i, steps in enumerate((["-threshold", "55%", "-negate"], ["-threshold", "45%", "-negate"], [])):
            big = os.path.join(self.shots, "%s.%d.ocr.png" % (name, i))
            subprocess.run(["convert", path] + crop + ["-colorspace", "gray"] + steps + ["-resize", "300%", big],
                           check=True)
            # One thread: tesseract's worker threads spin for minutes on a loaded machine.
            out += subprocess.run(["tesseract", big, "-", "--psm", "6" if region else "11"], capture_output=True,
                                  text=True, env=dict(os.environ, OMP_THREAD_LIMIT="1")).stdout + "\n"
            os.remove(big)
        return re.sub(r"\s+", "", out).upper()

    def wait_text(self, name, patterns, region=None, timeout=240):
        """Waits until every pattern (a regular expression over text()'s reading) is read."""
        seen = [""]

        def check():
            seen[0] = self.text(name, region)
            return all(re.search(p, seen[0]) for p in patterns)
        try:
            return self.wait("screen text %s" % patterns, check, timeout)
        except StepFailed as e:
            raise StepFailed("%s; last read %r" % (e, seen[0]))

    def read_shots(self, name, shots, patterns, region=None):
        """Like wait_text, over screenshots taken before (the moment they show has passed): one
        of them must read every pattern."""
        seen = []
        for path in shots:
            seen.append(self.text(name, region, path))
            if all(re.search(p, seen[-1]) for p in patterns):
                return
        self.fail("screen text %s in none of %s; read %r" % (patterns, shots, seen))

    # ---- the keyboard ----
    def xdo(self, *args):
        xdo(self.display, *args)

    def hold(self, key, until, what, timeout=None):
        self.xdo("keydown", key)
        try:
            return self.wait(what, until, timeout)
        finally:
            self.xdo("keyup", key)

    def wait_window(self, timeout):
        """Waits for the program's window on the display."""
        self.wait("the window", lambda: subprocess.run([XDOTOOL, "search", "--onlyvisible", "--name", ".*"],
                                                       env=dict(os.environ, DISPLAY=self.display),
                                                       capture_output=True, text=True).stdout.split(), timeout)

    def type_login(self, name, password, delay):
        """With the login dialog up: the window focused, the name typed (when given) into the Name
        field that has the keyboard, Tab, the password, Enter."""
        self.xdo("search", "--sync", "--onlyvisible", "--name", ".*", "windowfocus")
        if name is not None:
            self.xdo("type", "--delay", str(delay), name)
        self.xdo("key", "Tab")
        self.xdo("type", "--delay", str(delay), password)
        self.xdo("key", "Return")

    def escape(self, timeout):
        """Escape pressed: the program must end within timeout seconds with status 0."""
        self.xdo("key", "Escape")
        try:
            code = self.game.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.fail("the program did not end after Escape")
        if code != 0:
            self.fail("exit status %d" % code)

    def select_target(self, name, presses, what):
        """T (RadarNext) pressed, each press waited for until the scripts log the next target,
        until they have logged name as the target (at most presses presses)."""
        for _ in range(presses):
            if re.search(r"^sample: target %s$" % re.escape(name), self.log(), re.M):
                break
            mark = len(self.log())
            self.xdo("key", "t")
            self.wait("the next target", lambda: re.search(r"^sample: target ", self.log()[mark:], re.M), 60)
        if not re.search(r"^sample: target %s$" % re.escape(name), self.log(), re.M):
            self.fail("T never selected %s" % what)

    # ---- the player's ship at krpeer ----
    def positions(self, after=0):
        """The player's ship's positions at krpeer (its adds and updates) from line after on, in
        order."""
        out = []
        for l in self.peer_lines()[after:]:
            m = re.search(r" recv (?:add|update) object=1:1 .*pos=(\S+),(\S+),(\S+) ", l)
            if m:
                out.append(tuple(float(v) for v in m.groups()))
        return out

    def states(self):
        """The player's ship's states at krpeer, in order: (position, velocity, hull level)."""
        out = []
        for l in self.peer_lines():
            m = re.search(r" recv (?:add|update) object=1:1 .*pos=(\S+),(\S+),(\S+) vel=(\S+),(\S+),(\S+) "
                          r"ship=\w+ hull=(\d+)", l)
            if m:
                v = [float(x) for x in m.groups()]
                out.append((tuple(v[0:3]), tuple(v[3:6]), int(v[6])))
        return out

    def close(self):
        """Stops the program (and the peer and the display where they are the game's own) and
        keeps errors.log (and the peer's logs) beside the screenshots."""
        stop_processes(self.game, self.peer.process if self.own_peer else None)
        if self.own_xvfb:
            self.xvfb.terminate()
            self.xvfb.wait()
        keep = [os.path.join(self.root, "errors.log")] + ([self.peer.log_path, self.peer.err] if self.own_peer else [])
        for path in keep:
            if os.path.exists(path):
                shutil.copy2(path, os.path.join(self.shots, os.path.basename(path)))


# ---- the sample program set up by its config.ini alone (no test-bed script) ----

def set_keys(root, section, **keys):
    """Sets (value text) or removes (None) keys of a section of root/config.ini, the section
    made when missing."""
    path = os.path.join(root, "config.ini")
    lines = read_text(path).splitlines()
    if "[%s]" % section not in lines:
        lines += ["", "[%s]" % section]
    out, current = [], None
    for line in lines:
        m = re.match(r"^\[(.*)\]$", line)
        if m:
            current = m.group(1)
            out.append(line)
            if current == section:
                out += ["%s=%s" % (k, v) for k, v in keys.items() if v is not None]
            continue
        if current == section and line.split("=", 1)[0] in keys:
            continue
        out.append(line)
    open(path, "w").write("\n".join(out) + "\n")


class ConfigProgram:
    """The program of a folder on a display of its own (of the screen given), on the fixed time
    step; prepare(display), when given, runs once the display is up, before the program."""

    def __init__(self, root, screen="1280x1024x24", prepare=None):
        self.root = root
        self.xvfb, self.display = start_xvfb(screen)
        if prepare:
            prepare(self.display)
        self.p = subprocess.Popen([os.path.join(root, "kestrune"), "-t", "16"], cwd="/",
                                  env=sample_env(self.display), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def log(self):
        return read_text(os.path.join(self.root, "errors.log"))

    def wait_log(self, pattern, timeout=180):
        m = wait_for(os.path.join(self.root, "errors.log"), pattern, timeout, self.p)
        assert m, "no line /%s/ in errors.log:\n%s" % (pattern, self.log()[-3000:])
        return m

    def xdo(self, *args):
        return subprocess.run([XDOTOOL] + list(args), env=dict(os.environ, DISPLAY=self.display), check=True,
                              capture_output=True, text=True).stdout

    def window(self):
        """The program's window id (its title is "Kestrune")."""
        end = time.monotonic() + 120
        while time.monotonic() < end:
            r = subprocess.run([XDOTOOL, "search", "--onlyvisible", "--name", "^Kestrune$"],
                               env=dict(os.environ, DISPLAY=self.display), capture_output=True, text=True)
            ids = r.stdout.split()
            if ids:
                return ids[0]
            assert self.p.poll() is None, "the program ended:\n" + self.log()[-3000:]
            time.sleep(0.1)
        raise AssertionError("no window")

    def type_login(self, name, password):
        """The window focused, the name typed into the Name field that has the keyboard, Tab,
        the password, Enter."""
        self.xdo("windowfocus", "--sync", self.window())
        self.xdo("type", "--delay", "60", name)
        self.xdo("key", "Tab")
        self.xdo("type", "--delay", "60", password)
        self.xdo("key", "Return")

    def quit(self):
        """SIGTERM: the program saves its settings and ends with status 0."""
        if self.p.poll() is None:
            self.p.send_signal(signal.SIGTERM)
        try:
            code = self.p.wait(timeout=120)
        except subprocess.TimeoutExpired:
            self.p.kill()
            code = self.p.wait()
        assert code == 0, "exit status %d:\n%s" % (code, self.log()[-3000:])

    def close(self):
        if self.p.poll() is None:
            self.p.kill()
            self.p.wait()
        self.xvfb.terminate()
        self.xvfb.wait()
