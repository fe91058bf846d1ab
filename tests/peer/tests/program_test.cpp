// The krpeer program as the program tests use it: started as a process, its port read from
// the port file, the real client logging in and receiving its object script, the exit status.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>

#include "tests/peer/shipstate.h"
#include "tests/peer/tests/scene.h"

// Runs the built krpeer as a child process with this environment and judges it by its port file,
// its records file and its exit status. Program owns the child and its temporary directory; Client
// owns a game client whose network traffic moves only while its Run is pumping the loop. The usual
// order is therefore Port, Connect, Run until the expected state, Disconnect, a short Run so that
// the disconnect can go out, and Wait. The statuses expected are 0 for a clean run, 1 when no
// client came and 2 for a bad command line.
extern char** environ;

using namespace krtest;

namespace {

const std::string kProgram = std::string(KR_BUILD_DIR) + "/tests/peer/krpeer";

class Program {
public:
    explicit Program(std::vector<std::string> args) {
        // mkdtemp writes the generated name over the X's, so this has to be a writable array and
        // not a pointer to a literal.
        char dir[] = "/tmp/krpeerXXXXXX";
        if (mkdtemp(dir)) m_dir = dir;
        portFile = m_dir + "/port";
        std::vector<std::string> all{kProgram, "--port-file", portFile};
        all.insert(all.end(), args.begin(), args.end());
        // Holds pointers into the strings of all, so all must not be changed from here until the
        // spawn. The list has to end with a null pointer.
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        // posix_spawn reports failure through its return value and may leave pid undefined, so pid
        // is set back to -1, which the destructor and the tests look for.
        if (posix_spawn(&pid, kProgram.c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid = -1;
    }
    ~Program() {
        // Once Wait has collected the child, its pid may be given to another process, so it must
        // not be signalled again. A child still uncollected is killed and then waited for, so that
        // no zombie is left.
        if (pid > 0 && !m_reaped) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        // The file goes first, because rmdir removes only an empty directory.
        unlink(portFile.c_str());
        rmdir(m_dir.c_str());
    }
    // The port once the program has written it, 0 after ms without it.
    int Port(int ms) {
        for (int t = 0; t < ms; t += 10) {
            // Opened afresh on each try. A file that is missing or still empty fails the
            // extraction and leads to another try 10 ms later.
            std::ifstream f(portFile);
            int port = 0;
            if (f >> port && port > 0) return port;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }
    // The exit status, or -1 when the program is still running after ms.
    int Wait(int ms) {
        for (int t = 0; t < ms; t += 10) {
            int status = 0;
            // With WNOHANG, waitpid returns 0 while the child is running, so only its own pid
            // means that it has ended.
            if (waitpid(pid, &status, WNOHANG) == pid) {
                m_reaped = true;
                // A death by signal is kept apart from ordinary statuses in the shell's manner:
                // signal 9 gives 128 + 9 = 137.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    pid_t pid = -1;
    std::string portFile;

private:
    std::string m_dir;
    bool m_reaped = false;
};

struct Client {
    Client() {
        client = std::make_unique<WHXMClientInst>(&loop, &events, 1);
    }
    bool Run(const std::function<bool()>& done, int ms) {
        const uint64_t end = SteadyMs() + uint64_t(ms);
        // The condition is tested before the deadline, so a result reached in the last pass still
        // counts as success. A condition that never holds turns this into a timed pump of the
        // client.
        while (!done()) {
            if (SteadyMs() >= end) return false;
            loop.ProcessIO();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Declared above client because client keeps using loop and events: members are destroyed in
    // reverse order, so the client goes first.
    EventLoop loop;
    ClientEvents events;
    std::unique_ptr<WHXMClientInst> client;
};

struct ScriptCase {
    // Becomes the end of the test's name, so it has to be unique among the cases and made of
    // characters that GoogleTest accepts in names.
    const char* name;
    std::vector<std::string> args;
};

class KrpeerScript : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(KrpeerScript, ServesTheObjectScriptAndExitsCleanly) {
    Program p(GetParam().args);
    ASSERT_GT(p.pid, 0);
    const int port = p.Port(5000);
    ASSERT_GT(port, 0);
    Client c;
    c.client->SetServerPort(port);
    c.client->Connect("127.0.0.1", "pilot", "anything", 0);
    // Must match the --objects value in each of the cases below.
    constexpr int kObjects = 6;
    ASSERT_TRUE(c.Run([&] { return c.events.objects.size() >= 3 * kObjects; }, 20000)) << c.events.objects.size();
    // Runs on after the expected number has arrived, so that a surplus record would show up in the
    // exact count that follows.
    c.Run([] { return false; }, 200);
    ASSERT_EQ(c.events.objects.size(), size_t(3 * kObjects));
    for (int i = 0; i < 3 * kObjects; ++i) {
        const auto& o = c.events.objects[i];
        // All adds come first, then all updates, then all removals, with the objects in order 1 to
        // 6 in each round. Record 8, for example, is an update of object 8 % 6 + 1 = 3.
        EXPECT_EQ(o.what, i < kObjects ? 1 : i < 2 * kObjects ? 3 : 2) << i;
        EXPECT_EQ(o.object, i % kObjects + 1) << i;
        // A removal brings no state to read.
        if (o.what != 2) {
            // The state reads back as a small ship's at half hull.
            ShipState ship;
            std::string problem;
            ASSERT_TRUE(ReadShipState(o.state, false, &ship, &problem)) << problem;
            // The script makes each state recognisable: x is the object's number, and y goes from
            // 0 in the add to 1 in the update.
            EXPECT_FLOAT_EQ(ship.position[0], float(o.object));
            EXPECT_FLOAT_EQ(ship.position[1], o.what == 1 ? 0.0f : 1.0f);
            EXPECT_NEAR(ship.velocity[0], 1.0f, 0.01f);
            EXPECT_NEAR(ship.orientation[3], 1.0f, 1e-3);
            EXPECT_EQ(ship.HullLevel(), 16);
            EXPECT_EQ(ship.shield, 128);
            EXPECT_EQ(ship.color, 3);
        }
    }
    EXPECT_EQ(c.client->GetLoginState(), WHXMClientInst::kLoggedIn);
    c.client->Disconnect(0);
    c.Run([] { return false; }, 100);
    EXPECT_EQ(p.Wait(5000), 0);
}

// The three cases share one set of expectations, so loss, duplicates and reordering on the path
// must leave no trace in what the client receives. The fixed seed makes the impairment's choices
// repeatable.
INSTANTIATE_TEST_SUITE_P(
    PeerPaths, KrpeerScript,
    ::testing::Values(ScriptCase{"clean", {"--objects", "6", "--max-ms", "20000"}},
                      ScriptCase{"impaired",
                                 {"--objects", "6", "--loss", "0.1", "--dup", "0.1", "--reorder", "0.2", "--seed",
                                  "9", "--max-ms", "20000"}},
                      ScriptCase{"legacy", {"--objects", "6", "--login", "legacy"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KrpeerProgram, ReportsTheClientsObjectRecords) {
    char dir[] = "/tmp/krpeer-recordsXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string path = std::string(dir) + "/records";
    Program p({"--objects", "0", "--records", path, "--max-ms", "20000"});
    const int port = p.Port(5000);
    ASSERT_GT(port, 0);
    Client c;
    c.client->SetServerPort(port);
    c.client->Connect("127.0.0.1", "pilot", "anything", 0);
    ASSERT_TRUE(c.Run([&] { return c.client->GetLoginState() == WHXMClientInst::kLoggedIn; }, 10000));
    EventBuf state, update, cut;
    state.BeginWrite();
    // The coordinates are exact in binary, such as 1.5625 = 25/16, so the log lines can be
    // compared as text without any rounding.
    PutObjectState(state, 640, 1.5f, -2.0f, 300.25f);
    state.EndWrite();
    update.BeginWrite();
    PutObjectState(update, 704, 1.5625f, -2.0f, 300.25f);
    update.EndWrite();
    cut.BeginWrite();  // fewer bits than the motion fields
    cut.PutUInt32(768, enctbl::TIMER);
    cut.EndWrite();
    c.client->AddObject(0, 12, 9, &state);
    c.Run([] { return false; }, 50);
    c.client->UpdateObject(0, 12, &update);
    c.Run([] { return false; }, 50);
    c.client->UpdateObject(0, 12, &cut);
    c.Run([] { return false; }, 50);
    c.client->RemoveObject(0, 12);
    // Reads the whole file again on each call, because the program is still adding to it while the
    // test waits.
    auto lines = [&] {
        std::vector<std::string> out;
        std::ifstream f(path);
        for (std::string l; std::getline(f, l);) out.push_back(l);
        return out;
    };
    ASSERT_TRUE(c.Run([&] { return lines().size() >= 4; }, 10000));
    const std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), 4u);
    // Cuts at the first space. A line without one comes back whole, since npos + 1 wraps round to
    // 0.
    auto after = [](const std::string& l) { return l.substr(l.find(' ') + 1); };  // without the time
    EXPECT_EQ(after(got[0]), "add object=12 type=9 bits=" + std::to_string(state.GetBitLength()) +
                                 " time=640 pos=1.5,-2,300.25 vel=1,0,0");
    EXPECT_EQ(after(got[1]), "update object=12 bits=" + std::to_string(update.GetBitLength()) +
                                 " time=704 pos=1.5625,-2,300.25 vel=1,0,0");
    // A state too short for the motion fields still gets its line, marked short, and the removal
    // after it is reported as usual.
    EXPECT_EQ(after(got[2]), "update object=12 bits=" + std::to_string(cut.GetBitLength()) + " short");
    EXPECT_EQ(after(got[3]), "remove object=12");
    c.client->Disconnect(0);
    c.Run([] { return false; }, 100);
    EXPECT_EQ(p.Wait(5000), 0);
    std::remove(path.c_str());
    rmdir(dir);
}

// With the ship layout a small ship's quantised motion is read as such: the velocity logged is
// the one the state carries, not its bits taken as full floats.
TEST(KrpeerProgram, ReportsShipRecordsWithTheShipLayout) {
    char dir[] = "/tmp/krpeer-shipsXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string path = std::string(dir) + "/records";
    Program p({"--objects", "0", "--records", path, "--record-layout", "ship", "--max-ms", "20000"});
    const int port = p.Port(5000);
    ASSERT_GT(port, 0);
    Client c;
    c.client->SetServerPort(port);
    c.client->Connect("127.0.0.1", "pilot", "anything", 0);
    ASSERT_TRUE(c.Run([&] { return c.client->GetLoginState() == WHXMClientInst::kLoggedIn; }, 10000));
    ShipState small, large;
    small.timeMs = 640;
    small.position[2] = 30.5f;
    small.velocity[2] = 40.0f;
    large = small;
    // Exact in a float, so in the large layout, which keeps full floats, it is expected in the log
    // as plain -3.25.
    large.velocity[0] = -3.25f;
    EventBuf a, b, cut;
    a.BeginWrite();
    WriteShipState(a, small, false);
    a.EndWrite();
    b.BeginWrite();
    WriteShipState(b, large, true);
    b.EndWrite();
    cut.BeginWrite();
    cut.PutUInt32(768, enctbl::TIMER);
    cut.EndWrite();
    ShipState sent;  // the small state as the bits hold it (quantised)
    ASSERT_TRUE(ReadShipState(BitsOf(a), false, &sent, nullptr));
    c.client->AddObject(0, 12, 9, &a);
    c.Run([] { return false; }, 50);
    // Object 12 was added with the small layout and is now updated with the large one, so the
    // layout logged cannot simply be remembered from the object's add.
    c.client->UpdateObject(0, 12, &b);
    c.Run([] { return false; }, 50);
    c.client->UpdateObject(0, 12, &cut);
    auto lines = [&] {
        std::vector<std::string> out;
        std::ifstream f(path);
        for (std::string l; std::getline(f, l);) out.push_back(l);
        return out;
    };
    ASSERT_TRUE(c.Run([&] { return lines().size() >= 3; }, 10000));
    const std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), 3u);
    auto after = [](const std::string& l) { return l.substr(l.find(' ') + 1); };
    char want[160];
    // Nine significant digits are enough to tell any two floats apart. The velocity is taken from
    // the state read back, because quantising may have moved it away from the 40 that was put in.
    std::snprintf(want, sizeof want, " ship=small time=640 pos=0,0,30.5 vel=%.9g,%.9g,%.9g", sent.velocity[0],
                  sent.velocity[1], sent.velocity[2]);
    EXPECT_EQ(after(got[0]), "add object=12 type=9 bits=" + std::to_string(a.GetBitLength()) + want);
    EXPECT_NEAR(sent.velocity[2], 40.0f, 0.5f);
    EXPECT_EQ(after(got[1]), "update object=12 bits=" + std::to_string(b.GetBitLength()) +
                                 " ship=large time=640 pos=0,0,30.5 vel=-3.25,0,40");
    // rfind with position 0 can match only at the start, so this checks the beginning of the line
    // and leaves the reason after "unreadable: " open.
    EXPECT_EQ(after(got[2]).rfind("update object=12 bits=" + std::to_string(cut.GetBitLength()) + " unreadable: ", 0),
              0u)
        << got[2];
    c.client->Disconnect(0);
    c.Run([] { return false; }, 100);
    EXPECT_EQ(p.Wait(5000), 0);
    std::remove(path.c_str());
    rmdir(dir);
}

TEST(KrpeerProgram, ARefusedLoginIsACleanRun) {
    Program p({"--login", "refuse", "--max-ms", "3000"});
    const int port = p.Port(5000);
    ASSERT_GT(port, 0);
    Client c;
    c.client->SetServerPort(port);
    c.client->Connect("127.0.0.1", "pilot", "x", 0);
    ASSERT_TRUE(c.Run([&] { return !c.events.notes.empty(); }, 10000));
    // A note of kind 1 is how the refusal reaches the client, whose login state must then be back
    // at idle.
    EXPECT_EQ(c.events.notes[0].kind, 1);
    EXPECT_EQ(c.client->GetLoginState(), WHXMClientInst::kIdle);
    // The client leaves the transport open after a refusal; the time limit ends the run.
    EXPECT_EQ(p.Wait(15000), 0);
}

TEST(KrpeerProgram, ItStopsByItselfAndFailsWithoutAClient) {
    Program p({"--max-ms", "300"});
    ASSERT_GT(p.Port(5000), 0);
    EXPECT_EQ(p.Wait(5000), 1);
}

TEST(KrpeerProgram, RefusesABadCommandLine) {
    // One case for each sort of mistake: an unknown login mode, a loss of 2 where the other runs
    // use a fraction, an unknown option, and two options whose value is missing.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--login", "maybe"}, {"--loss", "2"}, {"--bogus", "1"}, {"--objects"},
         {"--records"}}) {
        Program p(args);
        EXPECT_EQ(p.Wait(5000), 2) << args[0];
    }
}

TEST(KrpeerProgram, ListensOnTheGivenPort) {
    // Port 0 lets the system choose a free port, and getsockname tells which one it was. The
    // socket has to be closed before the program starts, or the program could not bind the same
    // port.
    const int fd = BindLoopback(AF_INET, 0, nullptr);
    sockaddr_storage a{};
    socklen_t len = sizeof(a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    const int free = PortOf(a);
    close(fd);  // free again for the program (a race with other users of loopback is unlikely)
    Program p({"--port", std::to_string(free), "--max-ms", "200"});
    EXPECT_EQ(p.Port(5000), free);
    // Lets the program reach its own time limit and be collected here, so the destructor need not
    // kill it. The status is not part of this test.
    p.Wait(5000);
}

}  // namespace
