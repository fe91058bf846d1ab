/*
 * Fills the driver's extension flags and GL entry-point pointers from one table, loadertable.inc,
 * which is included with different macro meanings to define the variables, list the names and run
 * the lookup. FindProcs walks the table in order, so an entry point belongs to the extension row
 * above it, and one missing entry point turns that extension's flag off. The walk needs a current
 * GL context and a driver in g_refDriver, or the extensions count as absent.
 */
#include "zr/zrgl/refgl/loader.h"

#include <GLFW/glfw3.h>

#include <cstring>

#include "zr/zrgl/refgl/refgl.h"

#define REFGL_EXT(flag, name) uint8_t flag = 0;
#define REFGL_PROC(ptr, name, type) type ptr = nullptr;
#include "zr/zrgl/refgl/loadertable.inc"
#undef REFGL_EXT
#undef REFGL_PROC

static void* GLFWLookup(const char* name) { return reinterpret_cast<void*>(glfwGetProcAddress(name)); }
void* (*g_refGetProcAddress)(const char* name) = GLFWLookup;

bool FindExt(const char* name)
{
    if (!g_refDriver || !(g_refDriver->optionFlags & kOptExtensions))
        return false;
    if (RefIniGet(name, 1, kRefGLExt) == 0)
        return false;
    const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return all && std::strstr(all, name) != nullptr;
}

void FindProc(void*& pointer, const char* procName, const char* groupName, bool& supported, bool lookup)
{
    // A pointer that is already set is kept and not looked up again. With lookup false nothing is
    // fetched, so a null pointer ends the group's support.
    if (!pointer && supported && lookup)
        pointer = g_refGetProcAddress(procName);
    if (!pointer) {
        // Only the first missing function of a group is logged, since supported is false from then
        // on.
        if (supported)
            RefLog(kRefLoaderLog, "   Missing function '%s' for '_%s' support", procName, groupName);
        supported = false;
    }
}

namespace {
struct ExtRow {
    uint8_t* flag;
    const char* name;
};
const ExtRow kExtRows[] = {
#define REFGL_EXT(flag, name) {&flag, name},
#define REFGL_PROC(ptr, name, type)
#include "zr/zrgl/refgl/loadertable.inc"
#undef REFGL_EXT
#undef REFGL_PROC
};
static_assert(sizeof(kExtRows) / sizeof(kExtRows[0]) == kLoaderExtensions);
}  // namespace

const char* LoaderExtensionName(int i) { return i >= 0 && i < kLoaderExtensions ? kExtRows[i].name : nullptr; }
uint8_t* LoaderExtensionFlag(int i) { return i >= 0 && i < kLoaderExtensions ? kExtRows[i].flag : nullptr; }

void FindProcs(bool lookup)
{
    bool supported = false;
    const char* group = nullptr;
    uint8_t* flag = nullptr;
    // A group's result is known only when the next row starts, so the flag is written then. The
    // last group therefore needs the extra call after the table, and the null test covers the
    // first row.
    auto finish = [&] {
        if (flag)
            *flag = supported ? 1 : 0;
    };
#define REFGL_EXT(f, name)            \
    finish();                         \
    flag = &f;                        \
    group = name;                     \
    supported = FindExt(name);
#define REFGL_PROC(ptr, name, type)                                 \
    {                                                               \
        void* p = reinterpret_cast<void*>(ptr);                     \
        FindProc(p, name, group, supported, lookup);                \
        ptr = reinterpret_cast<type>(p);                            \
    }
#include "zr/zrgl/refgl/loadertable.inc"
#undef REFGL_EXT
#undef REFGL_PROC
    finish();
}
