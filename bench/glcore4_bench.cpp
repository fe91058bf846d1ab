// Run under xvfb-run: uploads of a 4096x4096 image, program parameter setters and draws,
// each beside the bare GL calls that do the same work.
#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fakes.h"
#include "bench/plaingl.h"
#include "bench/noisepixels.h"
#include "zr/display/gimage.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/scene/zrobject.h"
#include "zr/supervisor/mesh/zrprimitive.h"
#include "zr/zrgl/glcore4/glcore4.h"

namespace {

// One driver with an open 800x600 window for the whole run.
OpenGLES* Driver()
{
    static FakeIni ini;
    static FileLog log;
    static ZRSysFuncs funcs{&ini, &log, nullptr};
    static std::unique_ptr<ScopedTempDir> dir;
    static OpenGLES* drv = nullptr;
    if (drv)
        return drv;
    if (!getenv("DISPLAY"))
        return nullptr;
    dir = std::make_unique<ScopedTempDir>();
    glcore4_sysfuncs(&funcs);
    ini.Put("config.ini", "gl4", "xsize", 800);
    ini.Put("config.ini", "gl4", "ysize", 600);
    ini.Put("config.ini", "gl4", "windowmode", 1);
    drv = static_cast<OpenGLES*>(static_cast<ZRGL*>(glcore4_instantiate(nullptr)));
    if (!*drv || !drv->SetMode(drv->GetDispInfo()->nummodes - 1, "bench"))
        drv = nullptr;
    return drv;
}

constexpr int kSide = 4096;

std::vector<uint8_t>& Pixels()
{
    static std::vector<uint8_t> px = MakeNoisePixels(kSide);
    return px;
}

void BM_DriverUploadReducedWithMips(benchmark::State& state)
{
    OpenGLES* drv = Driver();
    if (!drv) {
        state.SkipWithError("no display");
        return;
    }
    drv->m_set.textureresolution = 1;
    for (auto _ : state) {
        GImage img;
        img.width = img.height = kSide;
        img.format = GIMAGE_8888;
        img.shift = 2;
        img.quality = -1;
        img.ptr = ZRmalloc(Pixels().size());
        std::memcpy(img.ptr, Pixels().data(), Pixels().size());
        ZRGLTexture* t = drv->NewTexture(&img, 1);
        glFinish();
        drv->DeleteTexture(t);
    }
}
BENCHMARK(BM_DriverUploadReducedWithMips)->Unit(benchmark::kMillisecond);

void BM_PlainUploadWithGenerateMipmap(benchmark::State& state)
{
    if (!Driver()) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        // The same copy of the pixels as the driver's run gets.
        std::vector<uint8_t> copy(Pixels());
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSide, kSide, 0, GL_BGRA, GL_UNSIGNED_BYTE, copy.data());
        glGenerateMipmap(GL_TEXTURE_2D);
        glFinish();
        glDeleteTextures(1, &t);
    }
}
BENCHMARK(BM_PlainUploadWithGenerateMipmap)->Unit(benchmark::kMillisecond);

const char* kShader = R"(//!!GLSLvs1.5
in vec3 input_position;
uniform vec4 offset;
void main() { gl_Position = vec4(input_position, 1.0) + offset; }
//end !!GLSLvs1.5
//!!GLSLfs1.5
uniform vec4 tint;
out vec4 fragColor;
void main() { fragColor = tint; }
//end !!GLSLfs1.5
)";

OGLEffect* Program()
{
    static OGLEffect* full = nullptr;
    if (!full && Driver()) {
        OpenGLES* drv = Driver();
        full = static_cast<OGLEffect*>(
            drv->CreateFullProgram(drv->CreateVertexProgram(kShader, 0, 0), drv->CreatePixelProgram(kShader, 0)));
    }
    return full;
}

// Alternating values: every call is a change that reaches GL.
void BM_SetVector4Changing(benchmark::State& state)
{
    OGLEffect* full = Program();
    if (!full) {
        state.SkipWithError("no program");
        return;
    }
    ZRGLBindIter tint;
    full->GetBindByName("tint", &tint);
    const float a[4] = {1, 0, 0, 1}, b[4] = {0, 1, 0, 1};
    bool flip = false;
    for (auto _ : state) {
        full->SetVector4(&tint, flip ? a : b, Driver(), 0);
        flip = !flip;
    }
}
BENCHMARK(BM_SetVector4Changing);

// The same value again: the client copy answers without GL.
void BM_SetVector4Unchanged(benchmark::State& state)
{
    OGLEffect* full = Program();
    if (!full) {
        state.SkipWithError("no program");
        return;
    }
    ZRGLBindIter tint;
    full->GetBindByName("tint", &tint);
    const float a[4] = {1, 0, 0, 1};
    for (auto _ : state)
        full->SetVector4(&tint, a, Driver(), 0);
}
BENCHMARK(BM_SetVector4Unchanged);

void BM_BareUniform4fv(benchmark::State& state)
{
    OGLEffect* full = Program();
    if (!full) {
        state.SkipWithError("no program");
        return;
    }
    glUseProgram(full->m_names[0]);
    const GLint loc = glGetUniformLocation(full->m_names[0], "tint");
    const float a[4] = {1, 0, 0, 1}, b[4] = {0, 1, 0, 1};
    bool flip = false;
    for (auto _ : state) {
        glUniform4fv(loc, 1, flip ? a : b);
        flip = !flip;
    }
}
BENCHMARK(BM_BareUniform4fv);

// ---- Drawing: the driver's material and screen-space paths beside a minimal direct-GL loop
// (one program, one glDrawElements per object) on the same geometry; the driver's dynamic
// vertex fill beside streaming with glBufferSubData. Run with GALLIUM_NOOP=1 so that the
// numbers are CPU time; each draw benchmark reports its time over the direct loop's as the
// counter "x_direct_gl".

struct DirectGL {
    GLuint program = 0, vao = 0, vb = 0, ib = 0;
    GLint mvp = -1;
    DirectGL()
    {
        program = PlainGLProgram();
        mvp = glGetUniformLocation(program, "mvp");
        const float pos[12] = {-1, -1, -5, 1, -1, -5, 1, 1, -5, -1, 1, -5};
        const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &vb);
        glBindBuffer(GL_ARRAY_BUFFER, vb);
        glBufferData(GL_ARRAY_BUFFER, sizeof pos, pos, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
        glGenBuffers(1, &ib);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof idx, idx, GL_STATIC_DRAW);
        glBindVertexArray(0);
    }
    ~DirectGL()
    {
        glDeleteBuffers(1, &vb);
        glDeleteBuffers(1, &ib);
        glDeleteVertexArrays(1, &vao);
        glDeleteProgram(program);
    }
    // n objects: a matrix and a draw each.
    double Seconds(int64_t n)
    {
        float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        const auto t0 = std::chrono::steady_clock::now();
        glUseProgram(program);
        glBindVertexArray(vao);
        for (int64_t i = 0; i < n; i++) {
            m[12] = float(i & 7) * 0.01f;
            glUniformMatrix4fv(mvp, 1, GL_FALSE, m);
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        }
        glBindVertexArray(0);
        glFinish();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
};

// A quad of six indexed triangles' vertices (type 6), lit or in screen units.
struct BenchQuad {
    float pos[12] = {-1, -1, -5, 1, -1, -5, 1, 1, -5, -1, 1, -5};
    float nrm[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    ZRPrimitive prim{};
    ZRMaterial mat;
    explicit BenchQuad(bool screen)
    {
        prim.material = &mat;
        prim.type = ZRPRIM_TRIANGLES;
        prim.flags = screen ? ZRPRIM_SCREENUNITS : 0;
        prim.numitems = 4;
        prim.positions = pos;
        prim.texcoords = uv;
        prim.normals = screen ? nullptr : nrm;
        prim.data.trianglearray.numindices = 6;
        prim.indices = idx;
        if (screen)
            for (int i = 0; i < 4; i++) {
                pos[3 * i] = pos[3 * i] * 0.5f + 0.5f;
                pos[3 * i + 1] = pos[3 * i + 1] * 0.5f + 0.5f;
                pos[3 * i + 2] = 0;
            }
        mat.diffuse = gcolor(0.8f, 0.6f, 0.4f, 1);
    }
};

void DrawBench(benchmark::State& state, bool screen)
{
    OpenGLES* drv = Driver();
    if (!drv) {
        state.SkipWithError("no display");
        return;
    }
    BenchQuad q(screen);
    ZRLight light;
    light.position = gvector(0, 0, 1);
    light.color[0] = light.color[1] = light.color[2] = 1;
    gvector pos(0, 0, 0), dir(0, 0, -1), up(0, 1, 0);
    drv->BeginScene();
    drv->SetCamera(ZRGL_EYE_MAIN, &pos, &dir, &up);
    drv->SetTextureTransform(-1);
    drv->IdentityMatrix();
    const int light0 = drv->AddLight(&light);
    drv->SetMaterial(&q.mat);
    int64_t n = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        drv->TranslateMatrix(gvector(float(n & 7) * 0.01f, 0, 0));  // a new matrix per object
        drv->RenderPrimitive(&q.prim, 1);
        n++;
    }
    glFinish();
    const double driver = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    drv->RemoveLight(light0);
    drv->EndScene();
    DirectGL direct;
    const double plain = direct.Seconds(n);
    state.counters["x_direct_gl"] = plain > 0 ? driver / plain : 0;
}

void BM_DrawMaterialPath(benchmark::State& state) { DrawBench(state, false); }
BENCHMARK(BM_DrawMaterialPath);
void BM_DrawScreenSpacePath(benchmark::State& state) { DrawBench(state, true); }
BENCHMARK(BM_DrawScreenSpacePath);

// 1000 lit vertices per fill (32 bytes each), against glBufferSubData of the same bytes at
// a running offset of a buffer of the same size.
void BM_FillDynamicVB(benchmark::State& state)
{
    OpenGLES* drv = Driver();
    if (!drv) {
        state.SkipWithError("no display");
        return;
    }
    const int n = 1000;
    std::vector<float> pos(3 * n, 1.0f), nrm(3 * n, 0.5f), uv(2 * n, 0.25f);
    ZRPrimitive p{};
    p.type = ZRPRIM_TRIFAN;
    p.numitems = n;
    p.positions = pos.data();
    p.normals = nrm.data();
    p.texcoords = uv.data();
    for (auto _ : state) {
        uint32_t at = 0;
        benchmark::DoNotOptimize(drv->fill_dynamic_vb(&p, at));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * n * 32);
}
BENCHMARK(BM_FillDynamicVB);

void BM_BufferSubDataStreaming(benchmark::State& state)
{
    if (!Driver()) {
        state.SkipWithError("no display");
        return;
    }
    const int n = 1000;
    const size_t bytes = size_t(n) * 32, total = 0x100000;
    std::vector<float> interleaved(size_t(n) * 8, 0.5f);
    GLuint vb = 0;
    glGenBuffers(1, &vb);
    glBindBuffer(GL_ARRAY_BUFFER, vb);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(total), nullptr, GL_DYNAMIC_DRAW);
    size_t at = 0;
    for (auto _ : state) {
        if (at + bytes > total) {
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(total), nullptr, GL_DYNAMIC_DRAW);  // orphaned
            at = 0;
        }
        glBufferSubData(GL_ARRAY_BUFFER, GLintptr(at), GLsizeiptr(bytes), interleaved.data());
        at += bytes;
    }
    glDeleteBuffers(1, &vb);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_BufferSubDataStreaming);

}  // namespace
