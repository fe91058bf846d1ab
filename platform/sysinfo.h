// Facts about the running system for the start-up report and the program's folder: the
// executable's location, the operating system's build and version strings, and the
// processor and memory of the machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The folder that holds the running executable (through /proc/self/exe), without a
// trailing slash; empty when it cannot be found or does not fit in 1024 bytes.
std::string PlatformGetExecutableFolder();

// The operating system's build string (the kernel release and its build, as uname gives
// them), copied with a bound of length into buffer. 1 when found, else 0.
int PlatformGetOSBuildVersion(char* buffer, size_t length);

// The distribution's name and version from /etc/os-release (NAME and VERSION_ID; VERSION
// or the kernel release when VERSION_ID is missing). false when the file cannot be read
// or names no version.
bool PlatformGetOSVersion(std::string* name, std::string* version);

struct PlatformCPUInfo {
    bool found = false;       // /proc/cpuinfo was read and named a processor
    std::string vendor;       // "vendor_id"
    std::string modelName;    // "model name" (empty when the system does not say)
    int family = 0;           // "cpu family"
    int model = 0;            // "model"
    double mhz = 0;           // "cpu MHz" (0 when missing)
};
// The first processor's entry of /proc/cpuinfo (path for tests).
PlatformCPUInfo PlatformGetCPUInfo(const char* path = "/proc/cpuinfo");

// The machine word of uname ("x86_64", "aarch64" ...); empty on failure.
std::string PlatformGetMachine();
// The hardware model string (the firmware's product name); empty when not known.
std::string PlatformGetHardwareModel();
// Processors online (1 when the query fails).
unsigned PlatformGetProcessorCount();
// The memory size in bytes from /proc/meminfo ("MemTotal"), else sysconf; 0 on failure.
uint64_t PlatformGetMemorySize(const char* meminfo = "/proc/meminfo");
