/*
 * Reads and writes configuration variables by name and uses that to fit the graphics settings to
 * the hardware. Reads go through Find and convert from the variable's own type; writes are
 * formatted as text and handed to Set. ApplyHardwareAdjustments picks a branch from the renderer's
 * description, or from its GL name when there is no usable description, and applies the forced
 * high quality last. The value -1 stands for "not set" throughout, so a variable that really holds
 * -1 looks the same as a missing one.
 */
#include "client/data/clientengine_graphics.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/data/configvars.h"
#include "zr/console/cvars.h"

namespace {
bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

void StationsInMenus(ConsoleVars* v, int menu, int login, int pda)
{
    SetConfigInt(v, "rRenderStationInMenu", menu);
    SetConfigInt(v, "rRenderStationInLoginMenu", login);
    SetConfigInt(v, "rRenderStationInPDAMenu", pda);
}

// The level-of-detail biases of weak hardware.
void LowDetailBias(ConsoleVars* v)
{
    SetConfigFloat(v, "rSceneLODBias", 2.6366508f);
    SetConfigFloat(v, "rDistanceLODBias", 2.2105262f);
}

// "A" renderers carry their model number from the 13th character on when the 9th is "T",
// from the 8th when the 2nd is "d".
int ModelNumber(const std::string& r)
{
    // Offsets count from 0, so the 13th character is r[12]: "AxxxxxxxTxxx330" has T at 8 and gives
    // 330. The T test comes first because a name with "d" second can satisfy both. atoi gives 0
    // where no digits start, which fails the caller's comparison with 320.
    if (r.size() > 12 && r[8] == 'T') return std::atoi(r.c_str() + 12);
    if (r.size() > 7 && r[1] == 'd') return std::atoi(r.c_str() + 7);
    return 0;
}
// A software rasteriser: "llvmpipe", "softpipe" or "software" in the renderer's name, without
// regard to case.
bool IsSoftwareRenderer(std::string r)
{
    // The cast matters because tolower is undefined for negative char values; r is a copy, so the
    // caller's string keeps its case.
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return Contains(r, "llvmpipe") || Contains(r, "softpipe") || Contains(r, "software");
}
}  // namespace

int GetConfigInt(ConsoleVars* vars, const char* name)
{
    ConsoleVar* v = vars ? vars->Find(name) : nullptr;
    if (!v) return -1;
    switch (v->type) {
    case kCVarInt:
        return *static_cast<int32_t*>(v->variable);
    case kCVarUnsigned:
        // Values above 2147483647 come out negative; 4294967295 reads as -1, the same as an
        // unregistered variable.
        return static_cast<int>(*static_cast<uint32_t*>(v->variable));
    case kCVarFloat:
        // The cast cuts towards zero: 2.9 reads as 2 and -0.5 as 0.
        return static_cast<int>(*static_cast<float*>(v->variable));
    case kCVarDouble:
        return static_cast<int>(*static_cast<double*>(v->variable));
    default:
        // Remaining types are read as text stored directly at the variable's address; text without
        // a leading number gives 0.
        return std::atoi(static_cast<const char*>(v->variable));
    }
}

float GetConfigFloat(ConsoleVars* vars, const char* name)
{
    ConsoleVar* v = vars ? vars->Find(name) : nullptr;
    if (!v) return -1.0f;
    if (v->type == kCVarFloat) return *static_cast<float*>(v->variable);
    if (v->type == kCVarDouble) return static_cast<float>(*static_cast<double*>(v->variable));
    // Integer and text variables go through the integer reader, so the text "2.5" arrives as 2.0.
    return static_cast<float>(GetConfigInt(vars, name));
}

void SetConfigInt(ConsoleVars* vars, const char* name, int value)
{
    if (!vars) return;
    char text[32];
    std::snprintf(text, sizeof text, "%d", value);
    vars->Set(name, text);
}

void SetConfigFloat(ConsoleVars* vars, const char* name, float value)
{
    if (!vars) return;
    char text[48];
    // Nine significant digits are enough for a float to survive the trip through text unchanged.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    vars->Set(name, text);
}

bool GraphicsDefaultsNeeded(ConsoleVars* vars, int version)
{
    // With version 4 and rHiRezBK at 3 the answer is false; version 3, or rHiRezBK at -1, gives
    // true.
    return !(GetConfigInt(vars, "rHiRezBK") != -1 && version == 4);
}

void ApplyHardwareAdjustments(ConsoleVars* v, const std::function<const char*(const char*)>& query,
                              const char* driverName, int forceHQ)
{
    const char* desc = query ? query("hardwaredesc") : nullptr;
    // The text "Unknown query" counts as no answer, just like null, and leads to the GL_RENDERER
    // branch.
    if (desc && std::strcmp(desc, "Unknown query") != 0) {
        std::string d = desc;
        if (Contains(d, "Intel(R) Graphics Media Accelerator") || Contains(d, "Mobile Intel(R) 945 Express Chipset Family")) {
            StationsInMenus(v, 0, 0, 0);
            SetConfigInt(v, "rglow", 0);
            SetConfigInt(v, "rDoEffects", 1);
            SetConfigInt(v, "rDoSpaceJunk", 1);
            // These names are a subset of the outer match: they get background level 3 and the
            // detail biases, the other accelerators level 4 without them.
            if (Contains(d, "Intel(R) Graphics Media Accelerator 950") || Contains(d, "Intel(R) Graphics Media Accelerator 500") ||
                Contains(d, "Mobile Intel(R) 945 Express Chipset Family")) {
                SetConfigInt(v, "rHiRezBK", 3);
                LowDetailBias(v);
            } else {
                SetConfigInt(v, "rHiRezBK", 4);
            }
        } else if (driverName && std::strstr(driverName, "DirectX11")) {
            // Upper case makes the vendor tests below independent of spelling; the accelerator
            // names above were matched in their original case.
            for (char& c : d) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // These starting values stand when no vendor name matches.
            int glow = 2, hirez = 6;
            if (Contains(d, "NVIDIA") || Contains(d, "AMD")) {
                glow = 2, hirez = 6;
            } else if (Contains(d, "ATI")) {
                glow = 1, hirez = 4;
            } else if (Contains(d, "INTEL")) {
                if (Contains(d, "IRIS") && Contains(d, "PRO"))
                    glow = 2, hirez = 6;
                else
                    glow = 0, hirez = 4;
            }
            SetConfigInt(v, "rglow", glow);
            SetConfigInt(v, "rHiRezBK", hirez);
        }
    } else if (const char* renderer = query ? query("GL_RENDERER") : nullptr) {
        std::string r = renderer;
        if (Contains(r, "Intel Pineview Platform") || Contains(r, "Mesa DRI Intel(R)")) {
            StationsInMenus(v, 0, 0, 0);
            SetConfigInt(v, "rglow", 0);
            SetConfigInt(v, "rHiRezBK", 3);
            SetConfigInt(v, "rDoEffects", 1);
            SetConfigInt(v, "rDoSpaceJunk", 1);
            LowDetailBias(v);
        } else if (r == "NVIDIA Tegra 3" || (!r.empty() && r[0] == 'A' && ModelNumber(r) >= 320)) {
            StationsInMenus(v, 1, 1, 1);
            SetConfigInt(v, "rHiRezBK", 4);
            SetConfigInt(v, "rDoEffects", 3);
            SetConfigInt(v, "rDoSpaceJunk", 1);
        } else if (r == "NVIDIA Tegra T30") {
            SetConfigInt(v, "rHiRezBK", 4);
        } else if (IsSoftwareRenderer(r)) {
            // The processor draws the frame: the glow stays on, at its low quality.
            if (GetConfigInt(v, "rglow") > 1)
                SetConfigInt(v, "rglow", 1);
        }
    }
    // Running last, this overrides the hardware choices above for the variables it sets; rglow is
    // not among them and keeps its value. Only exactly 1 forces it.
    if (forceHQ == 1) {
        StationsInMenus(v, 1, 1, 1);
        SetConfigInt(v, "rHiRezBK", 6);
        SetConfigInt(v, "rDoEffects", 3);
        SetConfigInt(v, "rDoSpaceJunk", 3);
        SetConfigInt(v, "rDoFogBlobs", 1);
    }
}

void ResolveFogBlobs(ConsoleVars* vars, int previous, uint32_t videoMemory)
{
    // A value the bindings supplied, 0 included, is kept. With less memory and previous at -1 the
    // variable stays -1.
    if (GetConfigInt(vars, "rDoFogBlobs") != -1) return;
    SetConfigInt(vars, "rDoFogBlobs", videoMemory >= 0x10000000u ? 1 : previous);
}
