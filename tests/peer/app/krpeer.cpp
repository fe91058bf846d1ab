// krpeer: a loopback game server for one client, for the program tests.
//
//   krpeer --port-file PATH [--port N] [--login accept|refuse|defer|oldversion|legacy]
//          [--objects N] [--loss P] [--dup P] [--reorder P] [--seed S] [--max-ms T]
//          [--password TEXT]
//
// Listens on 127.0.0.1, writes the bound port to PATH, answers the handshake and the login
// with the outcome asked for, then (after an accepted login) sends N object adds, an update of
// each and their removes, and waits until the client disconnects or T ms (default 20000) have
// passed. With --password the client's password proof is checked against TEXT, and a wrong
// proof refuses the login with "Wrong password.". Exits 0 when the login went as asked and, after an accepted login, the client
// acknowledged every object record (whether the client or the time limit ended the run);
// 1 otherwise; 2 for a bad command line. What it does goes to standard error.
#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/peer/peerserver.h"

using namespace krpeer;

namespace {

int Usage(const char* why) {
    std::fprintf(stderr, "krpeer: %s\n", why);
    std::fprintf(stderr,
                 "usage: krpeer --port-file PATH [--port N] [--login accept|refuse|defer|oldversion|legacy]\n"
                 "              [--objects N] [--loss P] [--dup P] [--reorder P] [--seed S] [--max-ms T]\n"
                 "              [--password TEXT]\n");
    return 2;
}

bool Number(const char* text, double lo, double hi, double* out) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (!end || *end || end == text || v < lo || v > hi) return false;
    *out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string portFile, password;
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
        else if (!std::strcmp(a, "--password")) {
            password = v;
            ok = !password.empty();
        }
        else return Usage((std::string("unknown option ") + a).c_str());
        if (!ok) return Usage((std::string("bad value for ") + a).c_str());
    }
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

    ServerConfig config;
    config.login = login;
    config.seed = uint32_t(seed);
    config.password = password;
    PeerServer server(transport, config);

    const uint64_t start = SteadyMs();
    const int count = int(objects);
    int phase = 0;  // 0 login, 1 adds queued, 2 updates queued, 3 removes queued
    bool timedOut = false;
    bool objectsDone = false;  // every object record acknowledged by the client
    while (!server.closed) {
        server.Poll();
        if (server.LoggedIn() && phase < 3 && server.Idle()) {
            const uint32_t t = uint32_t(SteadyMs() - start);
            for (int i = 1; i <= count; ++i) {
                EventBuf rec;
                rec.BeginWrite();
                if (phase == 2) {
                    PutObjectRemove(rec, 1, uint16_t(i));
                } else {
                    EventBuf state;
                    state.BeginWrite();
                    PutObjectState(state, t, float(i), float(phase), 0.0f);
                    state.EndWrite();
                    if (phase == 0) PutObjectAdd(rec, 1, uint16_t(i), 1, state);
                    else PutObjectUpdate(rec, 1, uint16_t(i), state);
                }
                rec.EndWrite();
                server.QueueRecords(rec);
            }
            std::fprintf(stderr, "krpeer: %d object %s queued\n", count,
                         phase == 0 ? "adds" : phase == 1 ? "updates" : "removes");
            ++phase;
        }
        if (phase == 3 && server.Idle() && !server.closed) objectsDone = true;
        if (SteadyMs() - start > uint64_t(maxMs)) {
            timedOut = true;
            break;
        }
        pollfd p{transport.Fd(), POLLIN, 0};
        poll(&p, 1, 2);
    }
    const bool loginDone = login == LoginMode::kAccept || login == LoginMode::kLegacy || login == LoginMode::kDefer
                               ? server.LoggedIn()
                               : !server.loginReplies.empty();
    if (!server.LoggedIn()) objectsDone = true;
    std::fprintf(stderr,
                 "krpeer: finished: %s, client %s, login replies %zu, objects %s, %d resends, %d duplicates\n",
                 timedOut ? "time limit reached" : "conversation closed",
                 server.clientClosed ? "disconnected" : "did not disconnect", server.loginReplies.size(),
                 objectsDone ? "all sent" : "not all sent", transport.resends, transport.duplicates);
    // The script is what counts: the client may end the run or let the time limit end it.
    if (!loginDone || !objectsDone) return 1;
    return 0;
}
