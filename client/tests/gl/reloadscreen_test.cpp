// The texture reload as a player meets it: the renderer loses its resources (here by
// an option change of the texture resolution), the supervisor remakes the shader programs and
// reloads every texture behind the loading screen, and the screen's last frame shows the
// loading text and the progress. Runs under a virtual X server; the screen is read back with
// ImageMagick's import and read with tesseract.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/zriface/afont.h"
#include "zr/zriface/loadingtext.h"

namespace {

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A 4 × 4 uncompressed 24-bit TGA of one colour.
void WriteTga(const std::string& path)
{
    std::string t(18, '\0');
    t[2] = 2;
    t[12] = 4;
    t[14] = 4;
    t[16] = 24;
    for (int i = 0; i < 16; i++)
        t += std::string("\x40\x80\xc0", 3);
    std::ofstream(path, std::ios::binary) << t;
}

// A 64 × 64 DXT1 DDS of one colour (RGB 5:6:5).
void WriteDds(const std::string& path, uint16_t rgb565)
{
    uint32_t h[32] = {};
    h[0] = 0x20534444;  // "DDS "
    h[1] = 124;
    h[2] = 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000;  // caps, height, width, pixel format, linear size
    h[3] = 64;
    h[4] = 64;
    h[5] = 16 * 16 * 8;
    h[19] = 32;          // pixel format size
    h[20] = 0x4;         // FourCC
    h[21] = 0x31545844;  // "DXT1"
    h[27] = 0x1000;      // texture
    std::string t(reinterpret_cast<const char*>(h), sizeof h);
    const char block[8] = {char(rgb565 & 0xff), char(rgb565 >> 8), char(rgb565 & 0xff), char(rgb565 >> 8), 0, 0, 0, 0};
    for (int i = 0; i < 16 * 16; i++)
        t.append(block, 8);
    std::ofstream(path, std::ios::binary) << t;
}

// The colour of one screen pixel.
bool PixelAt(const char* png, int x, int y, int rgb[3])
{
    char cmd[200];
    snprintf(cmd, sizeof cmd, "convert %s -crop 1x1+%d+%d -depth 8 -colorspace sRGB txt:- > pixel.txt", png, x, y);
    if (std::system(cmd) != 0)
        return false;
    const std::string s = Slurp("pixel.txt");
    const size_t at = s.find("\n0,0: (");
    return at != std::string::npos && sscanf(s.c_str() + at + 7, "%d,%d,%d", &rgb[0], &rgb[1], &rgb[2]) == 3;
}

bool Shell(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

}  // namespace

TEST(ReloadScreen, LostResourcesReloadEveryTextureBehindTheLoadingScreen)
{
    if (!getenv("DISPLAY"))
        GTEST_SKIP() << "no X display (the CTest command runs this under xvfb-run)";
    struct stat st;
    if (stat(KR_BUILT_FONTS, &st) != 0)
        GTEST_SKIP() << "the sample fonts are not built (data/make_sample_data.sh)";
    char tmpl[] = "/tmp/reloadscreenXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    ASSERT_EQ(mkdir("drivers", 0755), 0);
    ASSERT_EQ(symlink(ZRGL_MODULE, "drivers/zrgl.so"), 0);
    ASSERT_EQ(symlink(KR_BUILT_FONTS, "fonts"), 0);
    ASSERT_EQ(mkdir("tex", 0755), 0);
    ASSERT_EQ(mkdir("images", 0755), 0);
    WriteDds("images/krlogo.startup.dds", uint16_t(6 << 11 | 40 << 5 | 4));  // about (49, 162, 33)
    std::ofstream("config.ini") << "[Kestrune]\nxres=640\nyres=480\nbpp=32\n[refgl]\nwindowmode=1\n";
    std::string text;
    {
        ZRSupervisor sup(nullptr, nullptr);
        ASSERT_STREQ(sup.GetVideoDriverName(), "OpenGL Reference ZRGL driver");
        ASSERT_TRUE(sup.OpenWindow("Reload test"));
        ZRGL* gl = sup.GetDirectVideoDriver();
        InstallLoadingScreenText();
        ASSERT_NE(AFont::GetDefaultFont(), nullptr);
        std::vector<ZRTexture*> textures;
        for (int i = 0; i < 25; i++) {
            char name[32];
            snprintf(name, sizeof name, "tex/t%02d.tga", i);
            WriteTga(name);
            ZRTexture* t = sup.GetTexture(name, 0);
            ASSERT_NE(t, nullptr) << name;
            ASSERT_TRUE(t->IsLoaded());
            textures.push_back(t);
        }
        // The player lowers the texture resolution: the driver drops and remakes its context's
        // resources and calls the supervisor back.
        DLLoptions* o = gl->GetOptions();
        ASSERT_NE(o, nullptr);
        ASSERT_GE(o->numoptions, 6);
        o->options[0].selected = 0;  // no preset
        o->options[5].selected = o->options[5].selected == 0 ? 1 : 0;
        for (ZRTexture* t : textures)
            t->m_width = 0;  // only a reload sets it again
        gl->SetOptions(o);
        for (ZRTexture* t : textures) {
            EXPECT_TRUE(t->IsLoaded());
            EXPECT_EQ(t->m_width, 4);
        }
        // The loading screen counted every record, the start-up image's included (it stays).
        const int total = int(sup.GetNamedTextureCount() + sup.GetUnnamedTextureCount());
        ASSERT_GE(total, 26);
        // The loading screen's last frame (after the twentieth step) is what the screen shows.
        ASSERT_TRUE(Shell("import -window root screen.png"));
        ASSERT_TRUE(Shell("convert screen.png -resize 300% -negate shot.png"));
        ASSERT_TRUE(Shell("tesseract shot.png ocr > /dev/null 2>&1"));
        text = Slurp("ocr.txt");
        char percent[16];
        snprintf(percent, sizeof percent, "%d%%", 20 * 100 / total);
        EXPECT_NE(text.find("Loading textures"), std::string::npos) << text;
        EXPECT_NE(text.find("OpenGL Reference ZRGL driver"), std::string::npos) << text;
        EXPECT_NE(text.find(percent), std::string::npos) << percent << " in " << text;
        // The start-up image in the middle of the screen, its colour as in the file.
        const int w = sup.GetCurrentModeRecord().width, h = sup.GetCurrentModeRecord().height;
        int c[3];
        EXPECT_NE(sup.FindTexture("images/krlogo.startup.dds"), nullptr);
        ASSERT_TRUE(PixelAt("screen.png", w / 2, h / 2, c));
        EXPECT_TRUE(c[0] < 80 && c[1] > 130 && c[2] < 80) << c[0] << "," << c[1] << "," << c[2];
        ASSERT_TRUE(PixelAt("screen.png", w / 2 - 40, h / 2, c));  // the image is 64 wide
        EXPECT_TRUE(c[0] == 0 && c[1] == 0 && c[2] == 0) << c[0] << "," << c[1] << "," << c[2];
        // The start-up image's record stays, without its driver texture.
        ZRTexture* startup = sup.FindTexture("images/krlogo.startup.dds");
        ASSERT_NE(startup, nullptr);
        EXPECT_FALSE(startup->IsLoaded());
        for (ZRTexture* t : textures)
            sup.ReleaseTexture(t);
    }
    if (getenv("KR_KEEP_SCREENSHOT"))
        Shell("cp screen.png " + std::string(getenv("KR_KEEP_SCREENSHOT")));
    ASSERT_EQ(chdir(old), 0);
    Shell("rm -rf " + dir);
}
