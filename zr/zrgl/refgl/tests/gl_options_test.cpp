// The video options record on the injected modes: entries as the menu shows them, presets
// read back, mode changes that reopen the display and those that only reload textures.
#include "gl_fixture.h"

#include <string>

namespace {

// Reads the driver's options record, changes the selected index of some entries, hands the record
// back through SetOptions and checks both the driver's fields and a record read anew. Entries are
// mostly addressed by position, so the first test, which pins names and order, backs the indices
// used in the others. The record is fetched again before each SetOptions, because the one before
// may have changed the mode and the settings.
int g_reloads = 0;
void CountReload(void*) { g_reloads++; }

class OptionsTest : public RefTest {
protected:
    DLLoption& Entry(DLLoptions* r, const char* name)
    {
        for (int i = 0; i < r->numoptions; i++)
            if (std::string(r->options[i].name) == name)
                return r->options[i];
        ADD_FAILURE() << "no entry " << name;
        // A missing name fails the test but lets it go on, so the caller still needs an entry to
        // refer to. It is static to outlive the call, and its null choices read as an empty text.
        static DLLoption none{};
        return none;
    }
    static std::string Choices(const DLLoption& o)
    {
        std::string s;
        // The list ends at a null pointer, and a null list gives "". The choices "Off" and "4x"
        // give "Off|4x".
        for (int i = 0; o.choices && o.choices[i]; i++)
            s += std::string(i ? "|" : "") + o.choices[i];
        return s;
    }
};

TEST_F(OptionsTest, EntriesInOrderWithTheirChoices)
{
    ASSERT_TRUE(Open(1024, 768));
    // The number of entries depends on this flag, so it is cleared to give the same 17 on any
    // hardware.
    drv->optionFlags &= ~kOptShaderModel3;
    DLLoptions* r = drv->GetOptions();
    ASSERT_EQ(r->numoptions, 17);
    const char* names[17] = {"Visual Quality", "Resolution", "Enable Retina Support", "Window/Full Screen",
                             "Antialiasing mode", "Texture Resolution", "MipMap Filtering", "Texture Filtering",
                             "Illumination maps", "Environment maps", "Bump maps",
                             "Shader Capability (requires restart)", "VSync", "Gamma Correction",
                             "Rage128 Color Hack", "Texture Compression", "Renormalize Normalmaps At Loadtime"};
    for (int i = 0; i < 17; i++)
        EXPECT_STREQ(r->options[i].name, names[i]);
    EXPECT_EQ(Choices(r->options[0]),
              "Custom|Lowest (16meg)|Low (32meg)|Medium (64meg)|High (128meg)|Higher (256meg)|Highest (>256meg)");
    EXPECT_EQ(r->options[1].selected, drv->GetMode());
    EXPECT_STREQ(r->options[1].choices[r->options[1].selected], "1024x768 32bpp");
    EXPECT_EQ(Choices(r->options[5]), "Very Low|Low|Medium|High|Very High");
    // The list runs against the field: textureResolution 3 is index 0, "Very Low", and -1 is index
    // 4, "Very High".
    EXPECT_EQ(r->options[5].selected, 3 - drv->textureResolution);
    const std::string gamma = Choices(r->options[13]);
    // Seven entries of two characters and six bars make the 20 characters. From -8 to +11 with
    // "Normal" for zero there are 20 choices, so the last index is 19.
    EXPECT_EQ(gamma.substr(0, 20), "-8|-7|-6|-5|-4|-3|-2");
    EXPECT_NE(gamma.find("|-1|Normal|+1|"), std::string::npos);
    EXPECT_EQ(gamma.substr(gamma.size() - 3), "+11");
    EXPECT_EQ(r->options[13].selected, drv->gammaLevel);
    // Shader-model-3 hardware has no renormalisation entry.
    drv->optionFlags |= kOptShaderModel3;
    EXPECT_EQ(drv->GetOptions()->numoptions, 16);
    drv->optionFlags &= ~kOptShaderModel3;
}

TEST_F(OptionsTest, MissingFeaturesShowOneChoiceAndClearTheirSettings)
{
    ASSERT_TRUE(Open(1024, 768));
    // The settings are switched on while the features they need are taken away; GetOptions itself
    // must then clear them, as no SetOptions follows.
    drv->optionFlags |= kOptTextureCompression | kOptShaders;
    drv->optionFlags &= ~(kOptS3TC | kOptFragmentPrograms | kOptATIFragmentShaders);
    DLLoptions* r = drv->GetOptions();
    EXPECT_EQ(Choices(Entry(r, "Texture Compression")), "Unsupported");
    EXPECT_EQ(Choices(Entry(r, "Shader Capability (requires restart)")), "Disabled");
    EXPECT_EQ(Entry(r, "Texture Compression").selected, 0);
    EXPECT_EQ(drv->optionFlags & (kOptTextureCompression | kOptShaders), 0u);
    // Antialiasing names by the entries' sample counts and hints.
    drv->numAAModes = 3;
    // Entry 0 stands for "Off" and is left alone. Two samples with GL_NICEST are named
    // "2xQuincunx", four with GL_FASTEST plainly "4x".
    drv->aaModes[1] = {2, GL_NICEST};
    drv->aaModes[2] = {4, GL_FASTEST};
    if (SUPPORTS_GL_ARB_multisample) {
        EXPECT_EQ(Choices(Entry(drv->GetOptions(), "Antialiasing mode")), "Off|2xQuincunx|4x");
    }
    drv->numAAModes = 1;
    EXPECT_EQ(Choices(Entry(drv->GetOptions(), "Antialiasing mode")), "Unsupported");
}

TEST_F(OptionsTest, PresetsReadBackAndChooseTheirMode)
{
    ASSERT_TRUE(Open(1024, 768));
    const int start = drv->GetMode();
    DLLoptions* r = drv->GetOptions();
    // "Higher" keeps the mode.
    r->options[0].selected = 5;
    drv->SetOptions(r);
    EXPECT_EQ(drv->GetMode(), start);
    EXPECT_EQ(drv->GetOptions()->options[0].selected, 5);
    EXPECT_EQ(drv->textureResolution, -1);
    // "Lowest" reopens the display at 800x600 of 32 bits.
    r = drv->GetOptions();
    r->options[0].selected = 1;
    drv->SetOptions(r);
    // The display was reopened, which can fail, so the driver is tested before its fields are
    // read.
    ASSERT_TRUE(*drv);
    EXPECT_EQ(drv->m_width, 800);
    EXPECT_EQ(drv->m_height, 600);
    EXPECT_EQ(drv->m_bpp, 32);
    EXPECT_NE(drv->window, nullptr);
    EXPECT_EQ(drv->GetOptions()->options[0].selected, 1);
    // "Low" is read back as itself, not as "Custom"; "High" as "Medium" (the same values).
    for (int preset : {2, 4, 3}) {
        r = drv->GetOptions();
        r->options[0].selected = preset;
        drv->SetOptions(r);
        EXPECT_EQ(drv->GetOptions()->options[0].selected, preset == 4 ? 3 : preset) << preset;
    }
    // A setting off every preset reads back as Custom.
    r = drv->GetOptions();
    // Custom has to be chosen for the single entries to count; a chosen preset brings its own
    // values.
    r->options[0].selected = 0;
    r->options[8].selected = 0;  // illumination maps off
    drv->SetOptions(r);
    EXPECT_EQ(drv->GetOptions()->options[0].selected, 0);
}

TEST_F(OptionsTest, TextureResolutionInWindowModeOnlyReloads)
{
    ASSERT_TRUE(Open(1024, 768));
    // The fixture's config sets window mode; the expectation of no reopening rests on it.
    ASSERT_EQ(WINDOWMODE, 1);
    drv->LoadTexturesCallback(CountReload, nullptr);
    // The counter is a global, so it starts from zero only after this reset.
    g_reloads = 0;
    GLFWwindow* window = drv->window;
    DLLoptions* r = drv->GetOptions();
    r->options[0].selected = 0;
    // Picks an index that surely differs from the current one (4 becomes 3, any other becomes 4),
    // since an unchanged value would cause no reload.
    r->options[5].selected = r->options[5].selected == 4 ? 3 : 4;
    drv->SetOptions(r);
    EXPECT_EQ(g_reloads, 1);
    EXPECT_EQ(drv->window, window);  // not reopened
    // Nothing of the textures changed: no reload.
    r = drv->GetOptions();
    r->options[12].selected = 1;  // vsync
    drv->SetOptions(r);
    EXPECT_EQ(g_reloads, 1);
    EXPECT_EQ(drv->vsync, 1);
}

TEST_F(OptionsTest, EntriesThatIndexTablesAreClamped)
{
    ASSERT_TRUE(Open(1024, 768));
    const int level = drv->shaderLevel;
    DLLoptions* r = drv->GetOptions();
    // Read as Custom, this lets the other wrong entries below take effect instead of a preset's
    // values.
    r->options[0].selected = -3;    // no such preset: Custom
    r->options[4].selected = -5;
    r->options[13].selected = 400;  // gamma
    // Not clamped like the others: gamma 400 becomes 19 and antialiasing -5 becomes 0, but here
    // the old level stays.
    r->options[11].selected = 9;    // unknown shader choice keeps the level
    drv->SetOptions(r);
    ASSERT_TRUE(*drv);
    EXPECT_EQ(drv->gammaLevel, 19);
    EXPECT_EQ(drv->aaMode, 0);
    EXPECT_EQ(drv->shaderLevel, level);
    r = drv->GetOptions();
    r->options[0].selected = 99;  // past the presets: the last one
    drv->SetOptions(r);
    ASSERT_TRUE(*drv);
    EXPECT_EQ(drv->textureResolution, -1);
    EXPECT_EQ(drv->textureQuality, 32);
    r = drv->GetOptions();
    r->options[0].selected = 0;
    r->options[1].selected = 1000;  // past the list: the last mode
    drv->SetOptions(r);
    ASSERT_TRUE(*drv);
    // The bound comes from the driver's own list, so the check does not depend on how many of the
    // injected modes it took in.
    EXPECT_EQ(drv->GetMode(), drv->GetDispInfo()->nummodes - 1);
}

}  // namespace
