/*
 * Exercises the Lua cURL binding against a local HTTP server: option setters and error messages,
 * blocking, multi-handle and asynchronous transfers, and closing a state in mid-transfer. One
 * server process is started for the suite and reached through g_server, while each test has its
 * own event loop and Lua helpers. Scripts started with Run leave their results in Lua globals,
 * which Eval reads back as strings for comparison. The asynchronous tests must drive the loop
 * through PumpUntil before they look at the results. A test body runs only if the server has
 * reported its port.
 */
#include "luatest.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "commonlua/luatimer.h"
#include "zr/events/eventloop.h"

namespace {

// Python's own HTTP server (http_echo.py beside this file) on a free loopback port.
class EchoServer {
public:
    // The child's standard output is a pipe on which the script prints its port as a decimal
    // number. Reading that number also serves as the wait for the server's start, so no sleep is
    // needed. If the pipe, the fork or the script fails, the port stays 0, which SetUp checks.
    EchoServer()
    {
        int out[2];
        if (pipe(out) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            execl("/usr/bin/python3", "python3", KR_TEST_DIR "/http_echo.py", static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit leaves without flushing stdio buffers or
            // running exit handlers copied from the test process.
            _exit(127);
        }
        // The parent has to drop its own write end: otherwise fscanf would never see end of file,
        // and would block forever, if the child ended without printing a port.
        close(out[1]);
        FILE* f = fdopen(out[0], "r");
        if (f && std::fscanf(f, "%d", &m_port) != 1)
            m_port = 0;
        if (f)
            std::fclose(f);
    }
    ~EchoServer()
    {
        // The test matters because kill with pid -1, the value left by a failed start, would
        // signal every process the user may signal. waitpid then reaps the child so that no zombie
        // remains.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    int Port() const { return m_port; }

private:
    pid_t m_pid = -1;
    // 0 means that no port was read.
    int m_port = 0;
};

// Shared by the suite's tests: created in SetUpTestSuite and deleted in TearDownTestSuite, which
// stops the server process.
EchoServer* g_server = nullptr;

class CurlTest : public LuaTest {
protected:
    static void SetUpTestSuite() { g_server = new EchoServer; }
    static void TearDownTestSuite()
    {
        delete g_server;
        g_server = nullptr;
    }
    void SetUp() override
    {
        // A failed assertion here makes googletest skip the test body, so no test sends requests
        // to port 0.
        ASSERT_NE(g_server->Port(), 0) << "the test server did not start";
        // The loop is registered before the base fixture is set up and unregistered after it is
        // torn down, so the pointer stays valid for as long as the fixture's Lua state may use it.
        SetLuaEventLoop(&loop);
        LuaTest::SetUp();
        // These helpers are globals of this one Lua state. A test that replaces the state has to
        // define again whatever it needs.
        Run("log = {} function note(s) log[#log + 1] = s end\n"
            "function url(path) return 'http://127.0.0.1:" +
            std::to_string(g_server->Port()) + "' .. path end");
    }
    void TearDown() override
    {
        LuaTest::TearDown();
        SetLuaEventLoop(nullptr);
    }
    std::string Log() { return Eval("return table.concat(log, '|')"); }
    // Runs the event loop until the condition holds (at most ten seconds).
    bool PumpUntil(const std::function<bool()>& done)
    {
        // The condition is tested before the deadline, so one that already holds returns true
        // without running the loop at all. The steady clock keeps the limit independent of changes
        // to the system time.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            loop.ProcessIO();
            // The short pause keeps the wait from spinning at full speed when there is nothing to
            // process.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    EventLoop loop;
};

}  // namespace

TEST_F(CurlTest, ModuleAndHandleShape)
{
    EXPECT_EQ(Eval("local n = 0 for k in pairs(cURL) do n = n + 1 end return n"), "7");
    // The easy methods, one getter per information item and one setter per option name (the
    // option list names ssl_verifypeer twice), the metatable being its own index.
    EXPECT_EQ(Eval("local mt = debug.getregistry()['CURL.easy'] local g, s, other = 0, 0, 0\n"
                   "for k in pairs(mt) do if k:match('^getinfo_') then g = g + 1 elseif k:match('^setopt_') then s = s + 1\n"
                   "elseif k ~= '__index' then other = other + 1 end end return g .. ' ' .. s .. ' ' .. other"),
              "27 61 7");
    // Keys are matched letter for letter, so scripts and this test depend on setopt_noprogrss
    // being spelled exactly like this.
    EXPECT_EQ(Eval("local e = cURL.easy_init() return type(e.setopt_noprogrss) .. type(e.getinfo_pretransfer)"),
              "functionfunction");
    EXPECT_EQ(Eval("local mt = debug.getregistry()['CURL.multi'] return type(mt.add_handle) .. type(mt.perform)"),
              "functionfunction");
    EXPECT_EQ(Eval("return cURL.version():match('^libcurl/') ~= nil"), "true");
    EXPECT_EQ(Eval("local v = cURL.version_info() return tostring(v.features.ssl) .. ' ' .. type(v.protocols[1]) .."
                   " ' ' .. type(v.version_num)"),
              "true string number");
}

TEST_F(CurlTest, EscapingDatesAndArgumentErrors)
{
    struct Case {
        const char* code;
        const char* expected;
    };
    // Failing calls go through pcall, which returns false and the message; select(2, ...) keeps
    // the message. Methods called this way get the handle as an explicit first argument, hence
    // "argument #2" for the missing URL. A decoded zero byte ends the result of unescape ('a%00b'
    // gives "a"), while escape takes the whole Lua string ('a\0b c' gives "a%00b%20c"). The last
    // case drops the script's reference to the share and forces a collection while the easy handle
    // still uses it.
    for (const Case& c : {
             Case{"return cURL.unescape('a%20b')", "a b"},
             Case{"return cURL.easy_init():unescape('a%20b')", "a b"},
             Case{"return cURL.unescape('a%00b')", "a"},
             Case{"return cURL.easy_init():escape('a\\0b c')", "a%00b%20c"},
             Case{"return cURL.getdate('Sun, 06 Nov 1994 08:49:37 GMT')", "784111777"},
             Case{"return select(2, pcall(cURL.getdate, 'not a date'))", "fails to parse the date string"},
             Case{"local e = cURL.easy_init() return select(2, pcall(e.setopt_proxytype, e, 'SOCKS9'))",
                  "Invalid proxytype: SOCKS9"},
             Case{"local s = cURL.share_init() return select(2, pcall(s.setopt_share, s, 'SSL'))",
                  "Invalid share type: SSL"},
             Case{"local e = cURL.easy_init() return select(2, pcall(e.setopt_httpheader, e, true))",
                  "wrong argument (boolean): expected string or table"},
             Case{"local e = cURL.easy_init() return select(2, pcall(e.post, e, {f = {data = 'x'}}))",
                  "Mandatory: \"file\""},
             Case{"local e = cURL.easy_init() return (select(2, pcall(e.setopt_url, e)))",
                  "bad argument #2 to '?' (string expected, got no value)"},
             Case{"local s = cURL.share_init() s:setopt_share('COOKIE') s:setopt_share('DNS')\n"
                  "local e = cURL.easy_init() e:setopt_share(s) s = nil collectgarbage() return 'kept'",
                  "kept"},
         }) {
        EXPECT_EQ(Eval(c.code), c.expected) << c.code;
    }
}

TEST_F(CurlTest, SynchronousTransferWithCallbacks)
{
    // libcurl may deliver a body in several pieces, so the callbacks append instead of assigning.
    // The header callback also receives the status line, which is why head starts with HTTP/1.
    Run("e = cURL.easy_init() e:setopt_url(url('/hello'))\n"
        "body, head = '', ''\n"
        "e:perform({writefunction = function(s) body = body .. s end, headerfunction = function(s) head = head .. s end})");
    EXPECT_EQ(Eval("return body"), "hello world");
    EXPECT_EQ(Eval("return head:match('^HTTP/1%.%d 200') ~= nil"), "true");
    EXPECT_EQ(Eval("return e:getinfo_response_code()"), "200");
    EXPECT_EQ(Eval("return e:getinfo_content_type()"), "text/plain");
    EXPECT_EQ(Eval("return e:getinfo_size_download()"), "11");
    // Header lines: set, replaced by an empty list, set twice.
    Run("e:setopt_url(url('/headers')) e:setopt_httpheader({'X-One: 1', 'X-Two: 2'})\n"
        "got = '' e:perform({writefunction = function(s) got = got .. s end})");
    EXPECT_EQ(Eval("return (got:match('X%-One: 1') and got:match('X%-Two: 2')) ~= nil"), "true");
    // The handle still points at /headers. The setter takes a single string as well as a list, and
    // the final empty list must also clear the line set by the string, or "X-" would show up in
    // the reply.
    Run("e:setopt_httpheader({}) e:setopt_httpheader('X-Three: 3') e:setopt_httpheader({})\n"
        "got = '' e:perform({writefunction = function(s) got = got .. s end})");
    EXPECT_EQ(Eval("return got:match('X%-') == nil"), "true");
    // A transfer that fails raises the handle's error text.
    Run("bad = cURL.easy_init() bad:setopt_url('http://127.0.0.1:1/') bad:setopt_connecttimeout(5)");
    EXPECT_NE(Eval("return select(2, pcall(bad.perform, bad))").find("127.0.0.1"), std::string::npos);
}

// Errors of the callbacks abort the transfer and reach the caller of perform; an upload
// longer than asked for is refused.
TEST_F(CurlTest, CallbackErrorsAndUploads)
{
    Run("e = cURL.easy_init() e:setopt_url(url('/hello'))");
    // Level 0 keeps Lua from putting the script position in front of the message, so the text can
    // be compared exactly.
    EXPECT_EQ(Eval("return select(2, pcall(e.perform, e, {writefunction = function() error('stop here', 0) end}))"),
              "stop here");
    // The handle is usable again, without the failed transfer's callbacks.
    Run("body = '' e:perform({writefunction = function(s) body = body .. s end})");
    EXPECT_EQ(Eval("return body"), "hello world");
    // The read callback hands over its five bytes once, matching setopt_infilesize(5), and then
    // returns an empty string, which ends the upload.
    Run("u = cURL.easy_init() u:setopt_url(url('/echo')) u:setopt_upload(1) u:setopt_infilesize(5)\n"
        "sent = false out = ''\n"
        "u:perform({readfunction = function(n) if sent then return '' end sent = true return 'abcde' end,\n"
        "           writefunction = function(s) out = out .. s end})");
    EXPECT_EQ(Eval("return out"), "PUT 5\nabcde");
    // n is the number of bytes asked for, so n + 1 is the smallest length that must be refused.
    // rfind with position 0 equal to 0 tests for a prefix, leaving the rest of the message open.
    EXPECT_EQ(Eval("return select(2, pcall(u.perform, u, {readfunction = function(n) return string.rep('x', n + 1) end}))")
                  .rfind("String returned from readfunction is too long (", 0),
              0u);
}

TEST_F(CurlTest, FormPostAndRawPost)
{
    Run("e = cURL.easy_init() e:setopt_url(url('/echo'))\n"
        "e:post({name = 'pilot', notes = {file = 'notes.txt', data = 'line one\\0line two', type = 'text/x-notes'}})\n"
        "out = '' e:perform({writefunction = function(s) out = out .. s end})");
    EXPECT_EQ(Eval("return out:match('^POST ') ~= nil"), "true");
    EXPECT_EQ(Eval("return out:find('name=\"name\"', 1, true) ~= nil and out:find('pilot', 1, true) ~= nil"), "true");
    // The fourth argument of find turns off patterns, so dots and dashes match literally. The data
    // holds a zero byte, so this also shows that the part is sent by length and not cut at the
    // zero.
    EXPECT_EQ(Eval("return out:find('filename=\"notes.txt\"', 1, true) ~= nil and "
                   "out:find('text/x-notes', 1, true) ~= nil and out:find('line one\\0line two', 1, true) ~= nil"),
              "true");
    // The same handle switches from the form to a raw body: the reply must be just the 7 bytes of
    // "a=1&b=2", with nothing of the form left.
    Run("e:post_raw('a=1&b=2') out = '' e:perform({writefunction = function(s) out = out .. s end})");
    EXPECT_EQ(Eval("return out"), "POST 7\na=1&b=2");
}

TEST_F(CurlTest, MultiHandleYieldsHeaderAndBodyChunksThenEnds)
{
    // The chunks of both transfers come out of one iterator, so the loop sorts them by comparing
    // the yielded handle with a.
    Run("m = cURL.multi_init()\n"
        "a = cURL.easy_init() a:setopt_url(url('/hello')) m:add_handle(a)\n"
        "b = cURL.easy_init() b:setopt_url(url('/chunks')) m:add_handle(b)\n"
        "bodies = {} kinds = {}\n"
        "for chunk, kind, easy in m:perform() do\n"
        "  kinds[kind] = (kinds[kind] or 0) + 1\n"
        "  if kind == 'data' then local k = easy == a and 'a' or 'b' bodies[k] = (bodies[k] or '') .. chunk end\n"
        "end");
    EXPECT_EQ(Eval("return bodies.a"), "hello world");
    EXPECT_EQ(Eval("return bodies.b"), "part1part2part3");
    // Only lower bounds are checked because the number of pieces may vary. Two bodies that are not
    // empty give at least two data chunks, and more than two headers means more than the two
    // status lines arrived.
    EXPECT_EQ(Eval("return kinds.header > 2 and kinds.data >= 2"), "true");
}

TEST_F(CurlTest, AsynchronousTransfers)
{
    // Chunks in order, then done; the next transfer starts from done with its own callbacks.
    Run("e = cURL.easy_init() e:setopt_url(url('/chunks'))\n"
        "e:perform_async({write = function(s) note('w:' .. s) end,\n"
        "  done = function() note('done')\n"
        "    f = cURL.easy_init() f:setopt_url(url('/echo'))\n"
        "    f:perform_async({putData = 'twelve bytes', write = function(s) note('up:' .. s) end,\n"
        "      done = function() note('done2') end, err = function() note('err2') end})\n"
        "  end, err = function() note('err') end})");
    ASSERT_TRUE(PumpUntil([&] { return Log().find("done2") != std::string::npos; })) << Log();
    // The upload reply counts the 12 bytes of "twelve bytes". The exact comparison also proves the
    // order and that neither err callback ran.
    EXPECT_EQ(Log(), "w:part1|w:part2|w:part3|done|up:PUT 12\ntwelve bytes|done2");
    // An address nobody answers at: err once, never done.
    Run("log = {} g = cURL.easy_init() g:setopt_url('http://127.0.0.1:1/') g:setopt_connecttimeout(5)\n"
        "g:perform_async({done = function() note('done') end, err = function() note('err') end})");
    ASSERT_TRUE(PumpUntil([&] { return !Log().empty(); }));
    // The wait above stops at the first note, so these extra passes give a wrongly delivered
    // second callback the chance to appear in the log.
    for (int i = 0; i < 20; i++)
        loop.ProcessIO();
    EXPECT_EQ(Log(), "err");
    // A script error in write is reported; the later chunks and done still arrive.
    Run("log = {} h = cURL.easy_init() h:setopt_url(url('/chunks')) n = 0\n"
        "h:perform_async({write = function(s) n = n + 1 if n == 1 then error('bad chunk') end note(s) end,\n"
        "  done = function() note('done') end, err = function() note('err') end})");
    // The result of PumpUntil is not used here; after a timeout the comparison of the log below
    // fails instead. The first call of write raises before it reaches note, so part1 is missing
    // from the log.
    const std::string out = CaptureStdout([&] { PumpUntil([&] { return Log().find("done") != std::string::npos; }); });
    EXPECT_EQ(Log(), "part2|part3|done");
    EXPECT_NE(out.find("bad chunk"), std::string::npos) << out;
    // The callbacks are checked before anything is sent; one transfer at a time.
    EXPECT_EQ(Eval("return select(2, pcall(h.perform_async, h, {err = print}))"), "missing done callback");
    EXPECT_EQ(Eval("return select(2, pcall(h.perform_async, h, {done = print}))"), "missing err callback");
    // No write callback is given, which is allowed: only done and err are required. The loop is
    // not run between this call and the next one, which must therefore find the transfer still in
    // progress.
    Run("h:perform_async({done = function() note('late') end, err = function() note('late err') end})");
    EXPECT_EQ(Eval("return select(2, pcall(h.perform_async, h, {done = print, err = print}))"),
              "a transfer is already running");
    // "late" is also found in "late err", so the wait ends whichever callback comes.
    ASSERT_TRUE(PumpUntil([&] { return Log().find("late") != std::string::npos; }));
}

// A state closed while its transfer runs ends the request thread first; a new state starts
// a new one.
TEST_F(CurlTest, ClosingTheStateDuringATransfer)
{
    Run("e = cURL.easy_init() e:setopt_url(url('/chunks'))\n"
        "e:perform_async({done = function() end, err = function() end})");
    // The transfer was started without running the loop, so it is still pending here. Both L and
    // g_luaState must be replaced, since each would otherwise keep pointing at the closed state.
    CloseLuaState(L);
    L = CreateLuaState();
    g_luaState = L;
    // The Lua function url went away with the old state, so the address is built on the C++ side.
    Run("log = {} e = cURL.easy_init() e:setopt_url('" + g_server->Url("/hello") + "')\n"
        "e:perform_async({write = function(s) log[#log + 1] = s end, done = function() log[#log + 1] = 'done' end,"
        " err = function() end})");
    ASSERT_TRUE(PumpUntil([&] { return Eval("return table.concat(log, '|')") == "hello world|done"; }));
}
