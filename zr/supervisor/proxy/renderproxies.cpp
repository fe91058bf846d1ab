// The supervisor's four render proxies (multithreaded rendering).
#include "zr/supervisor/core/supervisor.h"

#include "zr/supervisor/proxy/zrgl_proxy.h"

ZRProxySupervisorCalls g_proxySupervisorCalls;

void ZRSupervisor::CreateRenderProxies()
{
    if (!m_proxies[0])
        for (ZRGL_Proxy*& proxy : m_proxies)
            proxy = new ZRGL_Proxy;
    for (int i : {2, 3, 1, 0}) {
        m_proxies[i]->Attach(m_directvideodriver);
        // Attaching copies only the display's size and switches: the view settings (field of
        // view, clip distances, cameras, viewport) are the driver's too, so that what the game
        // thread asks of a proxy before it sets them (the shadow cascades ask for the field of
        // view and the clip distances) is what the driver draws with.
        if (m_directvideodriver)
            m_proxies[i]->RefreshState(m_directvideodriver, true);
    }
    m_videodriver = m_proxies[0];
}
