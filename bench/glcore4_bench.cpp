// Run under xvfb-run: uploads of a 4096x4096 image and program parameter setters, each
// beside the bare GL calls that do the same work.
#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fakes.h"
#include "zr/display/gimage.h"
#include "zr/kernel/zrmalloc.h"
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
    static std::vector<uint8_t> px = [] {
        std::vector<uint8_t> v(size_t(kSide) * kSide * 4);
        for (size_t i = 0; i < v.size(); i++)
            v[i] = uint8_t(i * 2654435761u >> 24);
        return v;
    }();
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

}  // namespace
