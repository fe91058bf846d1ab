// The game's console commands (set, query, msg, time, dump), the screenshot writer checked
// against an independent PNG reader, the built-in commands and the scripts' command functions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "client/tests/luatablestest.h"
#include "client/view/cinematics.h"
#include "client/app/gamemain.h"
#include "client/view/hmd.h"
#include "zr/display/gimage.h"
#include "client/tests/cfgtest_util.h"
#include "items/itemhandle.h"
#include "addons/shipitem.h"
#include "oe/paramtable.h"
#include "radar/radarmodel.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/mesh/primdraw.h"
#include "zr/supervisor/tests/plugins/recordingrenderer.h"

namespace {

// A renderer with a small frame buffer (or none) and fixed query answers.
class ScreenRenderer : public RecordingRenderer {
public:
    explicit ScreenRenderer(const char* name) : RecordingRenderer(nullptr, nullptr, name) {}
    // Hands out the pixel vector's own storage, so the pointer holds only until m_pixels is next
    // resized or assigned. An empty vector gives null, which is how a test plays a renderer
    // without a frame buffer. The call is counted in either case, so m_gets also shows that a
    // refused command never asked for the frame.
    void* GetBuffer(unsigned& pitch) override
    {
        pitch = m_pitch;
        ++m_gets;
        return m_pixels.empty() ? nullptr : m_pixels.data();
    }
    int ReleaseBuffer() override
    {
        ++m_releases;
        return 1;
    }
    // Null for every key but one lets the tests tell an answered question from an unanswered one:
    // "query video hardwaredesc" must print no line at all.
    const char* QueryInfo(const char* key) override
    {
        if (std::string(key) == "GL_RENDERER") return "Test Renderer 9000";
        return nullptr;
    }
    std::vector<unsigned char> m_pixels;
    unsigned m_pitch = 0;
    int m_gets = 0, m_releases = 0;
};

// The factory takes no arguments it could use, so the renderer to hand out is parked here. It has
// to be set before SetVideoDriver asks for one. DestroyRenderer deletes that same object, so a
// test must not delete it and must not use its own pointer once the driver is gone.
ScreenRenderer* s_next = nullptr;
// The cast to ZRGL* comes before the conversion to void* because DestroyRenderer casts back to
// exactly ZRGL*. A derived pointer stored here could give the wrong address on the way back.
void* MakeRenderer(void*) { return static_cast<ZRGL*>(s_next); }
void DestroyRenderer(void* p) { delete static_cast<ZRGL*>(p); }
DriverInfo s_info = {"Screen test ZRGL driver", 138, 0, ZRDRIVER_RENDERER, 1, MakeRenderer, DestroyRenderer, nullptr};
DriverInfo* s_list[] = {&s_info, nullptr};

// A fresh working folder (with an empty drivers folder) for the life of the object.
struct WorkDir {
    WorkDir()
    {
        // mkdtemp writes the generated letters over the X's, so this must be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/cfgtestXXXXXX";
        path = mkdtemp(tmpl);
        std::filesystem::create_directory(path / "drivers");
        old = std::filesystem::current_path();
        std::filesystem::current_path(path);
    }
    ~WorkDir()
    {
        // Steps out before deleting, so the process is never left standing in a removed folder.
        // The error_code form of remove_all reports a failure instead of throwing, which matters
        // in a destructor.
        std::filesystem::current_path(old);
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path, old;
};

// Reads a PNG with the system's image library: "WxH mode" and the pixels as hex, or a
// message starting with "skip" when the library is missing.
std::string ReadPngIndependently(const std::string& path)
{
    // Each print ends its output with a newline, so a caller compares with "WxH mode\n" plus the
    // hex digits plus "\n". Errors are merged into the output by 2>&1, so a file the library
    // rejects shows its message in the failed comparison.
    const std::string cmd = "/usr/bin/python3 -c \"import sys\ntry:\n from PIL import Image\nexcept Exception:\n "
                            "print('skip'); sys.exit(0)\nim=Image.open(sys.argv[1]); im.load()\nprint('%dx%d %s' % "
                            "(im.size[0], im.size[1], im.mode))\nprint(im.tobytes().hex())\" " +
                            path + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return "skip: no python";
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// Two lower-case digits a byte, high half first, to match what Python's bytes.hex() prints: 40
// becomes "28" and 0xEE becomes "ee".
std::string Hex(const std::vector<unsigned char>& bytes)
{
    static const char* d = "0123456789abcdef";
    std::string s;
    for (unsigned char b : bytes) {
        s += d[b >> 4];
        s += d[b & 15];
    }
    return s;
}

struct GameCommands : ConfigFixture {
    void TearDown() override
    {
        // The controlled ship and the simulated VR switch are process-wide. They are put back
        // here, even after a failed assertion, so that a later test does not start with a ship or
        // with the head-look commands.
        ReleaseControlledShip();
        g_startup.fakeVR = 0;
        ConfigFixture::TearDown();
    }
};

// A supervisor whose video driver is a ScreenRenderer of the given mode size.
struct WithDriver : GameCommands {
    // A member, so the folder is entered before SetUp runs and left after TearDown has destroyed
    // the supervisor. Files the tests name without a path therefore land in it.
    WorkDir dir;
    std::unique_ptr<ZRSupervisor> sup;
    ScreenRenderer* gl = nullptr;
    void SetUp() override
    {
        GameCommands::SetUp();
        sup = std::make_unique<ZRSupervisor>(nullptr, nullptr);
        // The renderer carries the same name as the driver entry. The assignment must precede
        // SetVideoDriver; gl stays a plain observer that is valid until sup is reset.
        s_next = gl = new ScreenRenderer(s_info.name);
        ASSERT_EQ(sup->RegisterDrivers(s_list, nullptr), 1);
        ASSERT_EQ(sup->SetVideoDriver(&s_info), 1);
        gl->m_width = 4;
        gl->m_height = 3;
        // The tests compare the whole log, so anything the driver set-up wrote has to go first.
        log.lines.clear();
    }
    void TearDown() override
    {
        sup.reset();
        GameCommands::TearDown();
    }
    // A 4x3 frame with 16-byte rows (4 bytes of padding each).
    void FillFrame()
    {
        // Byte x of row y gets y * 40 + x for the first 12 bytes, so the rows hold 0 to 11, 40 to
        // 51 and 80 to 91 and a misplaced byte gives itself away. The last four bytes of a row
        // keep 0xEE.
        gl->m_pitch = 16;
        gl->m_pixels.assign(48, 0xEE);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 12; ++x) gl->m_pixels[size_t(y * 16 + x)] = static_cast<unsigned char>(y * 40 + x);
    }
    std::string FrameHex(bool flipped)
    {
        // Pixels are read four bytes apart. Row 1 begins with 40, 41, 42, which the file must hold
        // as 42, 41, 40, or "2a2928". The fourth pixel of a row comes from bytes 12 to 15 and is
        // expected as "eeeeee".
        std::vector<unsigned char> rows;
        for (int y = 0; y < 3; ++y) {
            const int src = flipped ? 2 - y : y;
            // The frame holds blue, green, red, alpha; the file red, green, blue.
            for (int x = 0; x < 4; ++x)
                for (int c : {2, 1, 0}) rows.push_back(gl->m_pixels[size_t(src * 16 + x * 4 + c)]);
        }
        return Hex(rows);
    }
};

}  // namespace

TEST_F(GameCommands, SetTexts)
{
    // The rows share one variable store and run in order: "set fov 80" prints nothing, and the row
    // after it proves both that the value was kept and that the command name ignores case. An
    // unknown name gives the same error with or without a value, so set does not create variables.
    struct Case {
        const char* line;
        std::vector<std::string> lines;
    } cases[] = {
        {"set fov", {"fov = 75.000000"}},
        {"set hailmsg", {"hailmsg = 'Hail'"}},
        {"set filterlongrangemsgs", {"filterlongrangemsgs = 0"}},
        {"set rHiRezBK", {"rHiRezBK = -1"}},
        {"set nosuch 3", {"Error: variable 'nosuch' not found."}},
        {"set nosuch", {"Error: variable 'nosuch' not found."}},
        {"set snd_performAudioLimiting -1", {"Error: variable 'snd_performAudioLimiting' not found."}},
        {"set", {"Usage: set <varname> [<value>]"}},
        {"set a b c", {"Usage: set <varname> [<value>]"}},
        {"set fov 80", {}},
        {"SET fov", {"fov = 80.000000"}},
        {"set sFriendlyFire", {"Error: variable 'sFriendlyFire' not found."}},
    };
    for (const Case& c : cases) {
        log.lines.clear();
        Run(c.line);
        EXPECT_EQ(log.lines, c.lines) << c.line;
    }
    // During the start-up pass over the user file the same lines print nothing.
    g_commandProcessor->SetSetOnly(true);
    // Cleared after the switch, so the check below covers just the second pass, in which even the
    // usage and error rows must stay silent.
    log.lines.clear();
    for (const Case& c : cases) Run(c.line);
    EXPECT_TRUE(log.lines.empty());
    g_commandProcessor->SetSetOnly(false);
}

TEST_F(GameCommands, QueryMsgAndTimeWithoutDriver)
{
    // The word count is judged as well as the words: "query snd" answers, "query snd x" prints
    // nothing. The hint appears for a single unknown word. With no video driver the two video
    // questions end quietly instead of failing.
    struct Case {
        const char* line;
        std::vector<std::string> lines;
    } cases[] = {
        {"query", {}},
        {"query snd x", {}},
        {"query x y", {}},
        {"query snd", {"If you hear sound, you have sound."}},
        {"query wobble", {"video or snd"}},
        {"query video", {}},
        {"query video GL_RENDERER", {}},
        {"msg", {"Usage: msg <username> <message>"}},
        {"msg bob", {"Usage: msg <username> <message>"}},
        {"msg bob hello", {}},
        {"msg bob hello there", {}},
    };
    for (const Case& c : cases) {
        log.lines.clear();
        Run(c.line);
        EXPECT_EQ(log.lines, c.lines) << c.line;
    }
    log.lines.clear();
    Run("time");
    // Must be an ASSERT, since the next statement indexes the first line and would read past an
    // empty log.
    ASSERT_EQ(log.lines.size(), 1u);
    // regex_match has to consume the whole line including its newline. The day of the month is two
    // characters wide and padded with a blank, so " 7" has to pass as well as "17".
    EXPECT_TRUE(std::regex_match(log.lines[0], std::regex(R"(GMT is: \w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}\n)")))
        << log.lines[0];
}

TEST_F(WithDriver, QueryVideo)
{
    struct Case {
        const char* line;
        std::vector<std::string> lines;
    } cases[] = {
        {"query video", {"Screen test ZRGL driver"}},
        {"query video GL_RENDERER", {"Test Renderer 9000"}},
        {"query video hardwaredesc", {}},
        {"query snd video", {}},
    };
    for (const Case& c : cases) {
        log.lines.clear();
        Run(c.line);
        EXPECT_EQ(log.lines, c.lines) << c.line;
    }
    // The field-of-view variable reaches the supervisor.
    Run("set fov 90");
    EXPECT_FLOAT_EQ(sup->GetFOV(), 90.0f);
}

TEST_F(WithDriver, DumpNumbersTheFileAfterTheExistingOnes)
{
    FillFrame();
    // One byte each is enough: the numbering asks which names exist, not what they hold. With 0000
    // and 0001 taken, the first free number is 0002.
    std::ofstream("dump0000.png") << "x";
    std::ofstream("dump0001.png") << "x";
    Run("dump");
    EXPECT_EQ(log.lines, std::vector<std::string>{"screen dumped to dump0002.png.\n"});
    EXPECT_EQ(gl->m_gets, 1);
    EXPECT_EQ(gl->m_releases, 1);
    const std::string png = ReadPngIndependently("dump0002.png");
    // rfind with position 0 can match only at the start, so this is a prefix test. Skipping leaves
    // the test here, and the checks further down do not run on a machine without the image
    // library.
    if (png.rfind("skip", 0) == 0) GTEST_SKIP() << "no PNG reader: " << png;
    EXPECT_EQ(png, "4x3 RGB\n" + FrameHex(false) + "\n");

    // Two names: the usage, nothing saved.
    log.lines.clear();
    Run("dump a.png b.png");
    EXPECT_EQ(log.lines, std::vector<std::string>{"Usage: dump [filename]"});
    EXPECT_FALSE(std::filesystem::exists("a.png"));
    // Still 1 from the first dump: the word count is checked before the frame is fetched.
    EXPECT_EQ(gl->m_gets, 1);

    // One name: saved there without the check.
    log.lines.clear();
    Run("dump shot.png");
    EXPECT_EQ(log.lines, std::vector<std::string>{"screen dumped to shot.png.\n"});
    EXPECT_EQ(ReadPngIndependently("shot.png"), "4x3 RGB\n" + FrameHex(false) + "\n");

    // A name outside the program folder: refused with a line, nothing written.
    for (const char* name : {"/tmp/kr_dump_outside.png", "../kr_dump_outside.png", "a/../../kr_dump_outside.png"}) {
        log.lines.clear();
        Run((std::string("dump ") + name).c_str());
        // The three names are an absolute path, a parent path, and a parent path hidden behind a
        // subfolder: a/../../x comes out as ../x. The last one would pass a check that looks only
        // at how the name begins.
        EXPECT_EQ(log.lines, std::vector<std::string>{std::string("dump: refused '") + name +
                                                      "': only names below the program folder are written\n"});
    }
    EXPECT_FALSE(std::filesystem::exists("/tmp/kr_dump_outside.png"));
    EXPECT_FALSE(std::filesystem::exists("../kr_dump_outside.png"));
    // The numbered dump and shot.png account for both fetches, so the three refusals came before
    // the renderer was asked for pixels.
    EXPECT_EQ(gl->m_gets, 2);
}

TEST_F(WithDriver, DumpWithoutFrameBuffer)
{
    Run("dump");
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Error: Unable to save screenshot.\n", "screen dumped to dump0000.png.\n"}));
    EXPECT_FALSE(std::filesystem::exists("dump0000.png"));
    EXPECT_EQ(gl->m_releases, 0) << "nothing to hand back";
    // The function itself reports the failure by returning 0, apart from the lines the command
    // prints.
    EXPECT_EQ(SaveScreenshot("x.png"), 0);

    // An empty file left where the numbered name points (another process's) is reported.
    std::ofstream("dump0000.png");
    log.lines.clear();
    EXPECT_EQ(SaveScreenshot("dump0001.png"), 0);
    // Opening a stream and dropping it at once leaves an empty file. Empty files count as taken
    // too, so with 0000 to 0002 present the command moves on to 0003.
    std::ofstream("dump0001.png");
    std::ofstream("dump0002.png");
    Run("dump");
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Error: Unable to save screenshot.\n", "screen dumped to dump0003.png.\n"}));
}

TEST(ScreenshotPNG, FrameReadsBackWithTheSystemReader)
{
    WorkDir dir;
    // 150 x 160 pixels of blue, green, red, alpha as the renderer hands them back.
    const int w = 150, h = 160;
    // 608 bytes a row for 600 bytes of pixels. A writer that took the rows as tightly packed would
    // slip by 8 bytes with every row and fail the comparison.
    const int pitch = w * 4 + 8;
    std::vector<unsigned char> pixels(size_t(pitch) * h);
    // i * 7 alone would repeat every 256 bytes; the slowly growing i / 13 breaks that up. Byte
    // 300, for example, is 2100 + 23 = 2123, which leaves 75 after the mask.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>((i * 7 + i / 13) & 0xFF);
    for (bool flip : {false, true}) {
        ASSERT_EQ(WritePNGFile("big.png", w, h, pitch, 24, pixels.data(), flip, true), 1);
        std::vector<unsigned char> expect;
        for (int y = 0; y < h; ++y) {
            const int src = flip ? h - 1 - y : y;
            for (int x = 0; x < w; ++x)
                for (int c : {2, 1, 0}) expect.push_back(pixels[size_t(src * pitch + x * 4 + c)]);
        }
        const std::string png = ReadPngIndependently("big.png");
        if (png.rfind("skip", 0) == 0) GTEST_SKIP() << "no PNG reader: " << png;
        EXPECT_EQ(png, "150x160 RGB\n" + Hex(expect) + "\n") << "flip " << flip;
    }
    // A file that cannot be opened is reported as 0. The 4 x 4 frame needs 64 bytes, well within
    // the buffer from above.
    EXPECT_EQ(WritePNGFile("/nonexistent-folder/x.png", 4, 4, 16, 24, pixels.data(), false, true), 0);
}

TEST_F(GameCommands, BuiltinCommandsInTheirOrder)
{
    RegisterBuiltinCommands();
    std::vector<std::string> names;
    // The list starts with the newest command, so inserting each name at the front gives back the
    // order of registration that the expected list is written in.
    for (BaseEvent* e = GetFirstEvent(); e; e = e->next) names.insert(names.begin(), e->name);
    const std::vector<std::string> expect = {
        "dump", "set", "query", "msg", "time", "Throttle", "Activate", "ConsoleToggle", "Quit", "Help", "nav",
        "Jettison", "+TopList", "-TopList", "CharInfo", "toggleinventory", "FlyModeToggle", "toggleautoaim",
        "toggleautofire", "Weapon1", "Weapon2", "Missile1", "Missile2", "Missile3", "Mine1", "Weapon3", "Weapon4",
        "Weapon5", "Weapon6"};
    EXPECT_EQ(names, expect) << "no head-look commands without simulated VR";
    EXPECT_EQ(CommandProcessor::FindEvent("Throttle")->kind, kEventPlain);
    EXPECT_EQ(CommandProcessor::FindEvent("Activate")->kind, kEventFunction);

    // The switch is read while registering, so it has to be set before the second call; the first
    // call ran without it and added no look commands.
    g_startup.fakeVR = 1;
    RegisterBuiltinCommands();
    ASSERT_NE(CommandProcessor::FindEvent("+VRLook"), nullptr);
    ASSERT_NE(CommandProcessor::FindEvent("-VRLook"), nullptr);
    Run("+VRLook");
    EXPECT_TRUE(IsHeadLookDragging());
    Run("-VRLook");
    EXPECT_FALSE(IsHeadLookDragging());
}

TEST_F(GameCommands, BuiltinCommandEffects)
{
    RegisterBuiltinCommands();
    BaseEvent* throttle = CommandProcessor::FindEvent("Throttle");
    // The axis range of -1000 to 1000 maps linearly onto 0 to 1, so the centre gives (0 + 1000) /
    // 2000 = 0.5. The first pair spells out its type so that the other two can be plain braces.
    for (auto [axis, value] : {std::pair{-1000, 0.0f}, {0, 0.5f}, {1000, 1.0f}}) {
        throttle->Execute(axis, {});
        EXPECT_FLOAT_EQ(g_throttle, value) << axis;
    }
    (new AnalogEvent("Unbound", nullptr))->Execute(0, {});  // does nothing (the list owns it)

    struct Case {
        const char* line;
        std::vector<std::string> events;
    } cases[] = {
        {"Quit", {"SYSMENU_TOGGLE"}},
        {"nav", {"NAVMENU_TOGGLE"}},
        {"Jettison", {"JETTISONMENU_TOGGLE"}},
        {"+TopList", {"PLAYERLIST_TOGGLE"}},
        {"-TopList", {"PLAYERLIST_CLOSE"}},
        {"CharInfo", {"CHARINFOMENU_TOGGLE"}},
        {"toggleinventory", {"HUD_INVENTORY_TOGGLE"}},
        {"FlyModeToggle", {"FLIGHT_MODE_CHANGED"}},
        {"toggleautofire", {"AUTOFIRE_MODE_CHANGED"}},
        {"toggleautoaim", {"AUTOAIM_MODE_CHANGED"}},
        {"Weapon1", {}},
        {"Activate", {}},
    };
    for (const Case& c : cases) {
        Run(c.line);
        // Events() hands over what was sent since it was last asked, so every row sees just its
        // own events. Weapon1 and Activate come out empty because no ship is controlled yet.
        EXPECT_EQ(Events(), c.events) << c.line;
    }
    EXPECT_EQ(g_gameSettings.flymodeflag, 1);
    EXPECT_EQ(g_gameSettings.autofire, 0);
    EXPECT_EQ(g_gameSettings.autoaim, 0);

    // The console and help toggles call their globals with the command's words.
    Lua("calls = '' function OpenConsole(...) calls = calls .. 'C(' .. table.concat({...}, ',') .. ')' end "
        "function OpenHelpMenu(...) calls = calls .. 'H(' .. select('#', ...) .. ')' end");
    // The semicolon separates two commands and the quotes keep "b c" as one word. OpenHelpMenu
    // must get no argument at all, which select('#', ...) can tell apart from a nil.
    Run("ConsoleToggle a \"b c\"; Help");
    EXPECT_EQ(Eval("calls"), "C(a,b c)H(0)");

    // With a controlled ship: the weapon groups and the activation.
    SetControlledShip(ItemRef::New(new ShipItem(1, ParameterTable())).Detach());
    // The weapon commands that sent nothing without a ship now send one event each, a mine group
    // the same one as a weapon group.
    Run("Weapon3; Mine1");
    EXPECT_EQ(Events(), (std::vector<std::string>{"WEAPON_GROUP_CHANGED", "WEAPON_GROUP_CHANGED"}));
    Lua("act = nil function Activate_cmd(level, dest) act = level .. '/' .. dest end");
    Lua("Game = Game or {}");
    RegisterClientLuaTable(L, "Game");
    // The fraction is dropped on the way in, which is why the handler below sees 77 as its
    // destination.
    Lua("Game.SetJumpDest(77.9)");
    Run("Activate");
    EXPECT_EQ(Eval("act"), "0/77");
    EXPECT_EQ(Events(), std::vector<std::string>{"ACTIVATE"});
    // Not while a cinematic runs.
    struct Still : Cinematic {
        bool Update(int, CameraRecord*) override { return true; }
    };
    RunCinematic(new Still);
    Run("Activate");
    EXPECT_EQ(Events(), std::vector<std::string>{});
    // Needed before the last part, which expects the ACTIVATE event again.
    StopCinematic();
    Lua("Activate_cmd = nil");
    Run("Activate");  // sent as a game event (no sender in this test), then the event
    EXPECT_EQ(Events(), std::vector<std::string>{"ACTIVATE"});
}

TEST_F(GameCommands, ScriptFunctions)
{
    RegisterClientLuaTable(L, "Game");
    // Records each call as name:id:words:count. The count shows whether the word table was left
    // out, giving 2, or passed, giving 3; looking at words alone could not tell a missing argument
    // from a nil one.
    Lua("got = '' function ProcessEvent(...) local name, id, words = ... "
        "got = got .. name .. ':' .. tostring(id) .. ':' .. (words and table.concat(words, ',') or 'none') .. "
        "':' .. select('#', ...) .. ' ' end");
    Lua("Game.RegisterCommand('hello', 7)");
    Run("hello a b; HELLO");
    EXPECT_EQ(Eval("got"), "COMMAND:7:a,b:3 COMMAND:7:none:2 ");
    // A later command of the same name is found first.
    Lua("Game.RegisterCommand('hello', 8) got = ''");
    Run("hello");
    EXPECT_EQ(Eval("got"), "COMMAND:8:none:2 ");

    // Conversion cuts towards zero: 12.7 gives 12, and -3.5 gives -3 where rounding down would
    // give -4. A value that is not a number, such as the string or the table below, sets 0 instead
    // of keeping the old value.
    Lua("Game.SetJumpDest(12.7)");
    EXPECT_EQ(g_jumpDestination, 12);
    Lua("Game.SetJumpDest(-3.5)");
    EXPECT_EQ(g_jumpDestination, -3);
    Lua("Game.SetJumpDest('x')");
    EXPECT_EQ(g_jumpDestination, 0);
    Lua("Game.SetCurrentSector(4021)");
    EXPECT_EQ(g_currentSector, 4021);
    Lua("Game.SetCurrentSector({})");
    EXPECT_EQ(g_currentSector, 0);

    // The log level is global and also governs other tests, so it is kept and put back once the
    // refused calls have been checked.
    const int level = g_loglevel;
    Lua("Game.SetVerboseLevel(3)");
    EXPECT_EQ(g_loglevel, 3);
    // Numbers no integer can hold are refused, never converted (that is undefined).
    for (const char* call : {"Game.SetVerboseLevel(0/0)", "Game.SetVerboseLevel(1e300)", "Game.RegisterCommand('x', 0/0)"}) {
        // Eval returns the error text when a call fails, so finding the message proves the call
        // was refused. 0/0 is not a number, and 1e300 is far beyond an int.
        EXPECT_NE(Eval(call).find("number out of range"), std::string::npos) << call;
    }
    EXPECT_EQ(g_loglevel, 3);
    g_loglevel = level;

    // The controlled ship: nil clears it and sets the ranges; other values are refused.
    SetControlledShip(ItemRef::New(new ShipItem(1, ParameterTable())).Detach());
    EXPECT_NE(Eval("Game.SetControlledShip(5, 1, 2, 3)").find("InventoryItem expected"), std::string::npos);
    // A missing argument is not the same as nil: the empty call is refused, while an explicit nil
    // clears the ship.
    EXPECT_NE(Eval("Game.SetControlledShip()").find("InventoryItem expected"), std::string::npos);
    EXPECT_NE(GetControlledShip(), nullptr) << "a refused call changes nothing";
    // The numbers are the base, storm and fog ranges in that order. The fog range is left out here
    // and becomes 0 instead of keeping its former value.
    Lua("Game.SetControlledShip(nil, 6000, 700)");
    EXPECT_EQ(GetControlledShip(), nullptr);
    EXPECT_FLOAT_EQ(g_radarBaseRange, 6000.0f);
    EXPECT_FLOAT_EQ(g_radarStormRange, 700.0f);
    EXPECT_FLOAT_EQ(g_radarFogRange, 0.0f);
    // The sensor outline pass takes the same storm and fog ranges, the storm one while the
    // storm flag is set.
    EXPECT_FLOAT_EQ(g_sensorStormRange, 700.0f);
    EXPECT_FLOAT_EQ(g_sensorFogRange, 0.0f);
    Lua("Game.SetControlledShip(nil, 5000, 800, 300)");
    EXPECT_FLOAT_EQ(SensorRange(), 300.0f);
    Lua("Game.Storm(true)");
    EXPECT_EQ(g_sensorStorm, 1);
    EXPECT_FLOAT_EQ(SensorRange(), 800.0f);
    Lua("Game.Storm(false)");
    EXPECT_EQ(g_sensorStorm, 0);
    EXPECT_FLOAT_EQ(SensorRange(), 300.0f);
    // These ranges are globals shared with the radar and the outline pass, so they are set back by
    // hand for the tests that follow.
    g_radarBaseRange = 5000.0f;
    g_radarStormRange = g_radarFogRange = 500.0f;
    g_sensorStormRange = g_sensorFogRange = 500.0f;
}
