// The supervisor's four render proxies (multithreaded rendering).
#include "zr/supervisor/core/supervisor.h"

#include "zr/supervisor/proxy/zrgl_proxy.h"

ZRProxySupervisorCalls g_proxySupervisorCalls;

void ZRSupervisor::CreateRenderProxies()
{
    if (!m_proxies[0])
        for (ZRGL_Proxy*& proxy : m_proxies)
            proxy = new ZRGL_Proxy;
    for (int i : {2, 3, 1, 0})
        m_proxies[i]->Attach(m_directvideodriver);
    m_videodriver = m_proxies[0];
}
