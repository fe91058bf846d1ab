// krpeer: a loopback game server for one client, for the program tests.
//
//   krpeer --port-file PATH [--port N] [--login accept|refuse|defer|oldversion|legacy]
//          [--objects N] [--loss P] [--dup P] [--reorder P] [--seed S] [--max-ms T]
//          [--password TEXT] [--events PATH] [--records PATH] [--record-layout motion|ship]
//          [--scenario sample|ship|weapon|powerup|radar] [--scenario-log PATH] [--watch-at X,Y,Z] [--watch-phase DEG]
//          [--freighter-at X,Y,Z] [--mine-layer X,Y,Z]
//   krpeer --write-demo PATH
//
// Listens on 127.0.0.1, writes the bound port to PATH, answers the handshake and the login
// with the outcome asked for, then (after an accepted login) sends N object adds (type 1, with
// a small ship's state: hull level 16, shield byte 128, colour 3), an update of each and
// their removes, and waits until the client disconnects or T ms (default 20000) have passed.
// With --password the client's password proof is checked against TEXT, and a wrong proof
// refuses the login with "Wrong password.". With --events every game event the client sends
// is written to PATH as one decoded line as it arrives (see LogGameEvent), and so is every
// object add and update (read as a ship's state, see LogShipState). With --records every
// object add, update and remove the client sends is written to PATH as one decoded line (see
// LogObjectRecord): with --record-layout motion (the default) its state is read as the
// full-float motion fields every object state begins with, with ship as a ship's state of
// either size. Exits 0 when the login went as asked and, after an accepted login, the
// client acknowledged every object record (whether the client or the time limit ended the
// run); 1 otherwise; 2 for a bad command line. What it does goes to standard error.
// With --scenario sample it also plays the sample game's server (tests/peer/samplegame.h):
// after the login the player's user add, on the scripts' ship request the ship, the station,
// its docking zone and three drones with their updates, answers to the dock and launch
// requests; one line per record sent or received goes to --scenario-log PATH (default
// standard error). The sample's server serves one client at a time until the time limit:
// once a login is refused or a conversation closed, a new login from a new address (the
// client's new socket) starts a new conversation, and the game starts afresh for it.
// SIGTERM or SIGINT ends krpeer after it has sent a logged-in client its disconnect ("The
// server is shutting down.", for up to 2 s). --scenario ship, weapon, powerup or radar plays one of the object scenarios
// (tests/peer/objectscenarios.h) and logs the same way. --watch-at puts the centre of the
// sample's watching drone's small circle at X,Y,Z (by default a little off the start's course);
// --watch-phase DEG holds that drone still at that angle of its circle (0: on the circle's +z
// side, -90: on its -x side, nose along +z), where it would otherwise go round on the wall clock;
// the player's first mine drop wakes it, and it goes round from there.
// --write-demo PATH writes the sample's demo (tests/peer/sample_demo.h) to PATH, prints
// "demo PATH last position X,Y,Z" (the flight's last position) and exits without serving.
// --freighter-at X,Y,Z holds the sample's freighter still there, nose along +z, in place of its
// slow circle off the route.
// --mine-layer X,Y,Z adds the sample's mine layer (tests/peer/sample_minelayer.h): a drone
// waiting beside X,Y,Z that lays a mine there as the player's ship comes near and fires a
// seeker at the ship once that mine's explosion has reached it.
#include <poll.h>
#include <signal.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "tests/peer/peerserver.h"
#include "tests/peer/objectscenarios.h"
#include "tests/peer/sample_demo.h"
#include "tests/peer/samplegame.h"
#include "tests/peer/shipstate.h"

using namespace krpeer;

namespace {

// SIGTERM or SIGINT: the server goes down, telling its client first.
volatile sig_atomic_t g_stop = 0;
void Stop(int) { g_stop = 1; }

// One line per game event: "<ms> target=<hex> GETYPE=<n>", for a chat event (type 2) then
// " CHATSCOPE=<n> ASCII=<text>" and, when bits follow, " ASCII=<text>" on channel 1 or
// " NONE=<index>" otherwise; for an activation (type 20) " level=<n> destination=<n>" (a
// byte and a 32-bit value); any other type " bits=<n>". Texts are written with \\ and
// control characters escaped.
void LogText(FILE* f, const char* text) {
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
        if (*c == '\\') std::fputs("\\\\", f);
        else if (*c < 0x20 || *c == 0x7f) std::fprintf(f, "\\x%02x", *c);
        else std::fputc(*c, f);
    }
}

void LogGameEvent(FILE* f, uint64_t ms, const ClientRecord& r) {
    Bytes bytes = r.body.bytes;
    EncodeBuffer b;
    b.SetBuffer(bytes.data(), int(bytes.size()));
    b.BeginRead();
    const int type = b.GetUInt8(enctbl::GETYPE);
    std::fprintf(f, "%llu target=%08x GETYPE=%d", static_cast<unsigned long long>(ms), r.target, type);
    if (type == 2) {
        const int channel = b.GetUInt8(enctbl::CHATSCOPE);
        char text[4096];
        b.GetString(text, sizeof text, enctbl::ASCII);
        std::fprintf(f, " CHATSCOPE=%d ASCII=", channel);
        LogText(f, text);
        // The bits of the event past the read position (the bytes' padding is not the event's).
        if (r.body.bits - (b.m_ptr * 8 + (7 - b.m_bit)) > 0) {
            if (channel == 1) {
                b.GetString(text, sizeof text, enctbl::ASCII);
                std::fputs(" ASCII=", f);
                LogText(f, text);
            } else {
                std::fprintf(f, " NONE=%d", b.GetInt32(enctbl::NONE));
            }
        }
    } else if (type == 20) {
        const int level = b.GetUInt8(enctbl::NONE);
        uint32_t destination = 0;
        b.GetUInt32(&destination, enctbl::NONE);
        std::fprintf(f, " level=%d destination=%d", level, static_cast<int32_t>(destination));
    } else {
        std::fprintf(f, " bits=%d", r.body.bits);
    }
    std::fputc('\n', f);
    std::fflush(f);
}

// One line per object record of the client: "<ms> add object=<id> type=<type> ",
// "<ms> update object=<id> " or "<ms> remove object=<id>"; an add or update then carries its
// state's "bits=<n>", then for the motion layout, when the bits hold the motion fields,
// " time=<ms> pos=<x>,<y>,<z> vel=<x>,<y>,<z>" (the sender's engine time and the decoded
// values), else " short"; for the ship layout, when the bits are a ship's state of either size
// (read with that size's layout: a small ship's motion is quantised), " ship=small" or
// " ship=large" and the same three fields, else " unreadable: <why>".
void LogObjectRecord(FILE* f, uint64_t ms, const ClientRecord& r, bool ships) {
    const char* kind = r.type == 1 ? "add" : r.type == 3 ? "update" : "remove";
    std::fprintf(f, "%llu %s object=%u", static_cast<unsigned long long>(ms), kind, unsigned(r.object));
    if (r.type == 1) std::fprintf(f, " type=%u", unsigned(r.objectType));
    if (r.type != 2) {
        std::fprintf(f, " bits=%d", r.body.bits);
        ShipState ship;
        bool large = false;
        std::string problem;
        if (ships && !ReadShipStateOfEitherSize(r.body, &ship, &large, &problem)) {
            std::fprintf(f, " unreadable: %s\n", problem.c_str());
            std::fflush(f);
            return;
        }
        if (ships) {
            std::fprintf(f, " ship=%s time=%u pos=%.9g,%.9g,%.9g vel=%.9g,%.9g,%.9g\n", large ? "large" : "small",
                         ship.timeMs, ship.position[0], ship.position[1], ship.position[2], ship.velocity[0],
                         ship.velocity[1], ship.velocity[2]);
            std::fflush(f);
            return;
        }
        Bytes bytes = r.body.bytes;
        bytes.resize(size_t((r.body.bits + 7) / 8));
        EncodeBuffer b;
        b.SetBuffer(bytes.data(), int(bytes.size()));
        b.m_lastbits = r.body.bits & 7;
        b.BeginRead();
        float p[3], v[3];
        uint32_t time = 0;
        b.GetUInt32(&time, enctbl::TIMER);
        b.GetVector3f(&p[0], &p[1], &p[2], enctbl::POSITION_E);
        b.GetVector3f(&v[0], &v[1], &v[2], enctbl::VELOCITY_E);
        // The reads stop at the end of the data and answer zeros: the fields were all there
        // when the values coded again take exactly the bits that were read.
        const int read = b.m_ptr * 8 + (7 - b.m_bit);
        EventBuf again;
        again.BeginWrite();
        again.PutUInt32(time, enctbl::TIMER);
        again.PutVector3f(enctbl::POSITION_E, p[0], p[1], p[2]);
        again.PutVector3f(enctbl::VELOCITY_E, v[0], v[1], v[2]);
        again.EndWrite();
        if (read <= r.body.bits && again.GetBitLength() == read)
            std::fprintf(f, " time=%u pos=%.9g,%.9g,%.9g vel=%.9g,%.9g,%.9g", time, p[0], p[1], p[2], v[0], v[1], v[2]);
        else
            std::fputs(" short", f);
    }
    std::fputc('\n', f);
    std::fflush(f);
}

int Usage(const char* why) {
    std::fprintf(stderr, "krpeer: %s\n", why);
    std::fprintf(stderr,
                 "usage: krpeer --port-file PATH [--port N] [--login accept|refuse|defer|oldversion|legacy]\n"
                 "              [--objects N] [--loss P] [--dup P] [--reorder P] [--seed S] [--max-ms T]\n"
                 "              [--password TEXT] [--events PATH] [--records PATH] [--record-layout motion|ship]\n"
                 "              [--scenario sample|ship|weapon|powerup|radar] [--scenario-log PATH]\n"
                 "              [--watch-at X,Y,Z] [--watch-phase DEG] [--freighter-at X,Y,Z] [--mine-layer X,Y,Z]\n"
                 "       krpeer --write-demo PATH\n");
    return 2;
}

bool Number(const char* text, double lo, double hi, double* out) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (!end || *end || end == text || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// One line per object add or update the client sends, its state read as a ship's (of the size
// whose layout fits the bits):
// "<ms> add object=<n> type=<t> hull=<level> shield=<byte> color=<n> x=<x> y=<y> z=<z>"
// ("update" without the type), or " unreadable: <why>" after the object.
void LogShipState(FILE* f, uint64_t ms, const ClientRecord& r) {
    std::fprintf(f, "%llu %s object=%u", static_cast<unsigned long long>(ms), r.type == 1 ? "add" : "update",
                 unsigned(r.object));
    if (r.type == 1) std::fprintf(f, " type=%u", unsigned(r.objectType));
    ShipState s;
    std::string problem;
    if (!ReadShipStateOfEitherSize(r.body, &s, nullptr, &problem))
        std::fprintf(f, " unreadable: %s\n", problem.c_str());
    else
        std::fprintf(f, " hull=%d shield=%d color=%d x=%.3f y=%.3f z=%.3f\n", s.HullLevel(), s.shield, s.color,
                     s.position[0], s.position[1], s.position[2]);
    std::fflush(f);
}

// --write-demo: the sample's demo into path; its flight's last position on standard output.
int WriteDemo(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    float last[3];
    const bool ok = f && sample::WriteSampleDemo(f, last);
    if (!f || !(std::fclose(f) == 0 && ok)) {
        std::fprintf(stderr, "krpeer: cannot write the demo %s\n", path.c_str());
        return 1;
    }
    std::printf("demo %s last position %.3f,%.3f,%.3f\n", path.c_str(), last[0], last[1], last[2]);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string portFile, password, eventsPath, recordsPath, scenarioLogPath, demoPath;
    bool sampleGame = false;
    bool objectScenario = false;
    objects::Kind objectKind = objects::Kind::kShip;
    bool shipRecords = false;
    double port = 0, objects = 0, loss = 0, dup = 0, reorder = 0, seed = 1, maxMs = 20000;
    LoginMode login = LoginMode::kAccept;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (i + 1 >= argc) return Usage("an option lacks its value");
        const char* v = argv[++i];
        bool ok = true;
        if (!std::strcmp(a, "--port-file")) portFile = v;
        else if (!std::strcmp(a, "--port")) ok = Number(v, 0, 65535, &port);
        else if (!std::strcmp(a, "--login")) ok = ParseLoginMode(v, &login);
        else if (!std::strcmp(a, "--objects")) ok = Number(v, 0, 60000, &objects);
        else if (!std::strcmp(a, "--loss")) ok = Number(v, 0, 1, &loss);
        else if (!std::strcmp(a, "--dup")) ok = Number(v, 0, 1, &dup);
        else if (!std::strcmp(a, "--reorder")) ok = Number(v, 0, 1, &reorder);
        else if (!std::strcmp(a, "--seed")) ok = Number(v, 0, 4294967295.0, &seed);
        else if (!std::strcmp(a, "--max-ms")) ok = Number(v, 1, 3600000, &maxMs);
        else if (!std::strcmp(a, "--events")) eventsPath = v;
        else if (!std::strcmp(a, "--records")) recordsPath = v;
        else if (!std::strcmp(a, "--scenario")) {
            sampleGame = !std::strcmp(v, "sample");
            objectScenario = !sampleGame && objects::ParseKind(v, &objectKind);
            ok = sampleGame || objectScenario;
        }
        else if (!std::strcmp(a, "--scenario-log")) scenarioLogPath = v;
        else if (!std::strcmp(a, "--write-demo")) demoPath = v;
        else if (!std::strcmp(a, "--watch-at")) {
            float at[3];
            char end = 0;
            ok = std::sscanf(v, "%f,%f,%f%c", &at[0], &at[1], &at[2], &end) == 3 && std::isfinite(at[0]) &&
                 std::isfinite(at[1]) && std::isfinite(at[2]) && std::fabs(at[0]) < 1e6f && std::fabs(at[1]) < 1e6f &&
                 std::fabs(at[2]) < 1e6f;
            if (ok) sample::SetWatchCentre(at);
        }
        else if (!std::strcmp(a, "--freighter-at")) {
            float at[3];
            char end = 0;
            ok = std::sscanf(v, "%f,%f,%f%c", &at[0], &at[1], &at[2], &end) == 3 && std::isfinite(at[0]) &&
                 std::isfinite(at[1]) && std::isfinite(at[2]) && std::fabs(at[0]) < 1e6f && std::fabs(at[1]) < 1e6f &&
                 std::fabs(at[2]) < 1e6f;
            if (ok) sample::HoldFreighterAt(at);
        }
        else if (!std::strcmp(a, "--mine-layer")) {
            float at[3];
            char end = 0;
            ok = std::sscanf(v, "%f,%f,%f%c", &at[0], &at[1], &at[2], &end) == 3 && std::isfinite(at[0]) &&
                 std::isfinite(at[1]) && std::isfinite(at[2]) && std::fabs(at[0]) < 1e6f && std::fabs(at[1]) < 1e6f &&
                 std::fabs(at[2]) < 1e6f;
            if (ok) sample::SetMineLayerAt(at);
        }
        else if (!std::strcmp(a, "--watch-phase")) {
            double degrees = 0;
            ok = Number(v, -360, 360, &degrees);
            if (ok) sample::HoldWatchAt(float(degrees * 3.14159265358979 / 180.0));
        }
        else if (!std::strcmp(a, "--record-layout")) {
            ok = !std::strcmp(v, "motion") || !std::strcmp(v, "ship");
            shipRecords = !std::strcmp(v, "ship");
        }
        else if (!std::strcmp(a, "--password")) {
            password = v;
            ok = !password.empty();
        }
        else return Usage((std::string("unknown option ") + a).c_str());
        if (!ok) return Usage((std::string("bad value for ") + a).c_str());
    }
    if (!demoPath.empty()) return WriteDemo(demoPath);
    if (portFile.empty()) return Usage("--port-file is required");

    PeerTransport transport(AF_INET, int(port));
    if (!transport.Ok()) {
        std::fprintf(stderr, "krpeer: cannot bind 127.0.0.1:%d: %s\n", int(port), std::strerror(errno));
        return 1;
    }
    if (loss > 0 || dup > 0 || reorder > 0) {
        Impairment imp;
        imp.loss = loss;
        imp.duplicate = dup;
        imp.reorder = reorder;
        transport.SetImpairment(uint32_t(seed), imp);
    }
    {
        const std::string tmp = portFile + ".tmp";
        FILE* f = std::fopen(tmp.c_str(), "w");
        if (!f || std::fprintf(f, "%d\n", transport.Port()) < 0 || std::fclose(f) != 0 ||
            std::rename(tmp.c_str(), portFile.c_str()) != 0) {
            std::fprintf(stderr, "krpeer: cannot write the port file %s\n", portFile.c_str());
            return 1;
        }
    }
    std::fprintf(stderr, "krpeer: listening on 127.0.0.1:%d, login %s, %d objects\n", transport.Port(),
                 LoginModeName(login), int(objects));

    FILE* events = nullptr;
    if (!eventsPath.empty() && !(events = std::fopen(eventsPath.c_str(), "w"))) {
        std::fprintf(stderr, "krpeer: cannot write the event log %s\n", eventsPath.c_str());
        return 1;
    }
    size_t eventsLogged = 0;
    FILE* objectRecords = nullptr;
    if (!recordsPath.empty() && !(objectRecords = std::fopen(recordsPath.c_str(), "w"))) {
        std::fprintf(stderr, "krpeer: cannot write the object record log %s\n", recordsPath.c_str());
        return 1;
    }
    size_t recordsLogged = 0;
    FILE* scenarioLog = stderr;
    if (!scenarioLogPath.empty() && !(scenarioLog = std::fopen(scenarioLogPath.c_str(), "w"))) {
        std::fprintf(stderr, "krpeer: cannot write the scenario log %s\n", scenarioLogPath.c_str());
        return 1;
    }
    ServerConfig config;
    config.login = login;
    config.seed = uint32_t(seed);
    config.password = password;
    // One conversation after the other in the sample game (a new one from a new address once
    // the last was refused or closed); the other runs end with their conversation.
    auto server = std::make_unique<PeerServer>(transport, config);
    auto scenario = std::make_unique<sample::Scenario>(scenarioLog);
    objects::Scenario objectPlay(objectKind, scenarioLog);
    int generation = transport.Generation();
    bool everLoggedIn = false;

    const uint64_t start = SteadyMs();
    const int count = int(objects);
    int phase = 0;  // 0 login, 1 adds queued, 2 updates queued, 3 removes queued
    bool timedOut = false;
    bool objectsDone = false;  // every object record acknowledged by the client
    struct sigaction stop {};
    stop.sa_handler = Stop;
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    uint64_t stopUntil = 0;
    for (;;) {
        if (g_stop && !stopUntil) {
            // The client learns it at once ("Connection closed by server" with this text).
            stopUntil = SteadyMs() + 2000;
            if (server->LoggedIn() && !server->closed) server->Disconnect("The server is shutting down.");
            std::fprintf(stderr, "krpeer: stopping\n");
        }
        if (stopUntil && (server->closed || !server->LoggedIn() || SteadyMs() > stopUntil)) break;
        if (server->closed && !sampleGame) break;
        server->Poll();
        if (transport.Generation() != generation) {
            // A new client: the last conversation's closing lines, then a new server side.
            if (generation > 0 && sampleGame) scenario->Step(*server, SteadyMs() - start);
            generation = transport.Generation();
            if (generation > 1) {
                server.reset();  // it lets go of the transport's events: before the new one takes them
                server = std::make_unique<PeerServer>(transport, config);
                scenario = std::make_unique<sample::Scenario>(scenarioLog);
                eventsLogged = recordsLogged = 0;
                phase = 0;
                objectsDone = false;
                std::fprintf(stderr, "krpeer: conversation %d\n", generation);
            }
            server->Poll();
        }
        everLoggedIn = everLoggedIn || server->LoggedIn();
        if (sampleGame) {
            scenario->Step(*server, SteadyMs() - start);
            const bool refused = !server->LoggedIn() && !server->loginReplies.empty() &&
                                 server->loginReplies.back() == "refuse";
            if (server->closed || refused) transport.AllowNewClient();
        }
        if (objectScenario) objectPlay.Step(*server, SteadyMs() - start);
        if (events) {
            const auto& records = server->Received().records;
            for (; eventsLogged < records.size(); ++eventsLogged) {
                const ClientRecord& r = records[eventsLogged];
                if (r.type == 0) LogGameEvent(events, SteadyMs() - start, r);
                if (r.type == 1 || r.type == 3) LogShipState(events, SteadyMs() - start, r);
            }
        }
        if (objectRecords) {
            const auto& records = server->Received().records;
            for (; recordsLogged < records.size(); ++recordsLogged) {
                const ClientRecord& r = records[recordsLogged];
                if (r.type == 1 || r.type == 2 || r.type == 3) LogObjectRecord(objectRecords, SteadyMs() - start, r, shipRecords);
            }
        }
        if (server->LoggedIn() && phase < 3 && server->Idle()) {
            const uint32_t t = uint32_t(SteadyMs() - start);
            for (int i = 1; i <= count; ++i) {
                EventBuf rec;
                rec.BeginWrite();
                if (phase == 2) {
                    PutObjectRemove(rec, 1, uint16_t(i));
                } else {
                    EventBuf state;
                    state.BeginWrite();
                    // Type 1 is a ship in the test beds: a small ship's state at half hull
                    // (level 16), shield byte 128, colour 3.
                    ShipState ship;
                    ship.timeMs = t;
                    ship.position[0] = float(i);
                    ship.position[1] = float(phase);
                    ship.velocity[0] = 1.0f;
                    ship.SetHullLevel(16);
                    ship.shield = 128;
                    ship.color = 3;
                    WriteShipState(state, ship, false);
                    state.EndWrite();
                    if (phase == 0) PutObjectAdd(rec, 1, uint16_t(i), 1, state);
                    else PutObjectUpdate(rec, 1, uint16_t(i), state);
                }
                rec.EndWrite();
                server->QueueRecords(rec);
            }
            std::fprintf(stderr, "krpeer: %d object %s queued\n", count,
                         phase == 0 ? "adds" : phase == 1 ? "updates" : "removes");
            ++phase;
        }
        if (phase == 3 && server->Idle() && !server->closed) objectsDone = true;
        if (SteadyMs() - start > uint64_t(maxMs)) {
            timedOut = true;
            break;
        }
        pollfd p{transport.Fd(), POLLIN, 0};
        poll(&p, 1, 2);
    }
    const bool loggedIn = sampleGame ? everLoggedIn : server->LoggedIn();
    const bool loginDone = login == LoginMode::kAccept || login == LoginMode::kLegacy || login == LoginMode::kDefer
                               ? loggedIn
                               : !server->loginReplies.empty();
    if (!server->LoggedIn()) objectsDone = true;
    std::fprintf(stderr,
                 "krpeer: finished: %s, client %s, login replies %zu, objects %s, %d resends, %d duplicates\n",
                 timedOut ? "time limit reached" : "conversation closed",
                 server->clientClosed ? "disconnected" : "did not disconnect", server->loginReplies.size(),
                 objectsDone ? "all sent" : "not all sent", transport.resends, transport.duplicates);
    if (events) std::fclose(events);
    if (objectRecords) std::fclose(objectRecords);
    if (sampleGame) scenario->Step(*server, SteadyMs() - start);  // the client's last records and its disconnect
    if (objectScenario) objectPlay.Step(*server, SteadyMs() - start);
    if (scenarioLog != stderr) std::fclose(scenarioLog);
    // The script is what counts: the client may end the run or let the time limit end it.
    if (!loginDone || !objectsDone) return 1;
    return 0;
}
