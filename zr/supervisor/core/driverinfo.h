// The record through which a driver plug-in describes its drivers, and its one exported
// entry GetDrivers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zr/kernel/zrsysfuncs.h"

// Driver types.
enum : int32_t {
    ZRDRIVER_SOUND = 1,     // a ZRSoundDriver
    ZRDRIVER_RENDERER = 5,  // a ZRGL
};

// The major versions the program expects.
inline constexpr int32_t kZRRendererMajorVersion = 138;
inline constexpr int32_t kZRSoundMajorVersion = 10;

// The expected major version of a driver type (0 for a type the program does not know).
constexpr int32_t ZRExpectedDriverVersion(int32_t type)
{
    return type == ZRDRIVER_RENDERER ? kZRRendererMajorVersion
         : type == ZRDRIVER_SOUND    ? kZRSoundMajorVersion
                                     : 0;
}

// One driver (48 bytes; static data of the plug-in).
struct DriverInfo {
    const char* name;
    int32_t major;
    int32_t minor;
    int32_t type;
    int32_t priority;
    // Creates the driver object; the argument is the window-system glue's event-handler
    // reference (an opaque null on this platform).
    void* (*instantiate)(void* eventref);
    void (*destroy)(void* driver);
    void (*sysfuncs)(ZRSysFuncs* funcs);
};
static_assert(sizeof(DriverInfo) == 48);
static_assert(offsetof(DriverInfo, name) == 0);
static_assert(offsetof(DriverInfo, major) == 8);
static_assert(offsetof(DriverInfo, minor) == 12);
static_assert(offsetof(DriverInfo, type) == 16);
static_assert(offsetof(DriverInfo, priority) == 20);
static_assert(offsetof(DriverInfo, instantiate) == 24);
static_assert(offsetof(DriverInfo, destroy) == 32);
static_assert(offsetof(DriverInfo, sysfuncs) == 40);

// The one function the program looks up by name: a null-terminated array of records.
typedef DriverInfo** (*GetDriversFunc)();
#define ZR_DRIVER_ENTRY "GetDrivers"

// A plug-in defines it with ZR_EXPORT_GETDRIVERS, the only symbol it exports.
#define ZR_EXPORT_GETDRIVERS extern "C" __attribute__((visibility("default"))) DriverInfo** GetDrivers()
