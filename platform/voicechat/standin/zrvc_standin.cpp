// Our stand-in voice library, shipped as drivers/zrvc.so: every function of the binding list
// exported, with small local behaviour in place of a voice server. One mode ("default") with
// two playback and two capture devices; connection handlers with their own client
// properties, devices and configuration values; a connection that reports its statuses, its
// channels, the clients in them and their talking on threads of the library's own through the
// callback record. Everything handed out is counted in an allocation ledger that
// ts3client_freeMemory balances.
#include "platform/voicechat/zrvc_api.h"
#include "platform/voicechat/zrvc_testcontrols.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

// Ids start at 1 because 0 is taken: it ends the client lists given to SetMuted, and it stands for
// "no channel" in the move reports and in Handler::channel.
constexpr zrvc_anyID kOwnClient = 1;
constexpr zrvc_anyID kWingman = 2;
constexpr zrvc_uint64 kLobby = 1;
constexpr zrvc_uint64 kCreatedChannel = 2;

struct Device {
    const char* display;
    const char* id;
};
// The first entry of each table is the default device: GetDefaultDevice copies it, Open picks it
// for an empty id, and CurrentName reports isDefault for index 0. Reordering a table changes the
// default.
const Device kPlayback[] = {{"Speakers", "speakers"}, {"Headphones", "headphones"}};
const Device kCapture[] = {{"Built-in microphone", "microphone"}, {"Headset microphone", "headset"}};
constexpr const char* kMode = "default";

// One connection's reporting: the scripted reports and the stop report take the lock, so that
// a stopped connection never reports "connected" after "disconnected".
struct Connection {
    // Held by the script thread from its first report to its last, so a stop report waits for the
    // script to finish.
    std::mutex report;
    bool stopped = false;             // under report
    std::atomic<bool> stop{false};    // for the extra emitters, which report without the lock
};

struct Client {
    std::string nickname;
    int props[ZRVC_PROP_COUNT] = {};
};

struct Handler {
    int playbackDevice = -1;  // index into kPlayback, -1 closed
    int captureDevice = -1;
    // The own properties belong to the handler and not to the connection: EndConnection leaves
    // them alone, so they carry over to the next connection.
    int self[ZRVC_PROP_COUNT] = {};
    int localTestMode = 0;
    // Stays true while connected as well, which is why startConnection tests this flag to refuse a
    // second start.
    bool connecting = false;  // from startConnection until stopConnection
    bool connected = false;   // from the status 2 report until stopConnection
    zrvc_uint64 channel = 0;
    std::string nickname;
    std::map<zrvc_anyID, Client> clients;  // the others on the server
    std::shared_ptr<Connection> connection;
    // These keys are the complete set of names: SetValue changes existing entries and refuses
    // others.
    std::map<std::string, std::string> preprocessor{
        {"vad", "false"}, {"voiceactivation_level", "-50"}, {"agc", "true"}, {"denoise", "true"}};
    std::map<std::string, std::string> playback{{"volume_modifier", "0"}, {"volume_factor_wave", "1"}};
};

std::mutex g_mutex;  // everything below but the record and the counters
std::atomic<const ZrvcCallbackRecord*> g_record{nullptr};
bool g_initialised = false;
std::map<zrvc_uint64, Handler> g_handlers;
zrvc_uint64 g_nextHandler = 1;
// The addresses of blocks handed out and not yet given back. Allocate adds to it and
// ts3client_freeMemory removes from it.
std::unordered_set<void*> g_ledger;
// Keyed by the function name without its ts3client_ prefix, as passed to ZRVC_ENTER.
std::map<std::string, unsigned int> g_failures;
int g_extraThreads = 0;
int g_extraEvents = 0;
bool g_noDefaultDevice = false;
size_t g_identityLength = 0;  // 0: the usual identities
std::string g_lastConnection;
std::atomic<long> g_calls{0};

// Guards g_threads alone. It is separate from g_mutex so that starting or collecting threads does
// not involve the handler state.
std::mutex g_threadMutex;
std::vector<std::thread> g_threads;

void JoinAll();

// A program may end while a connection still reports: before the state above is destroyed
// (it is destroyed in the reverse order of its making), every connection is stopped and the
// library's threads are joined.
struct EndOfLibrary {
    ~EndOfLibrary()
    {
        {
            // Held for this block only: the threads joined below take g_mutex themselves, so
            // joining under it could wait forever.
            std::lock_guard<std::mutex> lock(g_mutex);
            for (auto& [id, handler] : g_handlers)
                if (handler.connection)
                    handler.connection->stop = true;
        }
        JoinAll();
    }
} g_endOfLibrary;

// ---- calls, failures and the ledger ----

unsigned int Enter(const char* name)
{
    // Counted before the failure lookup, so calls that a test makes fail are counted too.
    ++g_calls;
    // Released on return, because the exported functions lock g_mutex themselves afterwards. The
    // mutex is not recursive, so Enter must run before a function takes its own lock.
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_failures.find(name);
    return it == g_failures.end() ? 0 : it->second;
}

// Leaves the calling function with the injected code before it checks arguments or touches state.
// It must be the first statement, and the function must return an unsigned int.
#define ZRVC_ENTER(name)                         \
    do {                                         \
        if (unsigned int f_ = Enter(name))       \
            return f_;                           \
    } while (0)

// A failed malloc gives null and leaves the ledger as it was.
void* Allocate(size_t bytes)  // under g_mutex
{
    void* p = std::malloc(bytes);
    if (p)
        g_ledger.insert(p);
    return p;
}

char* Copy(const std::string& text)  // under g_mutex
{
    char* p = static_cast<char*>(Allocate(text.size() + 1));
    if (p)
        std::memcpy(p, text.c_str(), text.size() + 1);
    return p;
}

// Makes three ledger entries: the pair and its two strings. Freeing the pair does not free the
// strings, so the receiver must give back all three, strings first, while their addresses can
// still be read.
zrvc_device CopyDevice(const Device& d)  // under g_mutex
{
    zrvc_device pair = static_cast<zrvc_device>(Allocate(2 * sizeof(char*)));
    pair[0] = Copy(d.display);
    pair[1] = Copy(d.id);
    return pair;
}

// ---- threads and reports ----

void Spawn(std::function<void()> body)
{
    // The new thread may run at once. If its body calls Spawn too, it waits here until the vector
    // has taken this thread in.
    std::lock_guard<std::mutex> lock(g_threadMutex);
    g_threads.emplace_back(std::move(body));
}

// Joins every thread started so far, and those they start in turn.
void JoinAll()
{
    // The list is swapped out under the lock and joined without it, so a thread being joined can
    // still call Spawn. What it adds is found on the next turn, and an empty list ends the loop.
    // Callers must not hold g_mutex, which the joined threads need in order to finish.
    for (;;) {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(g_threadMutex);
            threads.swap(g_threads);
        }
        if (threads.empty())
            return;
        // A callback runs on one of these threads and may lead back here. A thread cannot join
        // itself, so it is detached and finishes on its own.
        for (std::thread& t : threads)
            if (t.get_id() != std::this_thread::get_id())
                t.join();
            else
                t.detach();
    }
}

// Calls the callback at the given record index as type F, and does nothing when there is no record
// or the entry is null. The index and F must belong together, since the cast checks neither. Call
// it without g_mutex, so that the callback can call back into the library.
template <typename F, typename... A>
void Report(int entry, A... args)
{
    // The acquire pairs with the release store in ts3client_initClientLib: what the caller wrote
    // into the record before that call is visible here.
    const ZrvcCallbackRecord* record = g_record.load(std::memory_order_acquire);
    if (record && record->entry[entry])
        reinterpret_cast<F>(record->entry[entry])(args...);
}

void ReportStatus(zrvc_uint64 h, int status)
{
    Report<zrvc_onConnectStatusChangeEvent>(ZRVC_CB_onConnectStatusChangeEvent, h, status, 0u);
}

void ReportMove(zrvc_uint64 h, zrvc_anyID client, zrvc_uint64 from, zrvc_uint64 to)
{
    Report<zrvc_onClientMoveEvent>(ZRVC_CB_onClientMoveEvent, h, client, from, to, 0, "");
}

void ReportTalk(zrvc_uint64 h, int status, zrvc_anyID client)
{
    Report<zrvc_onTalkStatusChangeEvent>(ZRVC_CB_onTalkStatusChangeEvent, h, status, 0, client);
}

// The scripted life of a connection: connecting, connected (the channels, the own client
// joining its channel, a wingman joining and saying something), then the extra emitters.
void RunConnection(zrvc_uint64 h, std::shared_ptr<Connection> c, std::string channelName)
{
    // Taken for the whole script. If the stop thread got the lock first, stopped is already true
    // and this connection reports nothing at all.
    std::lock_guard<std::mutex> report(c->report);
    if (c->stopped)
        return;
    ReportStatus(h, ZRVC_STATUS_CONNECTING);
    zrvc_uint64 channel = kLobby;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Threads carry the handler's id and look it up under the lock; a Handler pointer kept
        // across threads could outlive its map entry.
        auto it = g_handlers.find(h);
        if (it == g_handlers.end())
            return;
        // An empty name or "Lobby" joins channel 1. Another name, such as "Alpha", joins channel
        // 2, which gets a created report of its own below.
        if (!channelName.empty() && channelName != "Lobby")
            channel = kCreatedChannel;
        // The state is filled in before the connected report, so a callback for that report can
        // already ask for the client id, the wingman's properties or a move.
        it->second.connected = true;
        it->second.channel = channel;
        Client wingman;
        wingman.nickname = "Wingman";
        it->second.clients[kWingman] = wingman;
    }
    // From here on g_mutex is free again, since the callbacks may enter functions that lock it.
    ReportStatus(h, ZRVC_STATUS_CONNECTED);
    Report<zrvc_onNewChannelEvent>(ZRVC_CB_onNewChannelEvent, h, kLobby, zrvc_uint64(0));
    if (channel == kCreatedChannel)
        Report<zrvc_onNewChannelCreatedEvent>(ZRVC_CB_onNewChannelCreatedEvent, h, kCreatedChannel,
                                              zrvc_uint64(0), kOwnClient, "", "");
    ReportMove(h, kOwnClient, 0, channel);
    ReportMove(h, kWingman, 0, channel);
    ReportTalk(h, ZRVC_TALK_STARTED, kWingman);
    ReportTalk(h, ZRVC_TALK_STOPPED, kWingman);

    // Copied under the lock, so that a test changing the settings meanwhile cannot alter the loops
    // below.
    int threads, events;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        threads = g_extraThreads;
        events = g_extraEvents;
    }
    // The emitters report side by side, without the report lock, and test stop before each event.
    // Thread 1 at event 2 reports client 101 moving from channel 2 to channel 6. They are spawned
    // while this thread still runs, so a JoinAll that waits for this thread picks them up on its
    // next turn.
    for (int t = 0; t < threads; ++t)
        Spawn([h, c, t, events] {
            for (int i = 1; i <= events && !c->stop.load(); ++i)
                Report<zrvc_onClientMoveEvent>(ZRVC_CB_onClientMoveEvent, h, zrvc_anyID(100 + t), zrvc_uint64(i),
                                               zrvc_uint64(3) * i, t, "");
        });
}

// Ends a handler's connection (under g_mutex); answers the connection to report the end on.
std::shared_ptr<Connection> EndConnection(Handler& handler)
{
    // The move leaves the handler without a connection, so ending it twice is harmless and answers
    // null the second time. Nickname, devices and configuration values stay. Setting stop ends the
    // emitters early but waits for nobody; callers that need the threads gone call JoinAll after
    // releasing g_mutex.
    std::shared_ptr<Connection> c = std::move(handler.connection);
    handler.connecting = handler.connected = false;
    handler.channel = 0;
    handler.clients.clear();
    if (c)
        c->stop = true;
    return c;
}

// The pointer may be used while g_mutex is held. Adding handlers does not move it, but erasing
// this one does away with it.
Handler* Find(zrvc_uint64 h)  // under g_mutex
{
    auto it = g_handlers.find(h);
    return it == g_handlers.end() ? nullptr : &it->second;
}

// The library's lock with the connection handler of an id.
struct Locked {
    // Declared before handler on purpose: members are initialised in this order, so the lookup
    // already runs under the lock. The lock lasts as long as the object, so code holding a Locked
    // must not lock g_mutex again.
    std::lock_guard<std::mutex> lock{g_mutex};
    Handler* handler;
    explicit Locked(zrvc_uint64 h) : handler(Find(h)) {}
    // 0 when the handler exists (and has a connection, when asked), else the code to answer.
    unsigned int Check(bool connected = false) const
    {
        if (!handler)
            return ZRVC_ERR_NO_HANDLER;
        // Without the argument an unconnected handler passes, as the device and configuration
        // functions need; with true it answers ZRVC_ERR_NOT_CONNECTED.
        return connected && !handler->connected ? ZRVC_ERR_NOT_CONNECTED : ZRVC_ERR_OK;
    }
};

// The integer properties of a client: the own ones or those of another on the server (null:
// no such client).
int* ClientProperties(Handler& handler, zrvc_anyID client)
{
    // The own client is not in the clients map, so its id is handled first. The pointer leads into
    // the handler and is good only under g_mutex.
    if (client == kOwnClient)
        return handler.self;
    auto it = handler.clients.find(client);
    return it == handler.clients.end() ? nullptr : it->second.props;
}

unsigned int GetModes(char*** result)
{
    if (!result)
        return ZRVC_ERR_BAD_ARGUMENT;
    std::lock_guard<std::mutex> lock(g_mutex);
    // The list ends with a null pointer. The list and its string are separate blocks, so the
    // receiver frees two.
    char** modes = static_cast<char**>(Allocate(2 * sizeof(char*)));
    modes[0] = Copy(kMode);
    modes[1] = nullptr;
    *result = modes;
    return ZRVC_ERR_OK;
}

template <size_t N>
unsigned int GetDevices(const Device (&devices)[N], const char* mode, zrvc_device** result)
{
    if (!mode || !result)
        return ZRVC_ERR_BAD_ARGUMENT;
    if (std::strcmp(mode, kMode) != 0)
        return ZRVC_ERR_NO_SUCH_MODE;
    std::lock_guard<std::mutex> lock(g_mutex);
    // One slot more than there are devices, for the closing null. With two devices this makes
    // seven ledger entries: the list, and three for each device.
    zrvc_device* list = static_cast<zrvc_device*>(Allocate((N + 1) * sizeof(zrvc_device)));
    for (size_t i = 0; i < N; ++i)
        list[i] = CopyDevice(devices[i]);
    list[N] = nullptr;
    *result = list;
    return ZRVC_ERR_OK;
}

template <size_t N>
unsigned int GetDefaultDevice(const Device (&devices)[N], const char* mode, zrvc_device* result)
{
    if (!mode || !result)
        return ZRVC_ERR_BAD_ARGUMENT;
    if (std::strcmp(mode, kMode) != 0)
        return ZRVC_ERR_NO_SUCH_MODE;
    // An absent default device is a null result with ZRVC_ERR_OK, so callers have to look at the
    // pointer as well as the code.
    std::lock_guard<std::mutex> lock(g_mutex);
    *result = g_noDefaultDevice ? nullptr : CopyDevice(devices[0]);
    return ZRVC_ERR_OK;
}

unsigned int DefaultMode(char** result)
{
    if (!result)
        return ZRVC_ERR_BAD_ARGUMENT;
    std::lock_guard<std::mutex> lock(g_mutex);
    *result = Copy(kMode);
    return ZRVC_ERR_OK;
}

template <size_t N>
unsigned int Open(const Device (&devices)[N], int Handler::*slot, zrvc_uint64 h, const char* mode, const char* id)
{
    // A null or empty mode means the default one here, whereas the list functions refuse null as a
    // bad argument.
    if (mode && *mode && std::strcmp(mode, kMode) != 0)
        return ZRVC_ERR_NO_SUCH_MODE;
    int index = 0;
    // An empty or null id keeps index 0, the default device. A given id must match exactly:
    // "headset" among the capture devices gives 1, and an unknown one is refused before the
    // handler is touched.
    if (id && *id) {
        index = -1;
        for (size_t i = 0; i < N; ++i)
            if (std::strcmp(devices[i].id, id) == 0)
                index = int(i);
        if (index < 0)
            return ZRVC_ERR_NO_SUCH_DEVICE;
    }
    Locked locked(h);
    if (unsigned int code = locked.Check())
        return code;
    Handler* handler = locked.handler;
    // The member pointer chooses between the playback and the capture slot, so one body serves
    // both. Opening while a device is open simply replaces the index.
    handler->*slot = index;
    return ZRVC_ERR_OK;
}

unsigned int Close(int Handler::*slot, zrvc_uint64 h)
{
    Locked locked(h);
    if (unsigned int code = locked.Check())
        return code;
    Handler* handler = locked.handler;
    // A second close in a row is an error, not a silent success.
    if (handler->*slot < 0)
        return ZRVC_ERR_DEVICE_CLOSED;
    handler->*slot = -1;
    return ZRVC_ERR_OK;
}

template <size_t N>
unsigned int CurrentMode(const Device (&)[N], int Handler::*slot, zrvc_uint64 h, char** result)
{
    if (!result)
        return ZRVC_ERR_BAD_ARGUMENT;
    Locked locked(h);
    if (unsigned int code = locked.Check())
        return code;
    Handler* handler = locked.handler;
    if (handler->*slot < 0)
        return ZRVC_ERR_DEVICE_CLOSED;
    *result = Copy(kMode);
    return ZRVC_ERR_OK;
}

template <size_t N>
unsigned int CurrentName(const Device (&devices)[N], int Handler::*slot, zrvc_uint64 h, char** result,
                         int* isDefault)
{
    if (!result)
        return ZRVC_ERR_BAD_ARGUMENT;
    Locked locked(h);
    if (unsigned int code = locked.Check())
        return code;
    Handler* handler = locked.handler;
    if (handler->*slot < 0)
        return ZRVC_ERR_DEVICE_CLOSED;
    *result = Copy(devices[handler->*slot].display);
    // The caller may pass null when it wants just the name. Index 0 gives 1, and "Headphones" at
    // index 1 gives 0.
    if (isDefault)
        *isDefault = handler->*slot == 0;
    return ZRVC_ERR_OK;
}

unsigned int SetMuted(zrvc_uint64 h, const zrvc_anyID* clients, int value)
{
    if (!clients)
        return ZRVC_ERR_BAD_ARGUMENT;
    Locked locked(h);
    if (unsigned int code = locked.Check(true))
        return code;
    Handler* handler = locked.handler;
    // A first pass checks the whole list, up to the closing 0, before anything changes: {2, 9, 0}
    // answers no such client and leaves client 2 as it was. The own client is not in the map, so
    // it is refused too.
    for (const zrvc_anyID* c = clients; *c; ++c)
        if (!handler->clients.count(*c))
            return ZRVC_ERR_NO_SUCH_CLIENT;
    // The index operator would insert a missing client; the pass above has ruled that out.
    for (const zrvc_anyID* c = clients; *c; ++c)
        handler->clients[*c].props[ZRVC_PROP_MUTED_BY_ME] = value;
    return ZRVC_ERR_OK;
}

unsigned int GetValue(std::map<std::string, std::string> Handler::*values, zrvc_uint64 h, const char* name,
                      std::string* value)
{
    if (!name)
        return ZRVC_ERR_BAD_ARGUMENT;
    // The lock ends with this function, so the value goes out as a std::string. Callers that hand
    // it on as library memory lock again for Copy.
    Locked locked(h);
    if (unsigned int code = locked.Check())
        return code;
    Handler* handler = locked.handler;
    auto it = (handler->*values).find(name);
    if (it == (handler->*values).end())
        return ZRVC_ERR_BAD_ARGUMENT;
    *value = it->second;
    return ZRVC_ERR_OK;
}

unsigned int SetValue(std::map<std::string, std::string> Handler::*values, zrvc_uint64 h, const char* name,
                      const char* value)
{
    if (!name || !value)
        return ZRVC_ERR_BAD_ARGUMENT;
    Locked locked(h);
    if (unsigned int code = locked.Check())
        return code;
    Handler* handler = locked.handler;
    // Uses find because the index operator would add an unknown name as a new setting. The value
    // itself is stored as text, with no check of its form.
    auto it = (handler->*values).find(name);
    if (it == (handler->*values).end())
        return ZRVC_ERR_BAD_ARGUMENT;
    it->second = value;
    return ZRVC_ERR_OK;
}

// Not changed after start-up, so ts3client_getErrorMessage searches it without the lock.
const std::map<unsigned int, const char*> kMessages = {
    {ZRVC_ERR_OK, "ok"},
    {ZRVC_ERR_UNDEFINED, "undefined error"},
    {ZRVC_ERR_NOT_IMPLEMENTED, "not implemented"},
    {ZRVC_ERR_NOT_INITIALISED, "library not initialised"},
    {ZRVC_ERR_BAD_ARGUMENT, "invalid argument"},
    {ZRVC_ERR_NOT_CONNECTED, "not connected"},
    {ZRVC_ERR_NO_SUCH_CLIENT, "no such client"},
    {ZRVC_ERR_NO_SUCH_CHANNEL, "no such channel"},
    {ZRVC_ERR_NO_SUCH_MODE, "no such sound mode"},
    {ZRVC_ERR_NO_SUCH_DEVICE, "no such sound device"},
    {ZRVC_ERR_DEVICE_CLOSED, "sound device not open"},
    {ZRVC_ERR_CONNECTED, "already connected"},
    {ZRVC_ERR_NO_HANDLER, "no such connection handler"},
};

}  // namespace

extern "C" {

// ---- memory and the library ----

unsigned int ts3client_freeMemory(void* pointer)
{
    ZRVC_ENTER("freeMemory");
    std::lock_guard<std::mutex> lock(g_mutex);
    // The erase answers how many entries went, so a null pointer, a foreign one or one already
    // given back gives 0 and is not passed to free.
    if (!g_ledger.erase(pointer))
        return ZRVC_ERR_BAD_ARGUMENT;  // not ours: left alone
    std::free(pointer);
    return ZRVC_ERR_OK;
}

unsigned int ts3client_initClientLib(const ZrvcCallbackRecord* callbacks, const void*, int, const char*, const char*)
{
    ZRVC_ENTER("initClientLib");
    if (!callbacks)
        return ZRVC_ERR_BAD_ARGUMENT;
    std::lock_guard<std::mutex> lock(g_mutex);
    // The pointer is kept, not a copy, so the caller's record must stay alive until
    // ts3client_destroyClientLib has returned. A later call replaces it.
    g_record.store(callbacks, std::memory_order_release);
    g_initialised = true;
    return ZRVC_ERR_OK;
}

unsigned int ts3client_destroyClientLib(void)
{
    ZRVC_ENTER("destroyClientLib");
    {
        // The connections end without a disconnected report, since that comes from the thread
        // which ts3client_stopConnection starts. The block closes before JoinAll because the
        // running scripts still need g_mutex.
        std::lock_guard<std::mutex> lock(g_mutex);
        for (auto& [id, handler] : g_handlers)
            EndConnection(handler);
    }
    JoinAll();
    std::lock_guard<std::mutex> lock(g_mutex);
    // Handlers and record go after the threads are joined. The ledger stays, so strings and lists
    // handed out earlier can still be given back afterwards.
    g_handlers.clear();
    g_record.store(nullptr, std::memory_order_release);
    g_initialised = false;
    return ZRVC_ERR_OK;
}

unsigned int ts3client_spawnNewServerConnectionHandler(int, zrvc_uint64* result)
{
    ZRVC_ENTER("spawnNewServerConnectionHandler");
    if (!result)
        return ZRVC_ERR_BAD_ARGUMENT;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_initialised)
        return ZRVC_ERR_NOT_INITIALISED;
    *result = g_nextHandler++;
    // Creates the handler with its default values. Ids count up and are not reset when the library
    // is destroyed, so an old id does not find a newer handler.
    g_handlers[*result];
    return ZRVC_ERR_OK;
}

unsigned int ts3client_destroyServerConnectionHandler(zrvc_uint64 h)
{
    ZRVC_ENTER("destroyServerConnectionHandler");
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Handler* handler = Find(h);
        if (!handler)
            return ZRVC_ERR_NO_HANDLER;
        EndConnection(*handler);
    }
    // Joins the threads of the other handlers too, so this call also waits for their scripts and
    // emitters. The entry is erased after that, under a fresh lock.
    JoinAll();
    std::lock_guard<std::mutex> lock(g_mutex);
    g_handlers.erase(h);
    return ZRVC_ERR_OK;
}

unsigned int ts3client_createIdentity(char** result)
{
    ZRVC_ENTER("createIdentity");
    if (!result)
        return ZRVC_ERR_BAD_ARGUMENT;
    // The running number keeps two identities apart even when rand gives the same value twice.
    static std::atomic<unsigned> serial{0};
    char text[64];
    std::snprintf(text, sizeof(text), "identity-%08x-%u", unsigned(std::rand()), ++serial);
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string identity = text;
    // Cuts or pads the text to the length a test asked for: 10 leaves "identity-" and one
    // hexadecimal digit, while a length beyond the usual text fills up with x.
    if (g_identityLength)
        identity.resize(g_identityLength, 'x');
    *result = Copy(identity);
    return ZRVC_ERR_OK;
}

// ---- modes and devices ----

unsigned int ts3client_getPlaybackModeList(char*** result)
{
    // The name given here is the one zrvc_test_fail takes; the functions that follow do the same
    // and pass the work to the shared helpers above.
    ZRVC_ENTER("getPlaybackModeList");
    return GetModes(result);
}

unsigned int ts3client_getCaptureModeList(char*** result)
{
    ZRVC_ENTER("getCaptureModeList");
    return GetModes(result);
}

unsigned int ts3client_getPlaybackDeviceList(const char* mode, zrvc_device** result)
{
    ZRVC_ENTER("getPlaybackDeviceList");
    return GetDevices(kPlayback, mode, result);
}

unsigned int ts3client_getCaptureDeviceList(const char* mode, zrvc_device** result)
{
    ZRVC_ENTER("getCaptureDeviceList");
    return GetDevices(kCapture, mode, result);
}

unsigned int ts3client_getDefaultPlayBackMode(char** result)
{
    // The capital B belongs to the exported name, so a test must spell it the same way to make
    // this call fail.
    ZRVC_ENTER("getDefaultPlayBackMode");
    return DefaultMode(result);
}

unsigned int ts3client_getDefaultCaptureMode(char** result)
{
    ZRVC_ENTER("getDefaultCaptureMode");
    return DefaultMode(result);
}

unsigned int ts3client_getDefaultPlaybackDevice(const char* mode, zrvc_device* result)
{
    ZRVC_ENTER("getDefaultPlaybackDevice");
    return GetDefaultDevice(kPlayback, mode, result);
}

unsigned int ts3client_getDefaultCaptureDevice(const char* mode, zrvc_device* result)
{
    ZRVC_ENTER("getDefaultCaptureDevice");
    return GetDefaultDevice(kCapture, mode, result);
}

unsigned int ts3client_openPlaybackDevice(zrvc_uint64 h, const char* mode, const char* id)
{
    ZRVC_ENTER("openPlaybackDevice");
    return Open(kPlayback, &Handler::playbackDevice, h, mode, id);
}

unsigned int ts3client_openCaptureDevice(zrvc_uint64 h, const char* mode, const char* id)
{
    ZRVC_ENTER("openCaptureDevice");
    return Open(kCapture, &Handler::captureDevice, h, mode, id);
}

unsigned int ts3client_closePlaybackDevice(zrvc_uint64 h)
{
    ZRVC_ENTER("closePlaybackDevice");
    return Close(&Handler::playbackDevice, h);
}

unsigned int ts3client_closeCaptureDevice(zrvc_uint64 h)
{
    ZRVC_ENTER("closeCaptureDevice");
    return Close(&Handler::captureDevice, h);
}

unsigned int ts3client_getCurrentPlayBackMode(zrvc_uint64 h, char** result)
{
    ZRVC_ENTER("getCurrentPlayBackMode");
    return CurrentMode(kPlayback, &Handler::playbackDevice, h, result);
}

unsigned int ts3client_getCurrentCaptureMode(zrvc_uint64 h, char** result)
{
    ZRVC_ENTER("getCurrentCaptureMode");
    return CurrentMode(kCapture, &Handler::captureDevice, h, result);
}

unsigned int ts3client_getCurrentPlaybackDeviceName(zrvc_uint64 h, char** result, int* isDefault)
{
    ZRVC_ENTER("getCurrentPlaybackDeviceName");
    return CurrentName(kPlayback, &Handler::playbackDevice, h, result, isDefault);
}

unsigned int ts3client_getCurrentCaptureDeviceName(zrvc_uint64 h, char** result, int* isDefault)
{
    ZRVC_ENTER("getCurrentCaptureDeviceName");
    return CurrentName(kCapture, &Handler::captureDevice, h, result, isDefault);
}

// ---- the connection ----

unsigned int ts3client_startConnection(zrvc_uint64 h, const char* identity, const char* ip, unsigned int port,
                                       const char* nickname, const char** channelPath, const char* channelPassword,
                                       const char* serverPassword)
{
    ZRVC_ENTER("startConnection");
    // The channel path and both passwords may be null; identity and address must not be empty.
    if (!identity || !*identity || !ip || !*ip || !nickname)
        return ZRVC_ERR_BAD_ARGUMENT;
    std::string channelName;
    std::string path;
    // The path ends at a null pointer or at an empty string. {"Alpha", "Bravo", ""} gives the path
    // "Alpha|Bravo" for the record, while the script gets the first name, "Alpha".
    for (const char** p = channelPath; p && *p && **p; ++p) {
        if (p == channelPath)
            channelName = *p;
        path += (p == channelPath ? "" : "|") + std::string(*p);
    }
    std::shared_ptr<Connection> c;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Handler* handler = Find(h);
        if (!handler)
            return ZRVC_ERR_NO_HANDLER;
        if (handler->connecting)
            return ZRVC_ERR_CONNECTED;
        // The line lets a test see what arrived. Null passwords show as "(null)", which tells them
        // from empty ones, and the identity appears by its length alone. Longer text is cut to
        // fit.
        char line[1024];
        std::snprintf(line, sizeof(line), "%s:%u nick=%s path=%s chpw=%s srvpw=%s identity=%zu", ip, port, nickname,
                      path.c_str(), channelPassword ? channelPassword : "(null)",
                      serverPassword ? serverPassword : "(null)", std::strlen(identity));
        g_lastConnection = line;
        handler->connecting = true;
        handler->nickname = nickname;
        // A new object for each start, so the stopped flag of an earlier connection cannot silence
        // this one.
        handler->connection = c = std::make_shared<Connection>();
    }
    // Started after g_mutex is released, and with copies of its values, because the caller's
    // strings may be gone by the time the thread runs. The reports come from that thread, not from
    // inside this call.
    Spawn([h, c, channelName] { RunConnection(h, c, channelName); });
    return ZRVC_ERR_OK;
}

unsigned int ts3client_stopConnection(zrvc_uint64 h, const char*)
{
    ZRVC_ENTER("stopConnection");
    std::shared_ptr<Connection> c;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Handler* handler = Find(h);
        if (!handler)
            return ZRVC_ERR_NO_HANDLER;
        // Tests connecting and not connected, so a connection that has not reached its connected
        // report can be stopped as well.
        if (!handler->connecting)
            return ZRVC_ERR_NOT_CONNECTED;
        c = EndConnection(*handler);
    }
    // Reported from a thread of its own because the script may hold the report lock. Waiting for
    // it here would block forever when a callback of that script makes this call.
    Spawn([h, c] {
        std::lock_guard<std::mutex> report(c->report);
        // Set under the same lock that the script and the move reports take, so whichever of them
        // comes later sees it and stays silent.
        c->stopped = true;
        ReportStatus(h, ZRVC_STATUS_DISCONNECTED);
    });
    return ZRVC_ERR_OK;
}

unsigned int ts3client_getClientID(zrvc_uint64 h, zrvc_anyID* result)
{
    ZRVC_ENTER("getClientID");
    if (!result)
        return ZRVC_ERR_BAD_ARGUMENT;
    Locked locked(h);
    if (unsigned int code = locked.Check(true))
        return code;
    *result = kOwnClient;
    return ZRVC_ERR_OK;
}

unsigned int ts3client_requestClientMove(zrvc_uint64 h, zrvc_anyID client, zrvc_uint64 channel, const char*,
                                         const char*)
{
    ZRVC_ENTER("requestClientMove");
    std::shared_ptr<Connection> c;
    zrvc_uint64 from = 0;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Handler* handler = Find(h);
        if (!handler)
            return ZRVC_ERR_NO_HANDLER;
        if (!handler->connected)
            return ZRVC_ERR_NOT_CONNECTED;
        // Only the own client can be moved; the wingman's id is refused like an unknown one. The
        // channel may be any number but 0, whether or not it was reported before.
        if (client != kOwnClient)
            return ZRVC_ERR_NO_SUCH_CLIENT;
        if (channel == 0)
            return ZRVC_ERR_NO_SUCH_CHANNEL;
        // The new channel counts at once and the report follows later, so a second move takes this
        // one's target as its origin even if nothing has been reported yet.
        from = handler->channel;
        handler->channel = channel;
        c = handler->connection;
    }
    // Waits for the script to finish its reports, and drops the move if the stop report came
    // first.
    Spawn([h, c, client, from, channel] {
        std::lock_guard<std::mutex> report(c->report);
        if (!c->stopped)
            ReportMove(h, client, from, channel);
    });
    return ZRVC_ERR_OK;
}

unsigned int ts3client_requestMuteClients(zrvc_uint64 h, const zrvc_anyID* clients, const char*)
{
    ZRVC_ENTER("requestMuteClients");
    return SetMuted(h, clients, 1);
}

unsigned int ts3client_requestUnmuteClients(zrvc_uint64 h, const zrvc_anyID* clients, const char*)
{
    ZRVC_ENTER("requestUnmuteClients");
    return SetMuted(h, clients, 0);
}

// ---- client properties ----

unsigned int ts3client_getClientSelfVariableAsInt(zrvc_uint64 h, size_t flag, int* result)
{
    ZRVC_ENTER("getClientSelfVariableAsInt");
    // The nickname is text, so the integer functions refuse its flag and
    // ts3client_getClientVariableAsString takes no other. The flag is unsigned, so a negative
    // number passed in becomes huge and fails the upper bound.
    if (!result || flag >= ZRVC_PROP_COUNT || flag == ZRVC_PROP_NICKNAME)
        return ZRVC_ERR_BAD_ARGUMENT;
    Locked locked(h);
    if (unsigned int code = locked.Check())
        return code;
    Handler* handler = locked.handler;
    *result = handler->self[flag];
    return ZRVC_ERR_OK;
}

unsigned int ts3client_setClientSelfVariableAsInt(zrvc_uint64 h, size_t flag, int value)
{
    ZRVC_ENTER("setClientSelfVariableAsInt");
    if (flag >= ZRVC_PROP_COUNT || flag == ZRVC_PROP_NICKNAME)
        return ZRVC_ERR_BAD_ARGUMENT;
    Locked locked(h);
    if (unsigned int code = locked.Check())
        return code;
    Handler* handler = locked.handler;
    // Takes effect at once and needs no connection; reading it back does not wait for a flush.
    handler->self[flag] = value;
    return ZRVC_ERR_OK;
}

unsigned int ts3client_flushClientSelfUpdates(zrvc_uint64 h, const char*)
{
    ZRVC_ENTER("flushClientSelfUpdates");
    Locked locked(h);
    if (unsigned int code = locked.Check())
        return code;
    Handler* handler = locked.handler;
    // Nothing is left to send, as the setter has already stored the values. The call just tells
    // whether there is a connection.
    return handler->connected ? ZRVC_ERR_OK : ZRVC_ERR_NOT_CONNECTED;
}

unsigned int ts3client_getClientVariableAsInt(zrvc_uint64 h, zrvc_anyID client, size_t flag, int* result)
{
    ZRVC_ENTER("getClientVariableAsInt");
    if (!result || flag >= ZRVC_PROP_COUNT || flag == ZRVC_PROP_NICKNAME)
        return ZRVC_ERR_BAD_ARGUMENT;
    Locked locked(h);
    if (unsigned int code = locked.Check(true))
        return code;
    const int* props = ClientProperties(*locked.handler, client);
    if (!props)
        return ZRVC_ERR_NO_SUCH_CLIENT;
    *result = props[flag];
    return ZRVC_ERR_OK;
}

unsigned int ts3client_getClientVariableAsString(zrvc_uint64 h, zrvc_anyID client, size_t flag, char** result)
{
    ZRVC_ENTER("getClientVariableAsString");
    if (!result || flag != ZRVC_PROP_NICKNAME)
        return ZRVC_ERR_BAD_ARGUMENT;
    Locked locked(h);
    if (unsigned int code = locked.Check(true))
        return code;
    Handler& handler = *locked.handler;
    // The own nickname comes from ts3client_startConnection and is kept in the handler, apart from
    // those of the other clients.
    if (client == kOwnClient) {
        *result = Copy(handler.nickname);
        return ZRVC_ERR_OK;
    }
    auto it = handler.clients.find(client);
    if (it == handler.clients.end())
        return ZRVC_ERR_NO_SUCH_CLIENT;
    *result = Copy(it->second.nickname);
    return ZRVC_ERR_OK;
}

// ---- configuration values ----

unsigned int ts3client_setPreProcessorConfigValue(zrvc_uint64 h, const char* name, const char* value)
{
    ZRVC_ENTER("setPreProcessorConfigValue");
    return SetValue(&Handler::preprocessor, h, name, value);
}

unsigned int ts3client_getPreProcessorConfigValue(zrvc_uint64 h, const char* name, char** result)
{
    ZRVC_ENTER("getPreProcessorConfigValue");
    std::string value;
    if (!result)
        return ZRVC_ERR_BAD_ARGUMENT;
    // GetValue locks and unlocks g_mutex itself, so the lock for Copy may be taken only after it
    // has returned.
    if (unsigned int code = GetValue(&Handler::preprocessor, h, name, &value))
        return code;
    std::lock_guard<std::mutex> lock(g_mutex);
    *result = Copy(value);
    return ZRVC_ERR_OK;
}

unsigned int ts3client_getPreProcessorInfoValueFloat(zrvc_uint64 h, const char* name, float* result)
{
    ZRVC_ENTER("getPreProcessorInfoValueFloat");
    if (!name || !result)
        return ZRVC_ERR_BAD_ARGUMENT;
    Locked locked(h);
    if (unsigned int code = locked.Check())
        return code;
    Handler* handler = locked.handler;
    // The handler is checked first, so an unknown handler wins over an unknown name.
    if (std::strcmp(name, "decibel_last_period") != 0)
        return ZRVC_ERR_BAD_ARGUMENT;
    *result = handler->captureDevice < 0 ? -96.0f : -42.5f;  // silence without a microphone
    return ZRVC_ERR_OK;
}

unsigned int ts3client_getEncodeConfigValue(zrvc_uint64 h, const char* name, char** result)
{
    ZRVC_ENTER("getEncodeConfigValue");
    if (!name || !result)
        return ZRVC_ERR_BAD_ARGUMENT;
    // Fixed values shared by all handlers; the handler is looked up below merely to refuse an
    // unknown id.
    static const std::map<std::string, std::string> kEncoder{{"name", "standin-voice"}, {"quality", "7"},
                                                             {"bitrate", "24000"}};
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!Find(h))
        return ZRVC_ERR_NO_HANDLER;
    auto it = kEncoder.find(name);
    if (it == kEncoder.end())
        return ZRVC_ERR_BAD_ARGUMENT;
    *result = Copy(it->second);
    return ZRVC_ERR_OK;
}

unsigned int ts3client_setPlaybackConfigValue(zrvc_uint64 h, const char* name, const char* value)
{
    ZRVC_ENTER("setPlaybackConfigValue");
    return SetValue(&Handler::playback, h, name, value);
}

unsigned int ts3client_getPlaybackConfigValueAsFloat(zrvc_uint64 h, const char* name, float* result)
{
    ZRVC_ENTER("getPlaybackConfigValueAsFloat");
    std::string value;
    if (!result)
        return ZRVC_ERR_BAD_ARGUMENT;
    // The setting is kept as text. The conversion after this reads a leading number, so "1.5"
    // gives 1.5 and a text without one gives 0.
    if (unsigned int code = GetValue(&Handler::playback, h, name, &value))
        return code;
    *result = std::strtof(value.c_str(), nullptr);
    return ZRVC_ERR_OK;
}

unsigned int ts3client_setLocalTestMode(zrvc_uint64 h, int status)
{
    ZRVC_ENTER("setLocalTestMode");
    Locked locked(h);
    if (unsigned int code = locked.Check())
        return code;
    Handler* handler = locked.handler;
    // Stored as given, for zrvc_test_local_test_mode to read back; it has no other effect here.
    handler->localTestMode = status;
    return ZRVC_ERR_OK;
}

unsigned int ts3client_getErrorMessage(unsigned int code, char** result)
{
    ZRVC_ENTER("getErrorMessage");
    if (!result)
        return ZRVC_ERR_BAD_ARGUMENT;
    // A code that is not in the table is a bad argument, and the result is left untouched.
    auto it = kMessages.find(code);
    if (it == kMessages.end())
        return ZRVC_ERR_BAD_ARGUMENT;
    std::lock_guard<std::mutex> lock(g_mutex);
    *result = Copy(it->second);
    return ZRVC_ERR_OK;
}

// ---- what the game only binds ----

#define ZRVC_DEFINE_UNCALLED(name)                      \
    unsigned int ts3client_##name(zrvc_uint64)          \
    {                                                   \
        ZRVC_ENTER(#name);                              \
        return ZRVC_ERR_NOT_IMPLEMENTED;                \
    }
#define ZRVC_SKIP(name)
// Names the list passes to the first macro expand to nothing, and those passed to the second
// become functions that are counted, can be made to fail, and otherwise answer not implemented. A
// name with a body above must go to the first, or it would be defined twice.
ZRVC_BINDING_LIST(ZRVC_SKIP, ZRVC_DEFINE_UNCALLED)

// ---- test controls ----

void zrvc_test_reset(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Clears what the tests injected. Handlers, the ledger, the call count and the last connection
    // line stay as they are.
    g_failures.clear();
    g_extraThreads = g_extraEvents = 0;
    g_noDefaultDevice = false;
    g_identityLength = 0;
}

void zrvc_test_set_identity_length(int length)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Zero or less brings back the usual identities.
    g_identityLength = length > 0 ? size_t(length) : 0;
}

void zrvc_test_fail(const char* name, unsigned int code)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // The code 0 means success, so it removes an injected failure. The name goes without its
    // prefix, as in "startConnection"; the failure stays until it is removed or reset.
    if (code)
        g_failures[name] = code;
    else
        g_failures.erase(name);
}

void zrvc_test_set_emitters(int threads, int events)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Read by a script after its last report, so a change also reaches connections already under
    // way that have not got that far.
    g_extraThreads = threads;
    g_extraEvents = events;
}

void zrvc_test_set_default_device_absent(int absent)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_noDefaultDevice = absent != 0;
}

long zrvc_test_outstanding(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Counts blocks and not calls, so 0 means that everything handed out has come back.
    return long(g_ledger.size());
}

long zrvc_test_calls(void) { return g_calls.load(); }

// An open connection does not keep this waiting: its script ends by itself, and the emitters end
// after their last event.
void zrvc_test_wait_idle(void) { JoinAll(); }

const char* zrvc_test_last_connection(void)
{
    // The copy outlives the lock, so the pointer can be read without it. The next call overwrites
    // the text.
    static std::string copy;
    std::lock_guard<std::mutex> lock(g_mutex);
    copy = g_lastConnection;
    return copy.c_str();
}

int zrvc_test_local_test_mode(uint64_t h)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Handler* handler = Find(h);
    return handler ? handler->localTestMode : -1;
}

int zrvc_test_handlers(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return int(g_handlers.size());
}

int zrvc_test_initialised(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_initialised;
}

}  // extern "C"
