// Input: a selector byte, then
//   0: pairs of (key index byte, 4-byte value) for the [refgl] section, then one load and save;
//   1: 13-byte display modes (width, height, bpp as 4 bytes each, one pad byte) for the mode list;
//   2: "name\0extension list" for the extension match.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/osglue/osglue.h"
#include "zr/zrgl/refgl/refgl.h"

namespace {

class Ini : public ZRIniFuncsIF {
public:
    int GetString(const char*, const char*, const char* def, char* buffer, int buflen, const char*) override
    {
        snprintf(buffer, size_t(buflen), "%s", def);
        return int(strlen(buffer));
    }
    int GetInt(const char*, const char* key, int def, const char* file) override
    {
        auto it = values.find(std::string(file) + "|" + key);
        return it == values.end() ? def : it->second;
    }
    int SetString(const char*, const char*, const char*, const char*) override { return 1; }
    int SetInt(const char*, const char* key, int value, const char* file) override
    {
        values[std::string(file) + "|" + key] = value;
        return 1;
    }
    std::map<std::string, int> values;
};

const char* const kKeys[] = {
    "illummap", "envmap", "bumpmap", "tc", "aa_mode", "minfilter", "maxfilter", "specular", "windowmode",
    "textureresolution", "texturequality", "gamma", "def_freq", "tfactor_hack", "doshaders", "shaderversion",
    "dovertexbuffers", "doindexbuffers", "do_compiled_vertex_array", "do_env_combine", "do_extensions", "vbl",
    "stupid_flip", "multitexture", "normalizenormalmaps", "do_gamma", "wantsRetina", "xsize", "ysize", "version"};

Ini g_ini;
ZRSysFuncs g_funcs{&g_ini, nullptr, nullptr};

OpenGLRef* Driver()
{
    // One object for the run (its construction starts the window library when a display
    // is there); the settings steps are driven directly.
    static OpenGLRef* d = [] {
        _sysfuncs(&g_funcs);
        return new OpenGLRef();
    }();
    return d;
}

int32_t Int(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return int32_t(v);
}

void Settings(const uint8_t* data, size_t size)
{
    g_ini.values.clear();
    g_ini.values["config.ini|version"] = 3;
    for (size_t i = 0; i + 5 <= size; i += 5)
        g_ini.values[std::string("config.ini|") + kKeys[data[i] % std::size(kKeys)]] = Int(data + i + 1);
    OpenGLRef* d = Driver();
    d->LoadSettings();
    d->SaveSettings();
    if (d->aaMode < 0 || d->aaMode > 16 || d->gammaLevel < 0 || d->gammaLevel > 19 ||
        (d->textureQuality != 16 && d->textureQuality != 32) || d->textureResolution < -1 ||
        d->textureResolution > 3 || d->vsync < 0 || d->vsync > 1 || WINDOWMODE < 0 || WINDOWMODE > 1)
        abort();
    if (d->shaderLevel != 0 && d->shaderLevel != 260 && d->shaderLevel != 512 && d->shaderLevel != 65535 &&
        d->shaderLevel != 265)
        abort();
    if (d->magFilter != 0x2600 && d->magFilter != 0x2601)
        abort();
    const int sv = g_ini.values["config.ini|shaderversion"];
    if (sv < 0 || sv > 4)
        abort();
}

void Modes(const uint8_t* data, size_t size)
{
    std::vector<OSDisplayMode> raw;
    for (size_t i = 0; i + 13 <= size && raw.size() < 300; i += 13)
        raw.push_back({Int(data + i), Int(data + i + 4), Int(data + i + 8), 60.0});
    if (raw.empty())
        return;
    OSDisplayInjectModes(raw.data(), int(raw.size()));
    ResDepth list[64] = {};
    const int n = BuildResolutionList(list, 64);
    OSDisplayInjectModes(nullptr, 0);
    if (n < 0 || n > 64)
        abort();
    for (int i = 0; i < n; i++) {
        if (list[i].bpp < 16 || list[i].height < 540)
            abort();
        if (i > 0 && mode_compare(&list[i - 1], &list[i]) >= 0)
            abort();  // sorted, no duplicates
    }
}

void Match(const uint8_t* data, size_t size)
{
    const std::string in(reinterpret_cast<const char*>(data), size);
    const size_t z = in.find('\0');
    if (z == std::string::npos)
        return;
    const std::string name = in.substr(0, z), list = in.substr(z + 1);
    const char* all = list.c_str();  // ends at the first NUL, as GL's string would
    const std::string l(all);
    const bool found = ExtensionInList(all, name.c_str());
    // Found: some occurrence of the name ends where a listed name ends.
    bool ends = false;
    for (size_t p = name.empty() ? std::string::npos : l.find(name); p != std::string::npos; p = l.find(name, p + 1))
        if (p + name.size() == l.size() || l[p + name.size()] == ' ')
            ends = true;
    if (found && !ends)
        abort();
    // A name without blanks that stands in the list as a whole word is always found.
    if (name.empty() || name.find(' ') != std::string::npos)
        return;
    size_t start = 0;
    while (start <= l.size()) {
        size_t end = l.find(' ', start);
        if (end == std::string::npos)
            end = l.size();
        if (l.compare(start, end - start, name) == 0 && !found)
            abort();
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    switch (data[0] % 3) {
    case 0: Settings(data + 1, size - 1); break;
    case 1: Modes(data + 1, size - 1); break;
    default: Match(data + 1, size - 1); break;
    }
    return 0;
}
