// The video options record the host's menu edits: filled from the settings with the quality
// preset they match, applied back by filters, texture reloads, window mode, vsync, gamma or a
// reopened display.
#include <cstdio>

#include "zr/zrgl/refgl/loader.h"
#include "zr/zrgl/refgl/refgl.h"

#include <GLFW/glfw3.h>

namespace {

// The position in this list is the preset number used as an index into kPresets, with 0 for
// settings that match no preset.
const char* const kQuality[] = {"Custom",           "Lowest (16meg)",   "Low (32meg)", "Medium (64meg)",
                                "High (128meg)",    "Higher (256meg)", "Highest (>256meg)", nullptr};
const char* const kOffOn[] = {"Off", "On", nullptr};
const char* const kNoYes[] = {"No", "Yes", nullptr};
const char* const kWindow[] = {"Full Screen", "Window", nullptr};
const char* const kUnsupported[] = {"Unsupported", nullptr};
const char* const kDisabled[] = {"Disabled", nullptr};
const char* const kTexRes[] = {"Very Low", "Low", "Medium", "High", "Very High", nullptr};
const char* const kMipFilter[] = {"Off", "Bilinear", "Trilinear", nullptr};
const char* const kTexFilter[] = {"Point", "Linear", "Anisotropic", nullptr};
const char* const kShaders[] = {"Off", "SM 1.4", "SM 2.0a FP16", "SM 2.0 FP32", "Automatic", nullptr};
const char* const kGamma[] = {"-8", "-7", "-6", "-5", "-4", "-3", "-2", "-1", "Normal", "+1", "+2",
                              "+3", "+4", "+5", "+6", "+7", "+8", "+9", "+10", "+11", nullptr};
const char* const kAAPlain[16] = {"Off", "2x",  "3x",  "4x",  "5x",  "6x",  "7x",  "8x",
                                  "9x",  "10x", "11x", "12x", "13x", "14x", "15x", "16x"};
const char* const kAANicest[16] = {"Off", "2xQuincunx", "3xQ",  "4xQ",  "5xQ",  "6xQ",  "7xQ",  "8xQ",
                                   "9xQ", "10xQ",       "11xQ", "12xQ", "13xQ", "14xQ", "15xQ", "16xQ"};
// Runs parallel to kShaders: choosing "SM 2.0 FP32", entry 3, sets shaderLevel to 512.
const int kShaderValues[5] = {0, 260, 265, 512, 65535};

// One static record serves every call. GetOptions refills it and returns its address, so a host's
// edits are lost at the next GetOptions, and SetOptions must not run before the first one because
// it reads entries 0 to 4 from here.
DLLoption s_options[17];
DLLoptions s_record = {s_options, 17};
const char* s_aaChoices[kMaxAAModes + 1];

// The two filters are stored as menu positions, but resolution is in textureResolution units,
// where the menu shows 3 minus the value. Preset 1 holds 2, which appears as entry 1, "Low".
struct Preset {
    int aa, resolution, quality, bump, tc, texFilter, mipFilter;
};
// Presets 1 to 6 (index 0 unused).
const Preset kPresets[7] = {{},
                            {0, 2, 16, 0, 1, 1, 1},
                            {0, 1, 32, 1, 1, 1, 2},
                            {0, 0, 32, 1, 1, 2, 2},
                            {0, 0, 32, 1, 1, 2, 2},
                            {0, -1, 32, 1, 0, 2, 2},
                            {1, -1, 32, 1, 0, 2, 2}};

}  // namespace

// Filling the record is not purely a read: shader and compression flags that the context cannot
// back are cleared on the way.
DLLoptions* OpenGLRef::GetOptions()
{
    auto bit = [&](uint64_t b) { return (optionFlags & b) ? 1 : 0; };
    auto set = [](int i, const char* name, const char* const* choices, int value) {
        s_options[i] = {name, choices, value};
    };
    // 0 is filled last, from the others.
    set(1, "Resolution", modenames, modeIndex);
    set(2, "Enable Retina Support", kOffOn, bit(kOptRetina));
    set(3, "Window/Full Screen", kWindow, WINDOWMODE);
    // Antialiasing names by sample count and hint.
    int aaValue = aaMode;
    if (!SUPPORTS_GL_ARB_multisample || numAAModes <= 1) {
        s_aaChoices[0] = kUnsupported[0];
        s_aaChoices[1] = nullptr;
        aaValue = 0;
    } else {
        int n = 0;
        s_aaChoices[n++] = "Off";
        // The list keeps the order of aaModes, so a selected position can be used directly as
        // aaMode. The second bound leaves the last slot of s_aaChoices free for the terminating
        // null.
        for (int i = 1; i < numAAModes && i < kMaxAAModes; i++) {
            // Row n - 1 names n samples.
            const int samples = clamp(0, 15, aaModes[i].samples - 1);
            // Four samples give row 3, which reads "4x", or "4xQ" when the hint is GL_NICEST.
            s_aaChoices[n++] = aaModes[i].hint == GL_NICEST ? kAANicest[samples] : kAAPlain[samples];
        }
        s_aaChoices[n] = nullptr;
    }
    set(4, "Antialiasing mode", s_aaChoices, aaValue);
    set(5, "Texture Resolution", kTexRes, 3 - textureResolution);
    // GL's one minification filter is split into two menu entries, filtering between mipmap levels
    // here and within a level below. GL_LINEAR_MIPMAP_NEAREST becomes "Bilinear" and "Linear".
    int mip = 0;
    if (minFilter == GL_NEAREST_MIPMAP_NEAREST || minFilter == GL_LINEAR_MIPMAP_NEAREST)
        mip = 1;
    else if (minFilter == GL_NEAREST_MIPMAP_LINEAR || minFilter == GL_LINEAR_MIPMAP_LINEAR)
        mip = 2;
    set(6, "MipMap Filtering", kMipFilter, mip);
    int tex = 0;
    if (optionFlags & kOptAnisotropic)
        tex = 2;
    else if (minFilter == GL_LINEAR || minFilter == GL_LINEAR_MIPMAP_NEAREST || minFilter == GL_LINEAR_MIPMAP_LINEAR)
        tex = 1;
    set(7, "Texture Filtering", kTexFilter, tex);
    set(8, "Illumination maps", kOffOn, bit(kOptIllumMaps));
    set(9, "Environment maps", kOffOn, bit(kOptEnvMaps));
    set(10, "Bump maps", kOffOn, bit(kOptBumpMaps));
    // Shaders need vertex programs together with one of the two fragment paths. Without them the
    // entry shows the kDisabled list, which SetOptions recognises by its address.
    if (!(optionFlags & kOptVertexPrograms) ||
        !(optionFlags & (kOptFragmentPrograms | kOptATIFragmentShaders))) {
        optionFlags &= ~kOptShaders;
        set(11, "Shader Capability (requires restart)", kDisabled, 0);
    } else {
        int level = 0;
        for (int i = 0; i < 5; i++)
            if (kShaderValues[i] == shaderLevel)
                level = i;
        set(11, "Shader Capability (requires restart)", kShaders, level);
    }
    set(12, "VSync", kOffOn, vsync);
    set(13, "Gamma Correction", kGamma, gammaLevel);
    set(14, "Rage128 Color Hack", kOffOn, bit(kOptTFactorHack));
    if (!(optionFlags & kOptS3TC)) {
        optionFlags &= ~kOptTextureCompression;
        set(15, "Texture Compression", kUnsupported, 0);
    } else {
        set(15, "Texture Compression", kOffOn, bit(kOptTextureCompression));
    }
    set(16, "Renormalize Normalmaps At Loadtime", kNoYes, bit(kOptNormalizeNormalMaps));
    s_record.options = s_options;
    // With shader model 3 the last entry, normal map renormalising, is left out of the count, and
    // SetOptions then leaves that flag alone.
    s_record.numoptions = (optionFlags & kOptShaderModel3) ? 16 : 17;
    // The first preset the settings pass.
    int preset = 0;
    const bool common = m_bpp == 32 && (optionFlags & kOptIllumMaps) && (optionFlags & kOptEnvMaps);
    for (int p = 1; p <= 6 && common && !preset; p++) {
        const Preset& v = kPresets[p];
        // Presets 1 to 4 include the 800x600 mode, while 5 and 6 match at any size. If no row
        // fits, preset stays 0 and the menu shows "Custom".
        if (p <= 4 && (m_width != 800 || m_height != 600))
            continue;
        if (aaMode == v.aa && textureResolution == v.resolution && textureQuality == v.quality &&
            bit(kOptBumpMaps) == v.bump && bit(kOptTextureCompression) == v.tc && tex == v.texFilter &&
            mip == v.mipFilter)
            preset = p;
    }
    set(0, "Visual Quality", kQuality, preset);
    return &s_record;
}

void OpenGLRef::SetOptions(DLLoptions* record)
{
    if (!record || !record->options)
        return;
    const DLLoption* o = record->options;
    const int count = record->numoptions;
    // A record shorter than expected is accepted: an entry past its end keeps the fallback, which
    // is mostly the current setting.
    auto value = [&](int i, int low, int high, int fallback) {
        return i < count ? clamp(low, high, o[i].selected) : fallback;
    };
    // 1.
    const int oldMode = modeIndex, oldAA = aaMode, oldWindow = WINDOWMODE, oldRes = textureResolution;
    const int oldQuality = textureQuality, oldGamma = gammaLevel;
    const uint64_t oldFlags = optionFlags;
    // 2. Entries 0 to 4 come from the static record; every entry that indexes a table is clamped.
    int mode = nummodes > 0 ? clamp(0, nummodes - 1, s_options[1].selected) : modeIndex;
    aaMode = clamp(0, numAAModes > 0 ? numAAModes - 1 : 0, s_options[4].selected);
    // The Retina and window mode choices wait in locals, because the code below still has to
    // compare them with the values in force and applies them differently on each path.
    const int retina = s_options[2].selected ? 1 : 0;
    const int windowMode = s_options[3].selected ? 1 : 0;
    // The inverse of what GetOptions shows: entry 4 becomes -1, the finest, and entry 0 becomes 3,
    // the coarsest.
    textureResolution = 3 - value(5, 0, 4, 3 - textureResolution);
    auto setBit = [&](uint64_t b, int on) { optionFlags = on ? optionFlags | b : optionFlags & ~b; };
    setBit(kOptIllumMaps, value(8, 0, 1, (optionFlags & kOptIllumMaps) != 0));
    setBit(kOptEnvMaps, value(9, 0, 1, (optionFlags & kOptEnvMaps) != 0));
    setBit(kOptBumpMaps, value(10, 0, 1, (optionFlags & kOptBumpMaps) != 0));
    // The disabled list has a single entry, 0. Taking it as a choice would set shaderLevel to 0
    // and lose the stored level.
    if (count > 11 && o[11].selected >= 0 && o[11].selected <= 4 && o[11].choices != kDisabled)
        shaderLevel = kShaderValues[o[11].selected];
    setBit(kOptShaders, shaderLevel != 0);
    vsync = value(12, 0, 1, vsync);
    gammaLevel = value(13, 0, 19, gammaLevel);
    setBit(kOptTFactorHack, value(14, 0, 1, (optionFlags & kOptTFactorHack) != 0));
    setBit(kOptTextureCompression, value(15, 0, 1, (optionFlags & kOptTextureCompression) != 0));
    // The old flags are tested because they decided whether the entry was offered at all.
    if (!(oldFlags & kOptShaderModel3))
        setBit(kOptNormalizeNormalMaps, value(16, 0, 1, (optionFlags & kOptNormalizeNormalMaps) != 0));
    int mip = value(6, 0, 2, 1);
    int tex = value(7, 0, 2, 1);
    // 3.
    const int preset = clamp(0, 6, s_options[0].selected);
    // A nonzero preset overwrites the quality values just read from the single entries, so an edit
    // to one of those holds only if entry 0 is set to 0. Vsync, gamma and the shader level are not
    // touched by a preset.
    if (preset) {
        const Preset& v = kPresets[preset];
        aaMode = clamp(0, numAAModes > 0 ? numAAModes - 1 : 0, v.aa);
        textureResolution = v.resolution;
        textureQuality = v.quality;
        setBit(kOptBumpMaps, v.bump);
        setBit(kOptTextureCompression, v.tc);
        setBit(kOptIllumMaps, 1);
        setBit(kOptEnvMaps, 1);
        tex = v.texFilter;
        mip = v.mipFilter;
        // These presets also ask for 800x600, preferably at 32 bits. Failing that, the last
        // 800x600 mode of another depth is taken, and with none at all the mode chosen in the menu
        // stands.
        if (preset <= 4) {
            int found = -1;
            for (int i = 0; i < nummodes; i++)
                if (modes[i].width == 800 && modes[i].height == 600) {
                    if (modes[i].bpp == 32) {
                        found = i;
                        break;
                    }
                    found = i;
                }
            if (found >= 0)
                mode = found;
        }
    }
    // 4.
    SetTexMipFilterMode(tex, mip);
    // 5.
    if (mode == oldMode && aaMode == oldAA && retina == ((oldFlags & kOptRetina) ? 1 : 0)) {
        // On this path mode, antialiasing and Retina are unchanged, so the display stays open.
        // Textures need a reload only if resolution, colour depth or compression differ, as those
        // are fixed when a texture is uploaded.
        const bool texturesChanged = textureResolution != oldRes || textureQuality != oldQuality ||
                                     ((optionFlags ^ oldFlags) & kOptTextureCompression);
        if (texturesChanged && windowMode == WINDOWMODE) {
            // The old textures go first, then the render target is rebuilt if one is in use, and
            // only then is the host asked to load again.
            UnloadTextures();
            if (displayOpen && use_rt == 1)
                DoFBOstuff(true);
            ReloadTextures();
        }
        // The swap interval belongs to the current GL context, so it is set only while a window
        // exists.
        if (window)
            glfwSwapInterval(vsync);
        SetWindowmode(windowMode);
        if (gammaLevel != oldGamma)
            SetGamma(gammaLevel);
        SaveSettings();
        return;
    }
    // 6.
    CloseDisp();
    // Written after CloseDisp, so the display is closed under the old Retina and window settings
    // and reopened by SetMode under the new ones.
    setBit(kOptRetina, retina);
    WINDOWMODE = windowMode;
    // If the new mode cannot be opened, window mode and antialiasing go back to their old values
    // before the old mode is opened again; SetMode reads them as globals or members, not as
    // arguments. The other edits are kept, and the save below runs in either case.
    if (!SetMode(mode, windowTitle)) {
        errorprintf("../../../zr/zrgl/refgl/options", __LINE__, "failed to set mode.\n");
        WINDOWMODE = oldWindow;
        aaMode = oldAA;
        SetMode(oldMode, windowTitle);
    }
    SaveSettings();
}
