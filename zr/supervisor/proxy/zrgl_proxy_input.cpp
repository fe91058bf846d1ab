// The render proxy's input queues: two rings, shared by every proxy, filled by the driver's
// input callbacks on the render thread and emptied by GameMsgPump on the game thread.
#include <atomic>
#include <cstdio>

#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/proxy/zrgl_proxy.h"

namespace {

// Indices wrap by masking with kRingSize - 1, so this has to stay a power of two. One entry is
// kept empty to tell a full ring from an empty one, which leaves room for 255 events.
constexpr uint32_t kRingSize = 256;

struct KeyEntry {
    int32_t key;
    uint32_t character;
    uint32_t kind;  // 0 released, 1 pressed, 2 character
    uint32_t modifiers;
};
static_assert(sizeof(KeyEntry) == 16);

struct MouseEntry {
    int32_t button;  // 0 for a motion
    uint32_t flags;
    float v[4];
};
static_assert(sizeof(MouseEntry) == 24);

// Works for one producer and one consumer without a lock, because Push alone advances write and
// Pop alone advances read. A second thread on either side would break it.
template <class E>
struct EventRing {
    E entries[kRingSize];
    std::atomic<uint32_t> write{0};
    std::atomic<uint32_t> read{0};
    uint32_t mask = kRingSize - 1;

    // Producer: false when the ring is full.
    bool Push(const E& e)
    {
        uint32_t w = write.load(std::memory_order_relaxed);
        // With read at 0 and write at 255, (255 + 1) & 255 is 0, so the ring counts as full. The
        // acquire pairs with the release in Pop: a slot is reused only after its old entry was
        // copied out.
        if (((w + 1) & mask) == read.load(std::memory_order_acquire))
            return false;
        entries[w] = e;
        // The index moves after the entry is written; in the other order the consumer could read a
        // half-filled slot.
        write.store((w + 1) & mask, std::memory_order_release);
        return true;
    }
    // Consumer: false when the ring is empty.
    bool Pop(E& out)
    {
        uint32_t r = read.load(std::memory_order_relaxed);
        if (r == write.load(std::memory_order_acquire))
            return false;
        out = entries[r];
        read.store((r + 1) & mask, std::memory_order_release);
        return true;
    }
};

EventRing<KeyEntry> s_keyring;
EventRing<MouseEntry> s_mousering;

// The masked flag is compared as a whole value with m_capture, so motions match only while
// m_capture holds 0 or this same bit.
constexpr unsigned kCapturedMotion = 0x8000000;

}  // namespace

// The four stores are not one atomic step, so neither the callbacks nor GameMsgPump may be running
// meanwhile.
void ZRGLProxyResetInputRings()
{
    s_keyring.write.store(0);
    s_keyring.read.store(0);
    s_mousering.write.store(0);
    s_mousering.read.store(0);
}

void QueueCharEvent(unsigned char character, void*)
{
    if (!s_keyring.Push({0, character, 2, 0}))
        printf("key event queue is full: charevent(%d)\n", int(character));
}

void QueueKeyEvent(int key, int pressed, unsigned modifiers, void*)
{
    // Any nonzero pressed becomes 1, so a key event can't be mistaken for kind 2, a character.
    if (!s_keyring.Push({key, 0, pressed ? 1u : 0u, modifiers}))
        printf("key event queue is full: keyevent(%d,%08x)\n", key, modifiers);
}

void QueueMouseMove(float x, float y, float z, float w, unsigned flags, void*)
{
    // Button 0 marks a motion for the pump. A motion that finds the ring full is dropped without a
    // message.
    s_mousering.Push({0, flags, {x, y, z, w}});
}

void QueueMouseButton(int button, float x, float y, float z, float w, unsigned flags, void*)
{
    s_mousering.Push({button, flags, {x, y, z, w}});
}

int ZRGL_Proxy::GameMsgPump(int arg)
{
    if (IsQuitting())
        return 0;
    // The exchange takes and clears the request in one step, so one raised during the reload is
    // kept for the next pump.
    if (m_texturereload.exchange(0) != 0) {
        RefreshState(m_driver, false);
        if (g_supervisor && g_proxySupervisorCalls.reloadAllTextures)
            g_proxySupervisorCalls.reloadAllTextures();
        if (IsQuitting())
            return 0;
    }
    if (m_resourcereload.exchange(0) != 0 && g_supervisor)
        g_supervisor->CallUnmanagedResourcesCallback();

    // All keys are delivered before any mouse event, so the order between the two rings is lost.
    // Events without a handler are still popped, which keeps old input from filling the ring.
    KeyEntry k;
    while (s_keyring.Pop(k)) {
        if (k.kind == 2) {
            if (m_charfunc && m_charinput)
                m_charfunc(static_cast<unsigned char>(k.character), m_charuser);
        } else if (m_keyfunc) {
            m_keyfunc(k.key, int(k.kind), k.modifiers, m_keyuser);
        }
    }
    if (IsQuitting())
        return 0;

    MouseEntry m;
    while (s_mousering.Pop(m)) {
        if (m.button != 0) {
            if (m_mousebuttonfunc)
                m_mousebuttonfunc(m.button, m.v[0], m.v[1], m.v[2], m.v[3], m.flags, m_mousebuttonuser);
        } else if ((m.flags & kCapturedMotion) == unsigned(m_capture) && m_mousemovefunc) {
            m_mousemovefunc(m.v[0], m.v[1], m.v[2], m.v[3], m.flags, m_mousemoveuser);
        }
    }
    if (IsQuitting())
        return 0;
    // Without a driver the pump answers 1, since 0 is its answer for quitting.
    return m_driver ? m_driver->GameMsgPump(arg) : 1;
}

int ZRGL_Proxy::RenderMsgPump(int arg)
{
    if (!m_driver)
        return 0;
    int answer = m_driver->RenderMsgPump(arg);
    // The driver's 0 is kept in m_quit, so that the game thread can learn of it from the render
    // thread.
    if (answer == 0)
        m_quit.store(true, std::memory_order_release);
    return answer;
}
