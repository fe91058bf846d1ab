// Run under xvfb-run with GALLIUM_NOOP=1 (the like-for-like figure is CPU time: the GPU does
// nothing): a whole scene frame of 2,000 and of 8,000 posted mesh objects, drawn by the OpenGL 4
// renderer directly and through the render proxies (the recording and its replay on this
// thread), each beside a plain GL loop (one program, one glDrawElements per object) drawing the
// same mesh at the same transforms. Every round times one scene frame and one plain frame back
// to back, in alternating order; "x_plain_gl" is the median of the rounds' ratios,
// "ns_per_object" the median scene frame over the objects (flat from 2,000 to 8,000 when the
// frame scales). The grid of 8,000 has twice the columns and rows of the grid of 2,000 at twice
// the distance, so that both fill the same part of the view. The direct and the proxied case
// each build their own scene (driver, window, supervisor, objects) and take it down after, so
// they run in any order (--benchmark_enable_random_interleaving=true).
//
// Beside them each round times the same plain loop on the renderer's own material program (the
// one the scene's spheres are drawn with, its other uniforms as the renderer left them) with the
// two matrices that program takes per object ("mvp" and "mv"): what a draw of that program
// costs the GL stack alone. "x_lit_floor" is that loop over the plain loop, "x_over_floor" the
// scene frame over it (the renderer's and the frame's own work).
//
// The frame is the game's: the objects' update, the animation and light links, the render
// lists and the scene passes through the supervisor's public frame calls, so the benchmark
// measures whatever those calls do.
#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fakes.h"
#include "bench/plaingl.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/math/matrix.h"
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

// The grid of 2,000 objects: 50 columns 130 m ahead; a larger grid keeps its shape and its
// part of the view (columns and distance grow with the square root of the count).
constexpr int kBaseObjects = 2000;
constexpr int kBaseColumns = 50;
constexpr float kSpacing = 2.2f;
constexpr float kBaseDistance = 130.0f;
constexpr float kFrameSeconds = 1.0f / 60.0f;

// The supervisor takes the open driver as its renderer.
OpenGLES* g_driver = nullptr;
void* TakeDriver(void*) { return static_cast<ZRGL*>(g_driver); }
void KeepDriver(void*) {}
DriverInfo g_record = {"OpenGL 4 frame bench", kZRRendererMajorVersion, 0, ZRDRIVER_RENDERER, 1,
                       TakeDriver, KeepDriver, nullptr};

// One driver in an 800x600 window, a supervisor with it as the renderer, one lit sphere mesh
// and the bench's count of objects showing it, posted as the game posts a loaded mesh object (Post(0)) on a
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
    int count = kBaseObjects;

    bool Open(int objectCount)
    {
        count = objectCount;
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

        const float scale = std::sqrt(float(count) / float(kBaseObjects));
        const int columns = std::max(1, int(std::lround(kBaseColumns * scale)));
        const int rows = (count + columns - 1) / columns;
        const float distance = kBaseDistance * scale;
        for (int i = 0; i < count; i++) {
            mesh->m_refcount++;  // each object holds one reference
            auto* o = new ZRMeshObject(mesh, nullptr, nullptr);
            o->position = gvector((float(i % columns) - float(columns - 1) * 0.5f) * kSpacing,
                                  (float(i / columns) - float(rows - 1) * 0.5f) * kSpacing, distance);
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

    // Takes everything down: the objects, the mesh, the supervisor and the driver.
    void Close()
    {
        for (ZRMeshObject* o : objects) {
            o->Unpost(0);
            delete o;
        }
        objects.clear();
        if (sup && proxied)
            Replay();
        delete sup;
        sup = nullptr;
        if (g_driver)
            glcore4_destroy(static_cast<ZRGL*>(g_driver));
        g_driver = nullptr;
    }

    // The bucket entries the last frame's render lists hold (every object's sphere).
    unsigned Entries() { return sup->GetRenderBucket(ZRSupervisor::kOpaqueBucket).Size(); }
};

// The plain loop: the sphere's positions and indices in one vertex and one index buffer, one
// program, and per object its matrix (the renderer's projection and view by the object's world
// transform, as the renderer composes them) and one glDrawElements. It leaves the GL bindings
// as it found them, so that the renderer's own record of them stays true.
// Given one of the renderer's programs, the loop draws with it instead and sends its "mv" too
// (view × world) when it has one; the program stays the renderer's.
struct PlainGL {
    GLuint program = 0, vao = 0, vb = 0, ib = 0;
    GLint mvp = -1, colour = -1, mv = -1;
    GLsizei count = 0;
    GLenum mode = GL_TRIANGLES;
    bool own = true;
    std::vector<float> matrices;  // 16 per object, column-major
    std::vector<float> mvs;       // the same for "mv"
    PlainGL(const ZRPrimitive* prim, const std::vector<ZRMeshObject*>& objects, GLuint renderers = 0)
    {
        GLint oldProgram = 0, oldVao = 0, oldBuffer = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &oldProgram);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &oldVao);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &oldBuffer);
        own = renderers == 0;
        program = own ? PlainGLProgram() : renderers;
        mvp = glGetUniformLocation(program, "mvp");
        colour = own ? glGetUniformLocation(program, "c") : -1;
        mv = own ? -1 : glGetUniformLocation(program, "mv");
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
        glBindVertexArray(GLuint(oldVao));
        glBindBuffer(GL_ARRAY_BUFFER, GLuint(oldBuffer));
        glUseProgram(GLuint(oldProgram));
        // The transforms of the last scene frame: projection × view × world, transposed for GL.
        zrmatrix proj, view, vp;
        g_driver->GetProjectionMatrix(ZRGL_EYE_MAIN, proj);
        g_driver->GetViewMatrix(ZRGL_EYE_MAIN, view);
        multmat(proj, view, vp);
        for (const ZRMeshObject* o : objects) {
            g_driver->PushMatrix();
            g_driver->IdentityMatrix();
            g_driver->TranslateMatrix(o->position);
            g_driver->RotateMatrix(o->orientation);
            zrmatrix model, prod, t;
            g_driver->GetModelMatrix(model);
            g_driver->PopMatrix();
            multmat(vp, model, prod);
            TransposeMatrix(t, prod);
            matrices.insert(matrices.end(), &t[0][0], &t[0][0] + 16);
            multmat(view, model, prod);
            TransposeMatrix(t, prod);
            mvs.insert(mvs.end(), &t[0][0], &t[0][0] + 16);
        }
    }
    ~PlainGL()
    {
        glDeleteBuffers(1, &vb);
        glDeleteBuffers(1, &ib);
        glDeleteVertexArrays(1, &vao);
        if (own)
            glDeleteProgram(program);
    }
    // One frame: clear, every object's draw, finish.
    void Frame()
    {
        GLint oldProgram = 0, oldVao = 0, oldFramebuffer = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &oldProgram);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &oldVao);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &oldFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glUseProgram(program);
        if (colour >= 0)
            glUniform4f(colour, 0.8f, 0.6f, 0.4f, 1);
        glBindVertexArray(vao);
        const size_t n = matrices.size() / 16;
        for (size_t i = 0; i < n; i++) {
            glUniformMatrix4fv(mvp, 1, GL_FALSE, &matrices[i * 16]);
            if (mv >= 0)
                glUniformMatrix4fv(mv, 1, GL_FALSE, &mvs[i * 16]);
            glDrawElements(mode, count, GL_UNSIGNED_SHORT, nullptr);
        }
        glFinish();
        glBindVertexArray(GLuint(oldVao));
        glUseProgram(GLuint(oldProgram));
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(oldFramebuffer));
    }
};

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

double Since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The renderer's material program of the last draw: one of its built-in material programs, or 0.
GLuint RenderersMaterialProgram()
{
    for (const GL4ShaderSet& set : g_driver->m_matsets)
        for (int i = 0; set.materiallist && i < 2 * set.count; i++)
            if (set.materiallist[i] == g_driver->m_programinuse)
                return set.materiallist[i];
    return 0;
}

// The frame benchmark: a scene of its own, a warm frame (the render lists fill), then rounds
// of one scene frame, one plain frame and one plain frame on the renderer's program, the scene
// frame first and last in turn. The counters: the median ratio to the plain loop
// ("x_plain_gl"), the median times of a scene frame and a plain frame, the bucket entries and
// the driver's draw calls of a frame, through the proxies the median time of the recording
// alone ("record_ms"), and the loop on the renderer's program ("lit_floor_ms", "x_lit_floor",
// "x_over_floor").
void FrameBench(benchmark::State& state, bool proxied)
{
    const int objects = int(state.range(0));
    Scene scene;
    Scene* s = &scene;
    if (!s->Open(objects)) {
        s->Close();
        state.SkipWithError("no display");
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
    const GLuint lit = RenderersMaterialProgram();
    if (entries != unsigned(objects)) {
        s->Close();
        state.SkipWithError("the render lists do not hold every object");
        return;
    }
    {
        PlainGL plain(s->prim, s->objects);
        plain.Frame();  // warm
        std::unique_ptr<PlainGL> litLoop;
        if (lit) {
            litLoop = std::make_unique<PlainGL>(s->prim, s->objects, lit);
            litLoop->Frame();
        }
        std::vector<double> ratios, frames, plains, records, floors, floorRatios, overFloor;
        int64_t round = 0;
        for (auto _ : state) {
            double tFrame = 0, tPlain = 0, tRecord = 0, tFloor = 0;
            auto sceneFrame = [&] {
                const auto f0 = std::chrono::steady_clock::now();
                s->Frame();
                tRecord = Since(f0);
                if (proxied)
                    s->Replay();
                else
                    glFinish();
                tFrame = Since(f0);
            };
            auto plainFrame = [&] {
                const auto p0 = std::chrono::steady_clock::now();
                plain.Frame();
                tPlain = Since(p0);
            };
            auto floorFrame = [&] {
                if (!litLoop)
                    return;
                const auto l0 = std::chrono::steady_clock::now();
                litLoop->Frame();
                tFloor = Since(l0);
            };
            if (round++ % 2 == 0) {
                sceneFrame();
                plainFrame();
                floorFrame();
            } else {
                floorFrame();
                plainFrame();
                sceneFrame();
            }
            frames.push_back(tFrame);
            plains.push_back(tPlain);
            records.push_back(tRecord);
            if (tPlain > 0)
                ratios.push_back(tFrame / tPlain);
            if (litLoop && tPlain > 0 && tFloor > 0) {
                floors.push_back(tFloor);
                floorRatios.push_back(tFloor / tPlain);
                overFloor.push_back(tFrame / tFloor);
            }
        }
        state.counters["x_plain_gl"] = Median(ratios);
        state.counters["entries"] = double(entries);
        state.counters["draws"] = double(draws);
        state.counters["frame_ms"] = Median(frames) * 1000.0;
        state.counters["plain_ms"] = Median(plains) * 1000.0;
        state.counters["ns_per_object"] = Median(frames) * 1e9 / double(objects);
        state.counters["plain_ns_per_object"] = Median(plains) * 1e9 / double(objects);
        if (proxied)
            state.counters["record_ms"] = Median(records) * 1000.0;
        if (litLoop) {
            state.counters["lit_floor_ms"] = Median(floors) * 1000.0;
            state.counters["x_lit_floor"] = Median(floorRatios);
            state.counters["x_over_floor"] = Median(overFloor);
        }
    }
    s->Close();
}

void BM_SceneFrameDirect(benchmark::State& state) { FrameBench(state, false); }
BENCHMARK(BM_SceneFrameDirect)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);
void BM_SceneFrameProxied(benchmark::State& state) { FrameBench(state, true); }
BENCHMARK(BM_SceneFrameProxied)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace
