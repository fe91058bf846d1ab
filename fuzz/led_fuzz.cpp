// The dialog-description loader: any file builds elements or stops with a message of the
// fixed form, never overruns, and leaves nothing behind once the built elements are gone.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "iup/core/ilex.h"
#include "iup/core/iup.h"
#include "iup/driver/iupkr_open.h"
#include "iup/driver/iupkr_tables.h"

namespace {

std::string Setup()
{
    iupkrCreateTables();
    IupOpen();
    iupCpiCreateClass("cbox", "C");   // any number of children
    iupCpiCreateClass("pair", "snc");  // a string, a name and an element
    iupCpiCreateClass("plain", nullptr);
    static std::string path = "/tmp/fuzz_led_" + std::to_string(getpid()) + ".led";
    // The run's scratch file goes with the run.
    std::atexit([] { std::remove(path.c_str()); });
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = Setup();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    if (const char* error = IupLoad(path.c_str())) {
        const std::string head = "led(" + path + "): bad input at line ";
        if (std::strncmp(error, head.c_str(), head.size()) != 0 || error[std::strlen(error) - 1] != '\n')
            std::abort();
    }
    // Every element the file built goes (the named ones and the unnamed top-level ones).
    std::vector<Ihandle*> roots;
    if (s_handles)
        for (Ihandle* e : *s_handles)
            if (!e->parent)
                roots.push_back(e);
    for (Ihandle* e : roots)
        if (iupkrIsLiveHandle(e) && !e->parent)
            IupDestroy(e);
    return 0;
}
