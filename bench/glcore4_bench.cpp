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
#include "zr/zrgl/glcore4/materials.h"
#include "bench/peerrounds.h"

namespace {

// One driver with an open 800x600 window for the whole run.
OpenGLES* Driver()
{
    static FakeIni ini;
    static FileLog log;
    // funcs keeps the addresses of ini and log, so all three are static and outlive the driver
    // calls that go through them.
    static ZRSysFuncs funcs{&ini, &log, nullptr};
    static std::unique_ptr<ScopedTempDir> dir;
    static OpenGLES* drv = nullptr;
    // Success alone is remembered. Without a display each call returns null again, so every
    // benchmark that needs the driver tests the result and skips itself.
    if (drv)
        return drv;
    if (!getenv("DISPLAY"))
        return nullptr;
    dir = std::make_unique<ScopedTempDir>();
    glcore4_sysfuncs(&funcs);
    // The window settings are put in the ini before the driver is instantiated and its mode set,
    // so that they are there whenever it reads them.
    ini.Put("config.ini", "gl4", "xsize", 800);
    ini.Put("config.ini", "gl4", "ysize", 600);
    ini.Put("config.ini", "gl4", "windowmode", 1);
    drv = static_cast<OpenGLES*>(static_cast<ZRGL*>(glcore4_instantiate(nullptr)));
    if (!*drv || !drv->SetMode(drv->GetDispInfo()->nummodes - 1, "bench"))
        drv = nullptr;
    return drv;
}

constexpr int kSide = 4096;

// The noise is made once, on first use, and shared by both upload benchmarks. glTexImage2D reads
// it as 4-byte BGRA, so it has to hold 4096 * 4096 * 4 = 67,108,864 bytes.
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
    // The driver is shared by the whole run and this setting is not put back, so it also holds for
    // benchmarks that run later.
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
        // GL may queue the upload and return early. Waiting here puts the finished work inside the
        // round that asked for it, and the plain upload waits in the same way.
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
        // Builds the whole chain below the full-size level, from 2048 down to 1, which makes 13
        // levels with the base.
        glGenerateMipmap(GL_TEXTURE_2D);
        glFinish();
        glDeleteTextures(1, &t);
    }
}
BENCHMARK(BM_PlainUploadWithGenerateMipmap)->Unit(benchmark::kMillisecond);

// One string holds both stages between marker lines, and Program hands the same text to the vertex
// and the pixel call. tint is the uniform that the setter benchmarks change, so its name must
// match their lookups.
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

// Links the two stages once and keeps the program for the run. While it is still null, each call
// tries again, and without a driver the result stays null.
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
    // The name is looked up once before the loop, so the timing covers the setter and not the
    // search by name.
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
    // glUniform4fv acts on the program in use, so the program has to be bound first. The location
    // is also fetched outside the loop, which leaves one GL call per round.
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
        // The index buffer binding belongs to the vertex array, so Seconds gets it back by binding
        // vao alone. The array is unbound so that later buffer calls do not alter it.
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
            // Element 12 is the x translation of a column-major matrix. It cycles through 0 to
            // 0.07, so neighbouring draws differ and no upload repeats the one before it.
            m[12] = float(i & 7) * 0.01f;
            glUniformMatrix4fv(mvp, 1, GL_FALSE, m);
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        }
        glBindVertexArray(0);
        // Drawing is queued, so the clock is read after GL has finished. DrawBench ends its own
        // timing in the same way, which keeps the ratio like for like.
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
    // prim points into this object's own arrays and at its mat, so a BenchQuad has to stay in
    // place and alive while it is drawn; a plain copy would still point into the first one.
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
        // Screen-space quads carry no normals, so the two forms of the quad differ in their vertex
        // data as well as in the flag.
        prim.normals = screen ? nullptr : nrm;
        prim.data.trianglearray.numindices = 6;
        prim.indices = idx;
        if (screen)
            for (int i = 0; i < 4; i++) {
                // Moves the corners from -1..1 to 0..1: -1 * 0.5 + 0.5 = 0 and 1 * 0.5 + 0.5 = 1.
                // The depth of -5 becomes 0.
                pos[3 * i] = pos[3 * i] * 0.5f + 0.5f;
                pos[3 * i + 1] = pos[3 * i + 1] * 0.5f + 0.5f;
                pos[3 * i + 2] = 0;
            }
        mat.diffuse = gcolor(0.8f, 0.6f, 0.4f, 1);
    }
};

// Draws one quad per iteration through the driver, counts the draws, then has DirectGL repeat that
// count. The counter is the driver's time over the direct time, so 3 ms against 1 ms reports 3.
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
    // A clock of its own is needed because the library stops timing when the loop ends, while the
    // glFinish below has to count as part of the driver's work.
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
    // Built after the scene has ended and the driver's time has been taken, so creating its
    // program and buffers falls in neither figure.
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
    // Three position, three normal and two texture floats make 8 * 4 = 32 bytes per vertex, the
    // size used for the bytes processed below: 32,000 per fill.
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
        // The buffer takes 32 whole fills, 1,024,000 of 1,048,576 bytes. The 33rd would end at
        // 1,056,000, so fresh storage is asked for first, which spares GL from waiting for draws
        // that may still use the old bytes.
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

// ---- The material program choice per draw, and what a cache of it keyed by its inputs would
// cost: the key has to read every input the choice reads (the material's flags, its four
// texture slots and whether each is loaded, the separate alpha, the white-and-dull test, the
// primitive's type, flags and normals, the vertex format, the three enables, the state bit,
// the override and the set's size), so the lookup is set beside the choice itself. No
// display needed. "x_peer" is the cache over the plain choice.

struct ChoiceScene {
    static constexpr int kMaterials = 24, kDraws = 512;
    // The materials, textures and draws below point at one another inside this object, so it must
    // not be copied or moved once it is built.
    ZRGLTexture drvtex[4 * kMaterials], alpha[kMaterials];
    ZRTexture tex[4 * kMaterials];
    ZRMaterial mats[kMaterials];
    ZRPrimitive prims[3]{};
    float normals[9] = {};
    struct Draw {
        const ZRMaterial* m;
        const ZRPrimitive* p;
        GL4ChoiceState s;
    } draws[kDraws];
    ChoiceScene()
    {
        // The fixed seed gives the same materials and draws on every run. next takes bits 16 to 30
        // because the low bits of such a generator repeat in short cycles.
        uint32_t r = 12345;
        auto next = [&] { return r = r * 1103515245u + 12345u, (r >> 16) & 0x7fff; };
        for (int i = 0; i < kMaterials; i++) {
            ZRMaterial& m = mats[i];
            for (int k = 0; k < 4; k++) {
                const unsigned what = next() % 3;  // absent, set, loaded
                if (what == 2)
                    tex[4 * i + k].m_texture = &drvtex[4 * i + k];
                m.textures[k] = what ? &tex[4 * i + k] : nullptr;
            }
            // The alpha texture hangs on the first slot's driver texture. If that slot is empty or
            // not loaded, nothing in the material leads to it and the key's alpha bit stays 0.
            if (next() % 4 == 0)
                drvtex[4 * i].alphatex = &alpha[i];
            // The second draw is made when the first one misses, so a material has one of the two
            // flags or neither, but not both.
            m.flags = next() % 8 == 0 ? 0x200u : next() % 8 == 0 ? 0x1000u : 0u;
            m.diffuse = next() % 2 ? gcolor(1, 1, 1, 1) : gcolor(0.5f, 0.5f, 0.5f, 1);
            m.specularpower = next() % 2 ? 0.0f : 8.0f;
        }
        prims[0].type = ZRPRIM_TRIANGLES;
        prims[0].normals = normals;
        prims[1].type = ZRPRIM_TRISTRIP;
        prims[2].type = ZRPRIM_TRIANGLES;
        prims[2].flags = ZRPRIM_TWOTEXSETS;
        for (Draw& d : draws) {
            d.m = &mats[next() % kMaterials];
            d.p = &prims[next() % 3];
            d.s.bump = d.s.illum = d.s.env = true;
            d.s.etc1 = next() % 4 == 0;
            d.s.statebits = next() % 2;
            d.s.vbfvf = next() % 2 ? ZRGL_FVF_NORMAL : 0;
            // The set's size follows etc1, so the two inputs agree in each draw. With 24
            // materials, 3 primitives and 2 * 2 * 2 states there are at most 576 combinations for
            // the 512 draws.
            d.s.count = d.s.etc1 ? kGL4MatProgramsETC1 : kGL4MatPrograms;
        }
    }
};

struct ChoiceCache {
    struct Slot {
        // All bits set marks an empty slot. A packed key fills 42 bits as long as its fields keep
        // their widths, so it cannot equal this value.
        uint64_t key = ~uint64_t(0);
        int index = 0;
    } slots[256];
    // Packs the inputs side by side, each shifted in below the last. An input that the choice
    // reads but the key leaves out would make two different draws share an answer, so a new input
    // in GL4ChooseProgramIndex needs its bits here too.
    static uint64_t Key(const ZRMaterial* m, const ZRPrimitive* p, const GL4ChoiceState& s)
    {
        uint64_t k = 0;
        for (int i = 0; i < 4; i++) {
            // Two bits per slot: 00 for no texture, 01 for one that is not loaded, 11 for a loaded
            // one. The slots loaded, set, empty, empty give 11010000, or 0xD0.
            k = k << 2 | (m->textures[i] ? 1u : 0u) | (m->textures[i] && m->textures[i]->m_texture ? 2u : 0u);
        }
        const ZRGLTexture* t0 = m->textures[0] ? m->textures[0]->m_texture : nullptr;
        k = k << 1 | (t0 && t0->alphatex ? 1u : 0u);
        k = k << 2 | ((m->flags & 0x200) ? 1u : 0u) | ((m->flags & 0x1000) ? 2u : 0u);
        k = k << 1 | (m->specularpower == 0.0f && m->diffuse.r == 1.0f && m->diffuse.g == 1.0f &&
                      m->diffuse.b == 1.0f && m->diffuse.a == 1.0f);
        // The type has 8 bits here; a larger value would run into the fields packed before it.
        k = k << 8 | p->type;
        k = k << 1 | ((p->flags & ZRPRIM_TWOTEXSETS) ? 1u : 0u);
        k = k << 1 | (p->normals != nullptr);
        k = k << 1 | ((s.vbfvf & ZRGL_FVF_NORMAL) ? 1u : 0u);
        k = k << 4 | unsigned(s.bump) | unsigned(s.illum) << 1 | unsigned(s.env) << 2 | unsigned(s.etc1) << 3;
        k = k << 1 | (s.statebits & 1u);
        // The cast keeps the low 8 bits. Without it a negative override would be sign-extended
        // over all the fields above: -1 has to go in as 255.
        k = k << 8 | uint8_t(s.overrideshader);
        // Six bits hold a count up to 63. A larger set would need a wider shift, or its count
        // would spill into the override.
        k = k << 6 | unsigned(s.count);
        return k;
    }
    int Choose(const ZRMaterial* m, const ZRPrimitive* p, const GL4ChoiceState& s)
    {
        const uint64_t k = Key(m, p, s);
        // The multiplication spreads the key's bits upward and the shift keeps the top 8, so the
        // index is 0 to 255 and needs no further bound. A key of 1 lands in slot 0x9E, which is
        // 158.
        Slot& slot = slots[(k * 0x9E3779B97F4A7C15ull) >> 56];
        // Each key has a single possible slot, and a newcomer replaces what is there. Since the
        // whole key is compared, two keys that meet in a slot cost a fresh choice and not a wrong
        // answer.
        if (slot.key != k) {
            slot.key = k;
            slot.index = GL4ChooseProgramIndex(m, p, s);
        }
        return slot.index;
    }
};

void BM_ProgramChoiceCacheVsChoice(benchmark::State& state)
{
    static ChoiceScene scene;
    ChoiceCache cache;
    // The results are summed and given to DoNotOptimize, so that the compiler cannot drop the
    // choices as unused.
    int sink = 0;
    // Both give the same answers on every draw of the scene.
    for (const auto& d : scene.draws)
        if (cache.Choose(d.m, d.p, d.s) != GL4ChooseProgramIndex(d.m, d.p, d.s)) {
            state.SkipWithError("the cache answered another program");
            return;
        }
    // The first function is the cached side, reported as ours_ns, and the second the plain choice,
    // reported as peer_ns. The cache was filled by the check above, so its first timed pass does
    // not start empty.
    peerrounds::Run(
        state, 20,
        [&] {
            for (const auto& d : scene.draws)
                sink += cache.Choose(d.m, d.p, d.s);
            benchmark::DoNotOptimize(sink);
        },
        [&] {
            for (const auto& d : scene.draws)
                sink += GL4ChooseProgramIndex(d.m, d.p, d.s);
            benchmark::DoNotOptimize(sink);
        });
    // Each function goes through all 512 draws, so the figures of the run are divided by that
    // count: 5,120 ns a pass is 10 ns a draw. The counters exist once Run has returned.
    state.counters["choice_ns_per_draw"] = state.counters["peer_ns"] / ChoiceScene::kDraws;
    state.counters["cached_ns_per_draw"] = state.counters["ours_ns"] / ChoiceScene::kDraws;
}
BENCHMARK(BM_ProgramChoiceCacheVsChoice);

}  // namespace
