// The render side of a multithreaded frame in the tests: what a render proxy records is pumped
// and replayed on the calling thread until the game side sets `stop`.
#pragma once

#include <atomic>
#include <thread>

#include "zr/supervisor/proxy/zrgl_proxy.h"

inline void ReplayUntil(ZRGL_Proxy* proxy, const std::atomic<bool>& stop)
{
    while (!stop) {
        proxy->RenderMsgPump(0);
        if (!proxy->RenderFrame())
            std::this_thread::yield();
    }
}
