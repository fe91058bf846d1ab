// The one supervisor and the renderer facts every part of the framework reads, with the few
// supervisor members that all of them use.
#include "zr/supervisor/core/supervisor.h"

#include <cstring>

ZRSupervisor* g_supervisor = nullptr;
const char* g_configSection = nullptr;
int g_srgb = 0;
int g_dx11 = 0;
void* g_eventHandlerRef = nullptr;

bool ZRSupervisor::CStrLess::operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }

void ZRSupervisor::ReleaseEffect(ZREffect*) {}

bool ZRSupervisor::IsTripleScreen() const
{
    return m_videodriver && m_videodriver->IsEnabled(ZRGL_TRIPLESCREEN) != 0;
}
