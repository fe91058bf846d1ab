// The system facts of sysinfo.h, read from /proc, uname and sysconf.
#include "platform/sysinfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string Trim(const std::string& s)
{
    // The two ends close in on each other and stop when they meet, so text of nothing but blanks
    // gives an empty string.
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n'))
        b++;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n'))
        e--;
    return s.substr(b, e - b);
}

// One "key: value" (cpuinfo) or "key=value" (os-release) line split at sep.
bool SplitLine(const char* line, char sep, std::string* key, std::string* value)
{
    // The split is at the first separator, so the value may hold more of them: "a=b=c" gives "a"
    // and "b=c".
    const char* p = strchr(line, sep);
    if (!p)
        return false;
    *key = Trim(std::string(line, size_t(p - line)));
    *value = Trim(std::string(p + 1));
    return true;
}

std::string Unquote(const std::string& v)
{
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

}  // namespace

std::string PlatformGetExecutableFolder()
{
    char path[1024];
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path));
    // readlink adds no terminator and cuts a long path silently, so a full buffer counts as
    // failure. That also leaves room for the zero at path[n].
    if (n <= 0 || size_t(n) >= sizeof(path))
        return std::string();
    path[n] = 0;
    char* slash = strrchr(path, '/');
    if (!slash)
        return std::string();
    // An executable in the root folder: cutting at this slash would leave an empty string, which
    // callers read as failure.
    if (slash == path)
        return "/";
    *slash = 0;
    return path;
}

int PlatformGetOSBuildVersion(char* buffer, size_t length)
{
    if (!buffer || length == 0)
        return 0;
    utsname u;
    if (uname(&u) != 0 || !u.release[0])
        return 0;
    // A text that does not fit is cut but still terminated, and the answer is still 1.
    snprintf(buffer, length, "%s %s", u.release, u.version);
    return 1;
}

bool PlatformGetOSVersion(std::string* name, std::string* version)
{
    FILE* f = fopen("/etc/os-release", "r");
    if (!f)
        f = fopen("/usr/lib/os-release", "r");
    if (!f)
        return false;
    std::string n, v, vlong;
    char line[512];
    while (fgets(line, sizeof(line), f)) {
        std::string key, value;
        if (!SplitLine(line, '=', &key, &value))
            continue;
        if (key == "NAME")
            n = Unquote(value);
        else if (key == "VERSION_ID")
            v = Unquote(value);
        else if (key == "VERSION")
            vlong = Unquote(value);
    }
    fclose(f);
    // The fallbacks wait until the whole file is read, so VERSION_ID wins wherever its line
    // stands.
    if (v.empty())
        v = vlong;
    if (v.empty()) {
        utsname u;
        if (uname(&u) == 0)
            v = u.release;
    }
    if (n.empty())
        n = "Linux";
    // Tested before the outputs are written, so on false the caller's strings keep their content.
    if (v.empty())
        return false;
    *name = n;
    *version = v;
    return true;
}

PlatformCPUInfo PlatformGetCPUInfo(const char* path)
{
    PlatformCPUInfo info;
    FILE* f = fopen(path, "r");
    if (!f)
        return info;
    char line[1024];
    bool inFirst = false;
    while (fgets(line, sizeof(line), f)) {
        std::string key, value;
        if (!SplitLine(line, ':', &key, &value)) {
            // Blank lines ahead of the first "processor" line do not end the search.
            if (inFirst && Trim(line).empty())
                break;  // the end of the first processor's entry
            continue;
        }
        // A second "processor" line ends the entry too, for input without a blank line between
        // processors.
        if (key == "processor") {
            if (inFirst)
                break;
            inFirst = true;
        } else if (key == "vendor_id") {
            info.vendor = value;
        } else if (key == "model name") {
            info.modelName = value;
        } else if (key == "cpu family") {
            info.family = atoi(value.c_str());
        } else if (key == "model") {
            info.model = atoi(value.c_str());
        } else if (key == "cpu MHz") {
            info.mhz = atof(value.c_str());
        }
        info.found = true;
    }
    fclose(f);
    return info;
}

std::string PlatformGetMachine()
{
    utsname u;
    if (uname(&u) != 0)
        return std::string();
    return u.machine;
}

std::string PlatformGetHardwareModel()
{
    FILE* f = fopen("/sys/class/dmi/id/product_name", "r");
    if (!f)
        return std::string();
    char line[128];
    std::string model;
    if (fgets(line, sizeof(line), f))
        model = Trim(line);
    fclose(f);
    return model;
}

unsigned PlatformGetProcessorCount()
{
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? unsigned(n) : 1u;
}

uint64_t PlatformGetMemorySize(const char* meminfo)
{
    FILE* f = fopen(meminfo, "r");
    if (f) {
        char line[256];
        while (fgets(line, sizeof(line), f)) {
            unsigned long long kb = 0;
            // The result is 1 when the prefix matched and a number followed; a blank in the format
            // takes a run of blanks of whatever length.
            if (sscanf(line, "MemTotal: %llu kB", &kb) == 1) {
                fclose(f);
                // The figure counts units of 1024 bytes: 16000000 becomes 16384000000.
                return uint64_t(kb) * 1024u;
            }
        }
        fclose(f);
    }
    // Also reached when the file opened but held no MemTotal line.
    long pages = sysconf(_SC_PHYS_PAGES);
    long size = sysconf(_SC_PAGESIZE);
    if (pages > 0 && size > 0)
        return uint64_t(pages) * uint64_t(size);
    return 0;
}
