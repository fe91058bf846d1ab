// The recording plug-in: one renderer whose every operation reports its slot number through
// the host's log service as "slot <n>\n".
#include "zr/supervisor/core/driverinfo.h"
#include "zr/supervisor/tests/plugins/recordingrenderer.h"

namespace {

ZRSysFuncs* s_sys = nullptr;

void ReportSlot(int slot, void*)
{
    if (s_sys && s_sys->log)
        s_sys->log->Printf("slot %d\n", slot);
}

void* Instantiate(void*)
{
    auto* renderer = new RecordingRenderer(&ReportSlot, nullptr);
    renderer->SetModes({{640, 480, 32, 2, 0}, {800, 600, 32, 2, 0}});
    return static_cast<ZRGL*>(renderer);
}

void Destroy(void* driver) { delete static_cast<ZRGL*>(driver); }

void SysFuncs(ZRSysFuncs* funcs) { s_sys = funcs; }

DriverInfo s_info = {"Recording ZRGL driver", 138, 0, ZRDRIVER_RENDERER, 1, Instantiate, Destroy, SysFuncs};
DriverInfo* s_list[] = {&s_info, nullptr};

}  // namespace

ZR_EXPORT_GETDRIVERS { return s_list; }
