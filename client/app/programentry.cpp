// The program entry and its start-up report.
#include "client/app/programentry.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "client/loop/gameloop.h"
#include "client/app/gamemain.h"
#include "oe/paramtable.h"
#include "platform/sysinfo.h"
#include "zr/archive/media.h"
#include "zr/kernel/inifile.h"

int g_argc = 0;
char** g_argv = nullptr;

namespace {

// The stream of the reopened standard output and its line buffer.
char s_stdoutBuffer[1024];

// Mach-style processor type codes of the hardware line.
constexpr unsigned kCPUTypeX86 = 7;
constexpr unsigned kCPUTypeX86_64 = 0x1000007;
constexpr unsigned kCPUTypePPC = 18;

const char* PPCSubtypeName(unsigned subtype)
{
    static const char* const names[] = {"601", "602", "603", "603e", "603ev", "604", "604e", "620", "750", "7400", "7450"};
    if (subtype >= 1 && subtype <= 11)
        return names[subtype - 1];
    if (subtype == 100)
        return "970";
    return "unknown";
}

bool IsX86(const std::string& machine)
{
    return machine == "x86_64" || machine == "amd64" ||
           (machine.size() == 4 && machine[0] == 'i' && machine.compare(2, 2, "86") == 0);
}

}  // namespace

int GetOSBuildVersion(char* buffer, int length)
{
    if (!buffer || length <= 0)
        return 0;
    return PlatformGetOSBuildVersion(buffer, size_t(length));
}

void PrintHardwareInfo()
{
    const PlatformCPUInfo cpu = PlatformGetCPUInfo();
    if (!cpu.found)
        return;  // no processor facts: neither line
    const std::string machine = PlatformGetMachine();
    const bool x86 = IsX86(machine);
    const bool ppc = machine.compare(0, 3, "ppc") == 0;

    // The processor line.
    printf("This is an %s Linux machine with a ", x86 ? "x86" : (machine.empty() ? "unknown" : machine.c_str()));
    const int baseFamily = std::min(cpu.family, 15);
    const unsigned code = (unsigned(cpu.family) << 8) | unsigned(cpu.model & 0xff);
    if (!cpu.modelName.empty()) {
        printf("%s processor.\n", cpu.modelName.c_str());
    } else {
        char tag[5] = "    ";
        for (size_t i = 0; i < 4 && i < cpu.vendor.size(); i++)
            tag[i] = cpu.vendor[i];
        printf("processor that I am unaware of: 0x%08x '%c%c%c%c'\n", code, tag[0], tag[1], tag[2], tag[3]);
    }

    // The hardware line.
    std::string model = PlatformGetHardwareModel();
    if (model.empty())
        model = "???";
    const unsigned frequencyMHz = cpu.mhz > 0 ? unsigned(cpu.mhz) : 0u;
    const unsigned count = PlatformGetProcessorCount();
    const uint64_t memory = PlatformGetMemorySize();
    unsigned type = 0;
    unsigned subtype = 0;
    const char* arch = "unknown";
    char subtypeText[64] = "";
    if (x86) {
        type = machine == "x86_64" || machine == "amd64" ? kCPUTypeX86_64 : kCPUTypeX86;
        subtype = unsigned(baseFamily) + (unsigned(cpu.model) << 4);
        arch = type == kCPUTypeX86_64 ? "x86_64" : "i386";
        snprintf(subtypeText, sizeof(subtypeText), "CPU_SUBTYPE_INTEL(%d, %d)", int(subtype & 15), int(subtype >> 4));
    } else if (ppc) {
        type = kCPUTypePPC;
        arch = "PPC";
        snprintf(subtypeText, sizeof(subtypeText), "%s", PPCSubtypeName(subtype));
    }
    if (count < 2)
        printf("Hardware: (%u %u:%s %s) %s @ %u MHz, %" PRIu64 " MB\n", type, subtype, arch, subtypeText,
               model.c_str(), frequencyMHz, memory >> 20);
    else
        printf("Hardware: (%u %u:%s %s) %s @ %u MHz (x%d), %" PRIu64 " MB\n", type, subtype, arch, subtypeText,
               model.c_str(), frequencyMHz, int(count), memory >> 20);
}

std::vector<std::string> GetArchiveNames()
{
    std::vector<std::string> names;
    names.push_back("media.tlb");
    for (int i = 2; i <= 23; i++)
        names.push_back("media" + std::to_string(i) + ".tlb");
    names.push_back("demos.tlb");
    return names;
}

int MountGameArchives()
{
    int result = 3;
    bool first = true;
    for (const std::string& name : GetArchiveNames()) {
        int answer = MountArchive(name.c_str());
        if (answer == 2) {
            // A damaged archive: drop it and the version list, then try once more.
            unlinkat(AT_FDCWD, name.c_str(), 0);
            unlinkat(AT_FDCWD, "kestrune.lfv", 0);
            answer = MountArchive(name.c_str());
        }
        if (first)
            result = answer;
        first = false;
    }
    return result;
}

int ProgramEntry(int argc, char** argv)
{
    // 1. The program's folder: the folder of the executable.
    const std::string folder = PlatformGetExecutableFolder();
    if (!folder.empty() && chdir(folder.c_str()) != 0)
        perror("chdir");

    // 2. Standard output into errors.log (truncated at every start), line-buffered. The
    // file-creation mask is left as the user set it: the files the program writes hold
    // settings and command lines and must not become writable by others.
    FILE* out = freopen("errors.log", "w", stdout);
    if (out)
        setvbuf(stdout, s_stdoutBuffer, _IOLBF, sizeof(s_stdoutBuffer));
    // The one word a user gets about a folder the program cannot write into.
    if (!out)
        fputs("cannot write errors.log in the program folder; settings will not be saved\n", stderr);
    else if (access(".", W_OK) != 0)
        fputs("cannot write in the program folder; settings will not be saved\n", stderr);
    // Saves killed half-way leave their temporary files beside the settings.
    RemoveStaleIniTemporaries("config.ini");

    // Ctrl+C and kill ask the game to quit.
    InstallQuitSignalHandlers();

    // 3. The build line.
    char build[64];
    if (GetOSBuildVersion(build, sizeof(build)))
        printf("build %s\n", build);

    // 4. The arguments for the game main.
    g_argc = argc;
    g_argv = argv;

    // 6. The system's version.
    std::string osName, osVersion;
    if (PlatformGetOSVersion(&osName, &osVersion))
        printf("%s version %s\n", osName.c_str(), osVersion.c_str());

    // 7. The hardware report.
    PrintHardwareInfo();

    // 8, 9. The archives.
    const int mounted = MountGameArchives();
    printf("archive returned %d\n", mounted);

    // 10. The game, unless the first archive stays invalid.
    int status;
    if (mounted == 2) {
        status = 2;
    } else {
        status = GameMain(g_argc, g_argv);
        UnmountAllArchives();
    }

    // 11-13.
    if (out)
        fclose(out);
    ParameterTableLoader::DestroyAll();
    return status;
}
