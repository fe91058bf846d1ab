// The driver's extension flags and entry-point pointers, and the loader that sets them for
// the current context.
#pragma once

#include <GL/glew.h>

#include <cstdint>

#define REFGL_EXT(flag, name) extern uint8_t flag;
#define REFGL_PROC(ptr, name, type) extern type ptr;
#include "zr/zrgl/refgl/loadertable.inc"
#undef REFGL_EXT
#undef REFGL_PROC

inline constexpr int kLoaderExtensions = 41;
inline constexpr int kLoaderEntryPoints = 146;

// How entry points are looked up (GLFW's lookup; tests may wrap it).
extern void* (*g_refGetProcAddress)(const char* name);

// The do_extensions setting, glext.ini [refgl] name (default 1) and a substring of the
// context's extension string.
bool FindExt(const char* name);
void FindProc(void*& pointer, const char* procName, const char* groupName, bool& supported, bool lookup);
void FindProcs(bool lookup);

// The extension names in table order, and each flag (for the probe's report and the tests).
const char* LoaderExtensionName(int index);
uint8_t* LoaderExtensionFlag(int index);
