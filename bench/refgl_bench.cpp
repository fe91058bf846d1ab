// Run under xvfb-run: the reference renderer's texture upload beside libGLU's mip chain, a
// repeated primitive with one material, and 50,000 billboards.
#include <benchmark/benchmark.h>

#include <GL/glew.h>
#include <GL/glu.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "services.h"
#include "bench/noisepixels.h"
#include "zr/display/gimage.h"
#include "zr/math/matrix.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrprimitive.h"
#include "zr/zrgl/refgl/refgl.h"

namespace {

// One driver with an open window for the whole run.
OpenGLRef* Driver()
{
    // These are static so that the settings, the function table and the folder outlive this call
    // together with the driver that is handed out.
    static MemoryIni ini;
    static ZRSysFuncs funcs{&ini, nullptr, nullptr};
    static std::unique_ptr<ScopedTempDir> dir;
    static OpenGLRef* drv = nullptr;
    if (drv)
        return drv;
    if (!getenv("DISPLAY"))
        return nullptr;
    dir = std::make_unique<ScopedTempDir>();
    _sysfuncs(&funcs);
    // The settings go in before _instantiate and SetMode, so they are already there when the
    // driver starts.
    ini.Put("config.ini", "version", 3);
    ini.Put("config.ini", "windowmode", 1);
    drv = static_cast<OpenGLRef*>(static_cast<ZRGL*>(_instantiate(nullptr)));
    // A driver that fails to start is not cached: the pointer goes back to null, the caller skips
    // its benchmark, and the next call goes through the whole start again.
    if (!*drv || !drv->SetMode(0, "bench"))
        drv = nullptr;
    return drv;
}

constexpr int kSide = 1024;

std::vector<uint8_t>& Pixels()
{
    static std::vector<uint8_t> px = MakeNoisePixels(kSide);
    return px;
}

void BM_DriverMipChain(benchmark::State& state)
{
    OpenGLRef* drv = Driver();
    if (!drv) {
        state.SkipWithError("no display");
        return;
    }
    // The driver is shared by the benchmarks in this process, so the options this one depends on
    // are set here instead of being taken as they were left.
    drv->optionFlags &= ~kOptTextureCompression;
    drv->textureResolution = 0;
    for (auto _ : state) {
        GImage image;
        image.ptr = Pixels().data();
        image.format = 5;
        image.width = image.height = kSide;
        image.shift = 2;
        ZRGLTexture* t = drv->NewTexture(&image, kTexMipmaps | kTexKeepSize);
        // Without this wait GL could still have the upload queued when the iteration ends, and the
        // time would leave out part of the work.
        glFinish();
        drv->DeleteTexture(t);
        // The pixels belong to the static vector and serve the next iteration too, so the image
        // gives up its pointer before it is destroyed.
        image.ptr = nullptr;
    }
}
BENCHMARK(BM_DriverMipChain)->Unit(benchmark::kMillisecond);

void BM_GluBuild2DMipmaps(benchmark::State& state)
{
    // The GL calls below need a current context, and the driver's window supplies it; the driver
    // is not used otherwise.
    if (!Driver()) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        // GLU computes the smaller levels on the CPU, from 1024 down to 1, which makes 11 levels
        // in all. The source is the same noise that BM_DriverMipChain uploads.
        gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA8, kSide, kSide, GL_BGRA, GL_UNSIGNED_BYTE, Pixels().data());
        glFinish();
        glDeleteTextures(1, &name);
    }
}
BENCHMARK(BM_GluBuild2DMipmaps)->Unit(benchmark::kMillisecond);

// A textured 16x16 grid of indexed triangles with one material, drawn again and again.
void BM_RepeatedPrimitive(benchmark::State& state)
{
    OpenGLRef* drv = Driver();
    if (!drv) {
        state.SkipWithError("no display");
        return;
    }
    static std::vector<uint8_t> texels(64 * 64 * 4, 200);
    GImage image;
    image.ptr = texels.data();
    image.format = 5;
    image.width = image.height = 64;
    image.shift = 2;
    ZRTexture record;
    record.m_texture = drv->NewTexture(&image, kTexMipmaps);
    image.ptr = nullptr;
    ZRMaterial m;
    m.textures[0] = &record;
    m.diffuse = {1, 1, 1, 1};
    std::vector<float> pos, uv, normals;
    std::vector<uint16_t> idx;
    // 16 cells need 17 points along a side, so the grid has 17 * 17 = 289 vertices. Both loops
    // therefore run to 16 inclusive, while the cell loops below stop at 15.
    for (int y = 0; y <= 16; y++)
        for (int x = 0; x <= 16; x++) {
            pos.insert(pos.end(), {x / 16.0f - 0.5f, y / 16.0f - 0.5f, 0.5f});
            uv.insert(uv.end(), {x / 16.0f, y / 16.0f});
            normals.insert(normals.end(), {0, 0, 1});
        }
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            // A row is 17 vertices long, so a + 17 lies one row further on and a + 18 is the
            // opposite corner. For x = 2, y = 1, a is 19 and the triangles are 19, 20, 37 and 19,
            // 37, 36. The largest index is 288, well within 16 bits.
            const uint16_t a = uint16_t(y * 17 + x);
            idx.insert(idx.end(), {a, uint16_t(a + 1), uint16_t(a + 18), a, uint16_t(a + 18), uint16_t(a + 17)});
        }
    // The braces zero the fields that are not assigned below. The primitive points into the local
    // vectors, which must not grow or go away while it is drawn.
    ZRPrimitive p{};
    p.material = &m;
    p.type = 6;
    p.numitems = int(pos.size() / 3);
    p.positions = pos.data();
    p.texcoords = uv.data();
    p.normals = normals.data();
    p.data.trianglearray.numindices = int(idx.size());
    p.indices = idx.data();
    drv->SetMaterial(&m);
    drv->BeginScene();
    for (auto _ : state) {
        drv->RenderPrimitive(&p, 1);
    }
    // The wait comes after the timed loop, so the time per iteration is that of issuing the draws,
    // not of waiting for them to finish.
    glFinish();
    state.counters["draws_per_primitive"] = double(drv->GetDrawCalls()) / double(state.iterations());
    drv->DeleteTexture(record.m_texture);
}
BENCHMARK(BM_RepeatedPrimitive);

void BM_Billboards50000(benchmark::State& state)
{
    OpenGLRef* drv = Driver();
    if (!drv) {
        state.SkipWithError("no display");
        return;
    }
    zrmatrix id;
    identitymat(id);
    drv->SetProjectionMatrix(id);
    drv->SetViewMatrix(id);
    std::vector<float> points;
    // Integer division gives the row and the remainder the column, 250 to a row and 200 rows.
    // Point 1000 is column 0 of row 4, at x = -0.5 and y = -0.5 + 4 / 200 = -0.48.
    for (int i = 0; i < 50000; i++)
        points.insert(points.end(), {-0.5f + float(i % 250) / 250, -0.5f + float(i / 250) / 200, 0.5f});
    ZRMaterial m;
    m.diffuse = {1, 1, 1, 1};
    ZRPrimitive p{};
    p.material = &m;
    p.type = 1;
    p.numitems = 50000;
    p.positions = points.data();
    p.pointsize = 0.004f;
    drv->SetMaterial(&m);
    uint32_t draws = 0;
    for (auto _ : state) {
        drv->BeginScene();
        drv->RenderPrimitive(&p, 1);
        // The count is overwritten each frame, so the counter reports the last frame's draws and
        // not a sum. The glFinish after it is inside the loop, so here the frame's GL work is
        // timed as well.
        draws = drv->GetDrawCalls();
        glFinish();
    }
    state.counters["draws"] = draws;
}
BENCHMARK(BM_Billboards50000)->Unit(benchmark::kMillisecond);

}  // namespace
