// The shadow worker: it records the prepared shadow sets into the second render proxy and
// flushes it; the game thread waits for its done signal at the end of the frame.
#include "zr/supervisor/passes/shadows.h"

#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/proxy/zrgl_proxy.h"

ZRShadowMapWorkerThread g_shadowWorker;
std::atomic<int> g_shadowWorkerBusy{0};

void ZRShadowMapWorkerThread::OnStart()
{
    m_recording = g_supervisor ? g_supervisor->GetProxy(1) : nullptr;
    if (m_recording)
        m_recording->BeginRecording();
}

bool ZRShadowMapWorkerThread::Process(ZRSupervisor* const& job, int&)
{
    ZRSupervisor* sup = job;
    ZRGL_Proxy* second = sup ? sup->GetProxy(1) : nullptr;
    if (!second)
        return false;
    if (second != m_recording) {
        second->BeginRecording();
        m_recording = second;
    }
    sup->RenderShadowSets(second);
    second->Flush();
    return false;
}

void WaitForShadowWorker()
{
    if (g_shadowWorkerBusy.load() != 1)
        return;
    g_shadowWorker.WaitDone();
    g_shadowWorkerBusy = 0;
}
