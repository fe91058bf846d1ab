// The texture core against Python peers run with the system's interpreter: the bump maps
// against scipy's Sobel filter, BC7 against Pillow's decoder, and the DXT5 writer's files
// read back by Pillow and ImageMagick.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "zr/kernel/zrmalloc.h"
#include "zr/zrgl/texcore/texcore.h"

namespace {

// Each test works in a temporary folder of its own, through which the C++ side and a Python script
// trade raw files: Write leaves the input there, Python runs the script with that folder as its
// working directory, and Read fetches what the script left.
class Peers : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists("/usr/bin/python3"))
            GTEST_SKIP() << "no /usr/bin/python3";
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char tmpl[] = "/tmp/kr_texcore_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override
    {
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ec;
        // The path is still empty when SetUp skipped before it made the folder; TearDown runs in
        // that case too.
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir, ec);
    }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    void Write(const std::string& name, const void* data, size_t size) const
    {
        std::ofstream(Path(name), std::ios::binary).write(static_cast<const char*>(data), std::streamsize(size));
    }
    std::vector<uint8_t> Read(const std::string& name) const
    {
        // A file that can't be opened gives an empty vector, not an error, so callers check the
        // size before they index into it.
        std::ifstream in(Path(name), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    // Runs the script in the folder; skips when a module is missing.
    void Python(const std::string& script)
    {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the script before popen starts the interpreter.
        std::ofstream(Path("run.py")) << script;
        // Merging stderr into the pipe is what brings Python's traceback into out, both for the
        // search for "No module named" and for the failure message.
        const std::string cmd = "cd '" + m_dir.string() + "' && /usr/bin/python3 run.py 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char buf[512];
        size_t n;
        // The output is read to its end before pclose, which closes the pipe and then waits for
        // the exit status; closing earlier could kill a script that is still writing.
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        const int rc = pclose(p);
        if (rc != 0 && out.find("No module named") != std::string::npos)
            GTEST_SKIP() << out;
        ASSERT_EQ(rc, 0) << out;
    }

    std::filesystem::path m_dir;
};

// The script computes the bump map independently from the same random heights. A flat spot has dx
// = dy = 0 and gives 127 in both bytes; dx = 1 with dy = 0 gives u = -0.707 and the byte
// floor(0.293 * 127) = 37.
TEST_F(Peers, BumpMapsFollowScipysSobelWithWrapping)
{
    const int w = 16, h = 8;
    std::vector<uint8_t> height(size_t(w * h));
    // A fixed seed gives the same heights on each run, so a failure can be repeated.
    std::mt19937 rng(4);
    for (auto& b : height)
        b = uint8_t(rng());
    Write("h.bin", height.data(), height.size());
    Python(R"PY(
import numpy as np
from scipy import ndimage
h = np.fromfile('h.bin', dtype=np.uint8).reshape(8, 16).astype(np.float64) / 255.0
# Our dx is right minus left with the rows weighted 1, 2, 1; dy is the row above minus the row below.
dx = ndimage.sobel(h, axis=1, mode='wrap')
dy = -ndimage.sobel(h, axis=0, mode='wrap')
l = np.sqrt(dx * dx + dy * dy + 1)
u = -np.clip(dx / l, -1, 1)
v = -np.clip(dy / l, -1, 1)
out = np.zeros((8, 16, 2), dtype=np.uint8)
out[:, :, 0] = np.floor((v + 1) * 127)
out[:, :, 1] = np.floor((u + 1) * 127)
out.tofile('uv.bin')
)PY");
    const std::vector<uint8_t> uv = Read("uv.bin");
    ASSERT_EQ(uv.size(), size_t(w * h * 2));
    std::vector<uint8_t> out(size_t(w * h * 4));
    bumpU8U8_888(out.data(), height.data(), w, h, 0, 0);
    // The script stores v first and u second, matching bytes 1 and 2 of a texel; byte 0 is the
    // luminance. The tolerance of 1 absorbs floating-point differences that push a value across an
    // integer before it is floored.
    for (size_t i = 0; i < size_t(w * h); i++) {
        EXPECT_NEAR(out[i * 4 + 1], uv[i * 2], 1) << i;
        EXPECT_NEAR(out[i * 4 + 2], uv[i * 2 + 1], 1) << i;
        EXPECT_EQ(out[i * 4], 255);
    }
}

// A DDS header of FourCC "DX10" with the DXGI format.
std::vector<uint8_t> Dx10Header(int w, int h, uint32_t dxgi)
{
    // The magic (4 bytes), the header (124) and the DX10 extension (20) make 148 bytes. Fields not
    // set below stay zero.
    std::vector<uint8_t> f(148, 0);
    // memcpy avoids unaligned writes but stores the host's byte order; DDS fields are
    // little-endian, so this relies on a little-endian host.
    auto put = [&](size_t at, uint32_t v) { memcpy(f.data() + at, &v, 4); };
    memcpy(f.data(), "DDS ", 4);
    put(4, 124);
    put(8, 0x1007);
    // Height comes before width in a DDS header.
    put(12, uint32_t(h));
    put(16, uint32_t(w));
    put(20, uint32_t(w * h));
    put(28, 1);
    put(76, 32);
    put(80, 4);
    memcpy(f.data() + 84, "DX10", 4);
    put(108, 0x1000);
    put(128, dxgi);
    put(132, 3);  // 2D texture
    put(140, 1);  // one array element
    return f;
}

// Random bits fill the blocks and only the mode is forced, so each mode meets many partitions,
// endpoints and indices. The comparison is exact, byte for byte.
TEST_F(Peers, Bc7EqualsPillowOnEveryMode)
{
    // 8 modes x 32 blocks, one 128 x 32 picture (a row of 32 blocks per mode).
    const int w = 128, h = 32;
    std::vector<uint8_t> blocks(size_t(w / 4) * (h / 4) * 16);
    std::mt19937 rng(21);
    for (size_t b = 0; b < blocks.size() / 16; b++) {
        for (int i = 0; i < 16; i++)
            blocks[b * 16 + size_t(i)] = uint8_t(rng());
        const int mode = int(b / 32);
        uint8_t& first = blocks[b * 16];
        // BC7 writes the mode as that many zero bits followed by a one, from the lowest bit up.
        // For mode 3 the mask clears the low four bits and bit 3 is set, so 0xFF becomes 0xF8.
        first = uint8_t((first & ~((2u << mode) - 1)) | (1u << mode));
    }
    std::vector<uint8_t> file = Dx10Header(w, h, 98);
    file.insert(file.end(), blocks.begin(), blocks.end());
    Write("bc7.dds", file.data(), file.size());
    // Pillow hands out R, G, B, A; the script reorders it to the B, G, R, A that the decoder
    // writes.
    Python(R"PY(
from PIL import Image
im = Image.open('bc7.dds').convert('RGBA')
out = bytearray()
for r, g, b, a in im.getdata():
    out += bytes((b, g, r, a))
open('bc7.bgra', 'wb').write(out)
)PY");
    const std::vector<uint8_t> pil = Read("bc7.bgra");
    ASSERT_EQ(pil.size(), size_t(w * h * 4));
    std::vector<uint8_t> ours(pil.size());
    // Shift 2 asks for 4-byte pixels, and one level from level 0 decodes just this picture.
    ASSERT_EQ(decompressDXTChain(file.data(), ours.data(), w, h, 2, 1, 0), 5);
    for (int mode = 0; mode < 8; mode++) {
        size_t bad = 0;
        // One row of blocks is four pixel rows, so mode 2 owns rows 8 to 11, and a failure names
        // the mode that broke.
        for (int y = mode * 4; y < mode * 4 + 4; y++)
            for (int x = 0; x < w * 4; x++)
                bad += pil[size_t(y * w * 4 + x)] != ours[size_t(y * w * 4 + x)];
        EXPECT_EQ(bad, 0u) << "mode " << mode;
    }
}

// A plain DDS header of the FourCC (one level).
std::vector<uint8_t> FourCCHeader(int w, int h, const char* fourcc)
{
    std::vector<uint8_t> f = Dx10Header(w, h, 0);
    // Cutting off the 20-byte extension makes the block data start at byte 128, where a file
    // without the DX10 FourCC has it.
    f.resize(128);
    memcpy(f.data() + 84, fourcc, 4);
    return f;
}

TEST_F(Peers, RgtcWithinOneOfPillow)
{
    const int w = 64, h = 16;
    std::mt19937 rng(33);
    for (const char* fourcc : {"ATI1", "ATI2"}) {
        // A one-channel block takes 8 bytes; a two-channel block is two of those.
        const size_t blockBytes = fourcc[3] == '1' ? 8 : 16;
        std::vector<uint8_t> file = FourCCHeader(w, h, fourcc);
        for (size_t i = 0; i < size_t(w / 4) * (h / 4) * blockBytes; i++)
            file.push_back(uint8_t(rng()));
        Write("rgtc.dds", file.data(), file.size());
        Python(R"PY(
from PIL import Image
im = Image.open('rgtc.dds')
data = im.tobytes()
open('rgtc.out', 'wb').write(bytes([len(im.getbands())]) + data)
)PY");
        const std::vector<uint8_t> pil = Read("rgtc.out");
        ASSERT_FALSE(pil.empty());
        // The script puts its band count in front of the pixels, so pixel t starts at 1 + t *
        // bands.
        const size_t bands = pil[0];
        ASSERT_EQ(pil.size(), 1 + size_t(w * h) * bands) << fourcc;
        std::vector<uint8_t> ours(size_t(w * h * 4));
        ASSERT_EQ(decompressDXTChain(file.data(), ours.data(), w, h, 2, 1, 0), 5);
        int worst = 0;
        for (size_t t = 0; t < size_t(w * h); t++) {
            // Pillow: L for one channel, RGB (first, second, 0) for two.
            worst = std::max(worst, std::abs(int(pil[1 + t * bands]) - int(ours[t * 4])));
            // With a single band there is no second channel to compare.
            if (bands > 1)
                worst = std::max(worst, std::abs(int(pil[1 + t * bands + 1]) - int(ours[t * 4 + 1])));
        }
        EXPECT_LE(worst, 1) << fourcc;
    }
}

TEST_F(Peers, Dxt5ChainReadByPillowAndImageMagickKeepsThePicture)
{
    // A seeded plasma picture from ImageMagick, encoded by our writer, read back by both.
    Python(R"PY(
import subprocess
subprocess.check_call(['convert', '-seed', '7', '-size', '64x64', 'plasma:red-blue', '-depth', '8', 'bgra:plasma.bgra'])
)PY");
    std::vector<uint8_t> px = Read("plasma.bgra");
    ASSERT_EQ(px.size(), 64u * 64u * 4u);
    // Level 1 by the halving filter; the writer takes the chain of both.
    std::vector<uint8_t> chain = px;
    // Level 1 goes straight behind level 0: 16384 bytes plus 32 * 32 * 4 = 4096.
    chain.resize(px.size() + 32 * 32 * 4);
    halveImage_ubyte(4, 64, 64, px.data(), chain.data() + px.size(), 64 * 4, 4);
    size_t size = 0;
    uint8_t* dds = compressDXT5Chain(64, 64, chain.data(), 2, size);
    Write("plasma.dds", dds, size);
    ZRfree(dds);
    // The error leaves out alpha and is averaged over 64 * 64 * 3 values; an exact match reports
    // 99 because the logarithm would divide by zero. ImageMagick's output is cut to the length of
    // level 0, so a further level can't enter the sum.
    Python(R"PY(
import subprocess, math
from PIL import Image
src = open('plasma.bgra', 'rb').read()
def psnr(bgra):
    err = sum((a - b) ** 2 for i, (a, b) in enumerate(zip(src, bgra)) if i % 4 != 3) / (64 * 64 * 3)
    return 99.0 if err == 0 else 10 * math.log10(255 * 255 / err)
im = Image.open('plasma.dds').convert('RGBA')
pil = bytearray()
for r, g, b, a in im.getdata():
    pil += bytes((b, g, r, a))
magick = subprocess.check_output(['convert', 'plasma.dds', '-depth', '8', 'bgra:-'])
reds = sum(1 for i in range(0, len(src), 4) if src[i + 2] > src[i] + 60)
kept = sum(1 for i in range(0, len(src), 4) if src[i + 2] > src[i] + 60 and pil[i + 2] > pil[i])
open('report.txt', 'w').write('%.2f %.2f %d %d %d\n' % (psnr(pil), psnr(magick[:len(src)]), im.size[0], reds, kept))
)PY");
    std::ifstream in(Path("report.txt"));
    // These zeros make a missing report fail the width and PSNR checks below.
    double pilPsnr = 0, magickPsnr = 0;
    int width = 0, reds = 0, kept = 0;
    in >> pilPsnr >> magickPsnr >> width >> reds >> kept;
    EXPECT_EQ(width, 64);
    // 30 dB means a mean squared error of about 65, or 8 steps of 255 per component.
    EXPECT_GT(pilPsnr, 30.0);
    EXPECT_GT(magickPsnr, 30.0);
    // Without enough red pixels the next check would prove nothing; it would fail if red and blue
    // were swapped on the way.
    EXPECT_GT(reds, 100);
    EXPECT_EQ(kept, reds) << "red pixels stay red";
}

}  // namespace
