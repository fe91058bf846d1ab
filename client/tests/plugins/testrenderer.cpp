// A renderer plug-in for the program tests: a recording renderer named "Test ZRGL driver"
// whose window closes after KR_TESTRENDERER_CLOSE_AFTER render pumps (0 or unset: never)
// and which refuses every display mode when KR_TESTRENDERER_REFUSE is 1. At destruction it
// prints, on standard output, how many game and render pumps it served and on which threads.
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "zr/supervisor/driverinfo.h"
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
    TestRenderer() : RecordingRenderer(nullptr, nullptr, "Test ZRGL driver")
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
        fflush(stdout);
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

    int m_closeAfter = 0;
    std::atomic<int> m_gamePumps{0}, m_gameOffMain{0}, m_renderPumps{0}, m_renderOnMain{0};
};

void* Instantiate(void*)
{
    return static_cast<ZRGL*>(new TestRenderer);
}

void Destroy(void* driver) { delete static_cast<ZRGL*>(driver); }

void SysFuncs(ZRSysFuncs*) {}

DriverInfo s_info = {"Test ZRGL driver", 138, 0, ZRDRIVER_RENDERER, 1, Instantiate, Destroy, SysFuncs};
DriverInfo* s_list[] = {&s_info, nullptr};

}  // namespace

ZR_EXPORT_GETDRIVERS { return s_list; }
