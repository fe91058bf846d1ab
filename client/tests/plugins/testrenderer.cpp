// A renderer plug-in for the program tests: a recording renderer named "Test ZRGL driver"
// whose window closes after KR_TESTRENDERER_CLOSE_AFTER render pumps (0 or unset: never),
// which takes every texture as one token and which refuses every display mode when
// KR_TESTRENDERER_REFUSE is 1. At destruction it prints, on standard output, how many game
// and render pumps it served and on which threads, how many frames it drew on the main
// thread and off it, and which other operations were called off the main thread. With
// KR_TESTRENDERER_SECOND=1 the plug-in also offers a second renderer, "Test ZRGL driver B",
// for run-time driver switches.
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "zr/supervisor/core/driverinfo.h"
#include "zr/supervisor/tests/plugins/recordingrenderer.h"

namespace {

bool OnMainThread()
{
    return long(syscall(SYS_gettid)) == long(getpid());
}

int EnvInt(const char* name)
{
    const char* v = getenv(name);
    return v ? atoi(v) : 0;
}

class TestRenderer : public RecordingRenderer {
public:
    explicit TestRenderer(const char* name) : RecordingRenderer(&TestRenderer::Count, this, name), m_name(name)
    {
        SetModes({{640, 480, 32, 2, 0}, {800, 600, 32, 2, 0}, {1280, 720, 32, 2, 0}});
        m_closeAfter = EnvInt("KR_TESTRENDERER_CLOSE_AFTER");
        if (EnvInt("KR_TESTRENDERER_REFUSE") == 1)
            m_refused = {0, 1, 2};
    }
    ~TestRenderer() override
    {
        printf("testrenderer: game pumps %d (off the main thread %d), render pumps %d (on the main thread %d)\n",
               m_gamePumps.load(), m_gameOffMain.load(), m_renderPumps.load(), m_renderOnMain.load());
        std::string off;
        for (int slot = 2; slot < kSlotCount; slot++)
            if (m_offMain[slot].load())
                off += " " + std::to_string(slot) + "x" + std::to_string(m_offMain[slot].load());
        printf("testrenderer %s: frames on the main thread %d (off it %d), begin %d, clear %d, end %d; "
               "other operations off the main thread:%s\n",
               m_name, m_onMain[kFlip].load(), m_offMain[kFlip].load(), m_onMain[kBeginScene].load(),
               m_onMain[kCLS].load(), m_onMain[kEndScene].load(), off.empty() ? " none" : off.c_str());
        fflush(stdout);
    }
    // Every recorded operation, counted by the thread that called it.
    static void Count(int slot, void* user)
    {
        auto* self = static_cast<TestRenderer*>(user);
        if (slot <= 1 || slot >= kSlotCount)
            return;
        if (OnMainThread())
            self->m_onMain[slot]++;
        else
            self->m_offMain[slot]++;
    }
    int BeginScene() override
    {
        Record(kBeginScene);
        return 1;
    }
    // Textures are accepted and kept nowhere: every one is the same token, so the interface's
    // fonts and images load as with a real renderer.
    ZRGLTexture* NewTexture(GImage*, int) override
    {
        Record(kNewTexture);
        return reinterpret_cast<ZRGLTexture*>(&m_textureToken);
    }
    int GameMsgPump(int) override
    {
        m_gamePumps++;
        if (!OnMainThread())
            m_gameOffMain++;
        return 1;
    }
    int RenderMsgPump(int) override
    {
        const int n = ++m_renderPumps;
        if (OnMainThread())
            m_renderOnMain++;
        return (m_closeAfter > 0 && n >= m_closeAfter) ? 0 : 1;
    }

    const char* m_name;
    char m_textureToken = 0;
    int m_closeAfter = 0;
    std::atomic<int> m_onMain[kSlotCount] = {}, m_offMain[kSlotCount] = {};
    std::atomic<int> m_gamePumps{0}, m_gameOffMain{0}, m_renderPumps{0}, m_renderOnMain{0};
};

void* Instantiate(void*)
{
    return static_cast<ZRGL*>(new TestRenderer("Test ZRGL driver"));
}

void* InstantiateB(void*)
{
    return static_cast<ZRGL*>(new TestRenderer("Test ZRGL driver B"));
}

void Destroy(void* driver) { delete static_cast<ZRGL*>(driver); }

void SysFuncs(ZRSysFuncs*) {}

DriverInfo s_info = {"Test ZRGL driver", 138, 0, ZRDRIVER_RENDERER, 1, Instantiate, Destroy, SysFuncs};
DriverInfo s_infoB = {"Test ZRGL driver B", 138, 0, ZRDRIVER_RENDERER, 0, InstantiateB, Destroy, SysFuncs};
DriverInfo* s_list[] = {&s_info, nullptr, nullptr};

}  // namespace

ZR_EXPORT_GETDRIVERS
{
    if (EnvInt("KR_TESTRENDERER_SECOND") == 1)
        s_list[1] = &s_infoB;
    return s_list;
}
