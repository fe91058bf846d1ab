// Run under xvfb-run with GALLIUM_NOOP=1: the CPU time of a whole scene frame of 2,000 posted
// mesh objects, drawn by the OpenGL 4 renderer directly and through the render proxies (the
// recording and its replay on this thread), each beside a plain GL loop (one program, one
// glDrawElements per object) on the same geometry in the same run.
//
// The frame is the game's: the objects' update, the animation and light links, the render
// lists and the scene passes through the supervisor's public frame calls, so the benchmark
// measures whatever those calls do.
#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fakes.h"
#include "bench/plaingl.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/core/driverinfo.h"
#include "zr/supervisor/mesh/meshobject.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/proxy/zrgl_proxy.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrmesh.h"
#include "zr/supervisor/scene/zrobject.h"
#include "zr/supervisor/mesh/zrprimitive.h"
#include "zr/zrgl/glcore4/glcore4.h"

namespace {

constexpr int kObjects = 2000;
constexpr int kColumns = 50;
constexpr float kSpacing = 2.2f;
constexpr float kDistance = 130.0f;
constexpr float kFrameSeconds = 1.0f / 60.0f;

// The supervisor takes the open driver as its renderer.
OpenGLES* g_driver = nullptr;
void* TakeDriver(void*) { return static_cast<ZRGL*>(g_driver); }
void KeepDriver(void*) {}
DriverInfo g_record = {"OpenGL 4 frame bench", kZRRendererMajorVersion, 0, ZRDRIVER_RENDERER, 1,
                       TakeDriver, KeepDriver, nullptr};

// One driver in an 800x600 window, a supervisor with it as the renderer, one lit sphere mesh
// and 2,000 objects showing it, posted as the game posts a loaded mesh object (Post(0)) on a
// grid ahead of the camera. Everything lives until the program ends.
struct Scene {
    FakeIni ini;
    FileLog log;
    ZRSysFuncs funcs{&ini, &log, nullptr};
    std::unique_ptr<ScopedTempDir> dir;
    ZRSupervisor* sup = nullptr;
    ZRMesh* mesh = nullptr;
    ZRPrimitive* prim = nullptr;
    std::vector<ZRMeshObject*> objects;
    ZRLight light;
    bool proxied = false;

    bool Open()
    {
        if (!getenv("DISPLAY"))
            return false;
        dir = std::make_unique<ScopedTempDir>();
        glcore4_sysfuncs(&funcs);
        ini.Put("config.ini", "gl4", "xsize", 800);
        ini.Put("config.ini", "gl4", "ysize", 600);
        ini.Put("config.ini", "gl4", "windowmode", 1);
        g_driver = static_cast<OpenGLES*>(static_cast<ZRGL*>(glcore4_instantiate(nullptr)));
        if (!g_driver || !*g_driver || !g_driver->SetMode(g_driver->GetDispInfo()->nummodes - 1, "frame bench"))
            return false;
        sup = new ZRSupervisor();
        static DriverInfo* records[] = {&g_record, nullptr};
        sup->RegisterDrivers(records, nullptr);
        if (!sup->SetVideoDriver(&g_record))
            return false;

        prim = static_cast<ZRPrimitive*>(ZRmalloc(sizeof(ZRPrimitive)));
        std::memset(prim, 0, sizeof *prim);
        GenerateSpherePrimitive(16, 12, true, true, false, prim, 1.0f);
        ZRMaterial* m = sup->GetMaterial("benchsphere");
        m->diffuse = gcolor(0.8f, 0.6f, 0.4f, 1);
        prim->material = m;
        mesh = new ZRMesh;
        mesh->m_radius = 1;
        mesh->m_sqradius = 1;
        mesh->AddPrimitive(prim, nullptr, nullptr, nullptr, nullptr);
        mesh->CreateBuffers();

        gvector eye(0, 0, 0), forward(0, 0, 1), up(0, 1, 0);
        sup->SetCamera(ZRGL_EYE_MAIN, &eye, &forward, &up);
        sup->SetCamera(ZRGL_RenderEyeTypes(2), &eye, &forward, &up);
        light.type = ZRLIGHT_DRIVER;
        light.position = gvector(0.5f, 0.7f, -1.0f);
        sup->AddLight(&light);
        sup->SetAmbientLight(0.15f, 0.15f, 0.2f);

        for (int i = 0; i < kObjects; i++) {
            mesh->m_refcount++;  // each object holds one reference
            auto* o = new ZRMeshObject(mesh, nullptr, nullptr);
            o->position = gvector((float(i % kColumns) - (kColumns - 1) * 0.5f) * kSpacing,
                                  (float(i / kColumns) - (kObjects / kColumns - 1) * 0.5f) * kSpacing, kDistance);
            o->Post(0);
            objects.push_back(o);
        }
        return true;
    }

    // Makes the render proxies the drawing interface; the mesh's buffers are made again
    // through them (buffers of the direct driver are not released through a proxy).
    void UseProxies()
    {
        if (proxied)
            return;
        mesh->ReleaseBuffers();
        sup->CreateRenderProxies();
        sup->AttachEffectsToProxy();
        mesh->CreateBuffers();
        Replay();
        proxied = true;
    }

    // Hands the recorded commands over and replays them into the driver here.
    void Replay()
    {
        ZRGL_Proxy* proxy = sup->GetProxy(0);
        proxy->Flush();
        while (proxy->RenderFrame()) {
        }
    }

    // The game's scene frame on the drawing interface.
    void Frame()
    {
        ZRGL* gl = sup->GetVideoDriver();
        sup->UpdateObjects(kFrameSeconds);
        sup->Update(kFrameSeconds);
        sup->BuildRenderLists(kFrameSeconds);
        if (gl->BeginScene()) {
            gl->CLS(7);
            sup->RenderShadowMaps();
            sup->RenderScene(gl);
            gl->EndScene();
        }
        sup->WaitForRenderWorkers();
    }

    // The bucket entries the last frame's render lists hold (every object's sphere).
    unsigned Entries() { return sup->GetRenderBucket(ZRSupervisor::kOpaqueBucket).Size(); }
};

Scene* TheScene()
{
    static Scene* scene = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        scene = new Scene;
        if (!scene->Open())
            scene = nullptr;
    }
    return scene;
}

// The plain loop: the sphere's positions and indices in one vertex and one index buffer, one
// program, and per object a matrix and one glDrawElements.
struct PlainGL {
    GLuint program = 0, vao = 0, vb = 0, ib = 0;
    GLint mvp = -1, colour = -1;
    GLsizei count = 0;
    GLenum mode = GL_TRIANGLES;
    explicit PlainGL(const ZRPrimitive* prim)
    {
        program = PlainGLProgram();
        mvp = glGetUniformLocation(program, "mvp");
        colour = glGetUniformLocation(program, "c");
        count = GLsizei(prim->data.trianglearray.numindices);
        if (prim->type == ZRPRIM_INDEXEDSTRIP)
            mode = GL_TRIANGLE_STRIP;
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &vb);
        glBindBuffer(GL_ARRAY_BUFFER, vb);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(prim->numitems) * 12, prim->positions, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
        glGenBuffers(1, &ib);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(count) * 2, prim->indices, GL_STATIC_DRAW);
        glBindVertexArray(0);
    }
    ~PlainGL()
    {
        glDeleteBuffers(1, &vb);
        glDeleteBuffers(1, &ib);
        glDeleteVertexArrays(1, &vao);
        glDeleteProgram(program);
    }
    // One frame: clear, every object's draw, finish.
    void Frame(const std::vector<ZRMeshObject*>& objects)
    {
        float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glUseProgram(program);
        glUniform4f(colour, 0.8f, 0.6f, 0.4f, 1);
        glBindVertexArray(vao);
        for (const ZRMeshObject* o : objects) {
            m[12] = o->position.x * 0.01f;
            m[13] = o->position.y * 0.01f;
            m[14] = o->position.z * 0.001f;
            glUniformMatrix4fv(mvp, 1, GL_FALSE, m);
            glDrawElements(mode, count, GL_UNSIGNED_SHORT, nullptr);
        }
        glBindVertexArray(0);
        glUseProgram(0);
        glFinish();
    }
    // Seconds of n frames.
    double Seconds(int64_t n, const std::vector<ZRMeshObject*>& objects)
    {
        Frame(objects);  // warm
        const auto t0 = std::chrono::steady_clock::now();
        for (int64_t i = 0; i < n; i++)
            Frame(objects);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
};

double Since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The frame benchmark: a warm frame (the render lists fill), then timed frames, then the
// plain loop for as many frames; the counters give the ratio to the plain loop ("x_plain_gl"),
// the plain loop's time per frame, the bucket entries and the driver's draw calls of a frame,
// and through the proxies the recording's share of the frame ("record_ms").
void FrameBench(benchmark::State& state, bool proxied)
{
    Scene* s = TheScene();
    if (!s) {
        state.SkipWithError("no display");
        return;
    }
    if (!proxied && s->proxied) {
        state.SkipWithError("the render proxies are already the drawing interface");
        return;
    }
    if (proxied)
        s->UseProxies();
    auto frame = [&] {
        s->Frame();
        if (proxied)
            s->Replay();
        else
            glFinish();
    };
    frame();
    const unsigned entries = s->Entries();
    const int draws = g_driver->GetDrawCalls();  // of the driver, after the replay
    if (entries != unsigned(kObjects)) {
        state.SkipWithError("the render lists do not hold every object");
        return;
    }
    int64_t frames = 0;
    double recording = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto f0 = std::chrono::steady_clock::now();
        s->Frame();
        recording += Since(f0);
        if (proxied)
            s->Replay();
        else
            glFinish();
        frames++;
    }
    const double total = Since(t0);
    const std::vector<ZRMeshObject*>& objects = s->objects;
    const double plain = PlainGL(s->prim).Seconds(frames, objects);
    const double ratio = plain > 0 ? total / plain : 0;
    state.counters["x_plain_gl"] = ratio;
    state.counters["entries"] = double(entries);
    state.counters["draws"] = double(draws);
    state.counters["plain_ms"] = frames ? plain * 1000.0 / double(frames) : 0;
    if (proxied)
        state.counters["record_ms"] = frames ? recording * 1000.0 / double(frames) : 0;
}

void BM_SceneFrameDirect(benchmark::State& state) { FrameBench(state, false); }
BENCHMARK(BM_SceneFrameDirect)->Unit(benchmark::kMillisecond);
void BM_SceneFrameProxied(benchmark::State& state) { FrameBench(state, true); }
BENCHMARK(BM_SceneFrameProxied)->Unit(benchmark::kMillisecond);

}  // namespace
