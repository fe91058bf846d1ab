// The render-thread proxy: recording on one thread and replaying on another, the hand-over of
// the two command buffers, the drawing records, the state copy, the resources, the input
// queues and the unsupported operations.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "zr/math/matrix.h"
#include "zr/supervisor/proxy/tests/proxy_testutil.h"
#include "zr/supervisor/proxy/zrgl_proxy.h"

namespace {

using namespace std::chrono_literals;

// A render thread that pumps and replays the first proxy until stopped.
class RenderThread {
public:
    explicit RenderThread(ZRGL_Proxy& proxy) : m_proxy(proxy), m_thread([this] { Run(); }) { m_id = m_thread.get_id(); }
    ~RenderThread() { Stop(); }
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    std::thread::id Id() const { return m_id; }
    std::atomic<int> frames{0};

private:
    void Run()
    {
        while (!m_stop) {
            m_proxy.RenderMsgPump(0);
            if (m_proxy.RenderFrame())
                frames++;
            else
                std::this_thread::yield();
        }
    }
    ZRGL_Proxy& m_proxy;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::thread::id m_id;
};

// A proxy attached to a capturing renderer, recording on the calling thread.
struct ProxyFixture : ::testing::Test {
    void SetUp() override
    {
        driver.SetMode(0, nullptr);
        proxy.Attach(&driver);
        proxy.BeginRecording();
        driver.Clear();
    }
    // Replays what was recorded on this thread (no render thread running).
    void ReplayHere()
    {
        proxy.Flush();
        while (proxy.RenderFrame()) {
        }
    }
    CapturingRenderer driver;
    ZRGL_Proxy proxy;
};

uint32_t RecordedBytes(const ZRGL_Proxy& p) { return p.GetRecordingBuffer().end; }

}  // namespace

TEST(ZRGLProxyThreads, CallsRecordedOnOneThreadReplayInOrderOnAnotherWithCopiedArguments)
{
    CapturingRenderer driver;
    driver.SetMode(0, nullptr);
    ZRGL_Proxy proxy;
    proxy.Attach(&driver);
    RenderThread render(proxy);
    std::thread::id game;
    ZRMaterial material;
    material.diffuse = gcolor(0.25f, 0.5f, 0.75f, 1.0f);
    material.flags = 0x25;
    ZR3DObject parent;
    parent.position = {10, 0, 0};
    ZRLight* light = new ZRLight;
    light->position = {1, 2, 3};
    light->color[0] = 0.5f;
    light->coneangle = 0.5f;
    parent.AddChild(light);

    std::thread gamethread([&] {
        game = std::this_thread::get_id();
        proxy.BeginRecording();
        std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        std::vector<float> texcoords = {0, 0, 1, 0, 0, 1};
        std::vector<uint16_t> indices = {0, 1, 2};
        ZRPrimitive prim{};
        prim.material = &material;
        prim.type = ZRPRIM_TRIANGLES;
        prim.numitems = 3;
        prim.positions = positions.data();
        prim.texcoords = texcoords.data();
        prim.data.trianglearray.numindices = 3;
        prim.indices = indices.data();
        zrmatrix m;
        identitymat(m);
        m[0][3] = 42;

        proxy.BeginScene();
        proxy.SetFOV(75);
        proxy.SetMatrix(m);
        m[0][3] = -1;  // the caller may reuse its matrix at once
        EXPECT_EQ(proxy.AddLight(light), 0);
        proxy.RenderPrimitive(&prim, 2);
        positions[0] = 99;  // and its arrays
        indices[0] = 7;
        proxy.EndScene();
        proxy.Flip();
        // A second frame: the light's parent has moved; BeginScene sends the new place.
        parent.position = {20, 0, 0};
        proxy.BeginScene();
        proxy.EndScene();
        proxy.Flip();
        proxy.CloseDisp();  // synchronous: everything above has been replayed on return
    });
    gamethread.join();
    render.Stop();

    // Only the render thread called the drawing operations.
    std::vector<int> replayed = driver.SlotsOn(render.Id());
    std::vector<int> drawing;
    for (int s : replayed)
        if (s != RecordingRenderer::kRenderMsgPump && s != RecordingRenderer::kGetPolys &&
            s != RecordingRenderer::kGetVerts)
            drawing.push_back(s);
    using R = RecordingRenderer;
    EXPECT_EQ(drawing, (std::vector<int>{R::kBeginScene, R::kSetFOV, R::kSetMatrix, R::kAddLight, R::kSetMaterial,
                                         R::kRenderPrimitive, R::kEndScene, R::kFlip, R::kUpdateLight, R::kBeginScene,
                                         R::kEndScene, R::kFlip}));
    for (int s : driver.SlotsOn(game))
        EXPECT_TRUE(s == R::kIsEnabled || s == R::kProjectionMatrix) << "slot " << s << " called on the game thread";

    ASSERT_EQ(driver.fovs, std::vector<float>{75});
    ASSERT_EQ(driver.matrices.size(), 1u);
    EXPECT_EQ(driver.matrices[0][3], 42);
    ASSERT_EQ(driver.primitives.size(), 1u);
    const CapturedPrimitive& p = driver.primitives[0];
    EXPECT_EQ(p.type, 6);
    EXPECT_EQ(p.instances, 2u);
    EXPECT_TRUE(p.materialnull);
    EXPECT_EQ(p.positions, (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(p.texcoords, (std::vector<float>{0, 0, 1, 0, 0, 1}));
    EXPECT_TRUE(p.colors.empty());
    EXPECT_TRUE(p.normals.empty());
    EXPECT_EQ(p.indices, (std::vector<uint16_t>{0, 1, 2}));
    ASSERT_EQ(driver.materials.size(), 1u);
    EXPECT_EQ(driver.materials[0].diffuse, material.diffuse);
    EXPECT_EQ(driver.materials[0].flags, 0x25u);
    ASSERT_EQ(driver.lightevents.size(), 2u);
    EXPECT_EQ(driver.lightevents[0].kind, 'A');
    EXPECT_FLOAT_EQ(driver.lightevents[0].position.x, 11);
    EXPECT_FLOAT_EQ(driver.lightevents[0].red, 0.5f);
    EXPECT_NEAR(driver.lightevents[0].invsin, 1.0f / std::sin(0.5f), 1e-5);
    EXPECT_NE(driver.lightevents[0].pointer, light);  // the driver gets the proxy's copy
    EXPECT_EQ(driver.lightevents[1].kind, 'U');
    EXPECT_EQ(driver.lightevents[1].index, 40);  // the index the driver answered
    EXPECT_FLOAT_EQ(driver.lightevents[1].position.x, 21);
    EXPECT_EQ(driver.lightevents[1].pointer, driver.lightevents[0].pointer);
}

TEST(ZRGLProxyThreads, TheGameThreadRunsAtMostOneBufferAhead)
{
    CapturingRenderer driver;
    ZRGL_Proxy proxy;
    proxy.Attach(&driver);
    std::atomic<int> flushed{0};
    std::thread game([&] {
        proxy.BeginRecording();
        proxy.CLS(1);
        proxy.Flush();  // the first buffer goes at once
        flushed = 1;
        proxy.CLS(2);
        proxy.Flush();  // waits until the first has been replayed
        flushed = 2;
    });
    while (flushed < 1)
        std::this_thread::yield();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(flushed.load(), 1);
    EXPECT_EQ(proxy.RenderFrame(), 1);
    game.join();
    EXPECT_EQ(flushed.load(), 2);
    EXPECT_EQ(proxy.RenderFrame(), 1);
    EXPECT_EQ(proxy.RenderFrame(), 0);
}

TEST_F(ProxyFixture, BufferHandOver)
{
    // Nothing recorded: Flush returns at once and changes nothing.
    proxy.Flush();
    EXPECT_EQ(proxy.GetGameIndex(), 0u);
    // While this thread holds the buffer, the render thread finds nothing to replay.
    proxy.CLS(1);
    EXPECT_EQ(proxy.RenderFrame(), 0);
    EXPECT_TRUE(driver.calls.empty());
    proxy.Flush();
    EXPECT_EQ(proxy.GetGameIndex(), 1u);
    EXPECT_EQ(proxy.RenderFrame(), 1);
    EXPECT_EQ(proxy.RenderFrame(), 0);
    // Record sizes: 16 bytes without arguments, 32 for up to 16, 80 for a matrix.
    uint32_t before = RecordedBytes(proxy);
    proxy.EndScene();
    EXPECT_EQ(RecordedBytes(proxy) - before, 16u);
    proxy.SetClearColor(1, 2, 3, 4);
    EXPECT_EQ(RecordedBytes(proxy) - before, 48u);
    zrmatrix m;
    identitymat(m);
    proxy.MultiplyMatrix(m);
    EXPECT_EQ(RecordedBytes(proxy) - before, 128u);
}

TEST_F(ProxyFixture, PrimitiveRecordSizesAndABufferLargerThanOneMiB)
{
    std::vector<float> pos(300), tex(200);
    std::vector<uint16_t> idx(301);
    ZRPrimitive prim{};
    prim.type = ZRPRIM_TRIANGLES;
    prim.numitems = 100;
    prim.positions = pos.data();
    prim.texcoords = tex.data();
    prim.indices = idx.data();
    for (auto [count, size] : {std::pair{300, 2688u}, std::pair{301, 2704u}}) {
        prim.data.trianglearray.numindices = count;
        uint32_t before = RecordedBytes(proxy);
        proxy.RenderPrimitive(&prim, 1);
        EXPECT_EQ(RecordedBytes(proxy) - before, size) << count << " indices";
        // The buffer form with the same primitive and no buffers records the same.
        before = RecordedBytes(proxy);
        proxy.RenderPrimitive(nullptr, nullptr, &prim, 1);
        EXPECT_EQ(RecordedBytes(proxy) - before, size);
    }
    ReplayHere();

    // 65535 vertices with positions, colours, two texture sets and normals: 4.1 MB.
    const int n = 65535;
    std::vector<float> p(3 * n), c(4 * n), t(4 * n), nr(3 * n);
    for (int i = 0; i < 3 * n; i++)
        p[i] = float(i);
    t[4 * n - 1] = 5;
    nr[3 * n - 1] = 6;
    ZRPrimitive big{};
    big.type = ZRPRIM_TRISTRIP;
    big.flags = ZRPRIM_TWOTEXSETS;
    big.numitems = n;
    big.positions = p.data();
    big.colors = c.data();
    big.texcoords = t.data();
    big.normals = nr.data();
    proxy.CLS(1);
    uint32_t before = RecordedBytes(proxy);
    proxy.RenderPrimitive(&big, 1);
    const uint32_t size = ZRProxyRecordSize(72 + size_t(n) * (12 + 16 + 16 + 12));
    EXPECT_EQ(RecordedBytes(proxy) - before, size);
    EXPECT_EQ(proxy.GetRecordingBuffer().capacity, 0x100000u + (size + 0xFFFFFu) / 0x100000u * 0x100000u);
    driver.primitives.clear();
    ReplayHere();
    ASSERT_EQ(driver.primitives.size(), 1u);
    EXPECT_EQ(driver.primitives[0].positions, p);
    EXPECT_EQ(driver.primitives[0].texcoords, t);
    EXPECT_EQ(driver.primitives[0].normals, nr);
    EXPECT_EQ(driver.primitives[0].colors, c);
}

TEST_F(ProxyFixture, MaterialsAreRecordedBeforeThePrimitivesThatNeedThem)
{
    ZRMaterial own, other;
    own.flags = 1;
    other.flags = 2;
    ZRPrimitive prim{};
    prim.material = &own;
    prim.type = ZRPRIM_POINTS;
    EXPECT_EQ(proxy.SetMaterial(nullptr), -1);
    uint32_t before = RecordedBytes(proxy);
    proxy.RenderPrimitive(&prim, 1);  // no current material: the primitive's own first
    EXPECT_EQ(RecordedBytes(proxy) - before, 192u + 96u);
    EXPECT_EQ(proxy.SetMaterial(&other), 0);
    proxy.RenderPrimitive(&prim, 1);
    ReplayHere();
    // A new buffer that draws gets the current material again.
    proxy.RenderPrimitive(&prim, 1);
    ReplayHere();
    using R = RecordingRenderer;
    std::vector<int> slots;
    for (const CapturedCall& c : driver.calls)
        if (c.slot == R::kSetMaterial || c.slot == R::kRenderPrimitive)
            slots.push_back(c.slot);
    EXPECT_EQ(slots, (std::vector<int>{R::kSetMaterial, R::kRenderPrimitive, R::kSetMaterial, R::kRenderPrimitive,
                                       R::kSetMaterial, R::kRenderPrimitive}));
    ASSERT_EQ(driver.materials.size(), 3u);
    EXPECT_EQ(driver.materials[0].flags, 1u);
    EXPECT_EQ(driver.materials[1].flags, 2u);
    EXPECT_EQ(driver.materials[2].flags, 2u);
    EXPECT_EQ(driver.materials[2].name, nullptr);
    EXPECT_EQ(proxy.GetDrawCalls(), 3);
    proxy.BeginScene();
    EXPECT_EQ(proxy.GetDrawCalls(), 0);
}

TEST_F(ProxyFixture, Lights)
{
    ZRLight lights[9];
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(proxy.AddLight(&lights[i]), i);
    uint32_t before = RecordedBytes(proxy);
    EXPECT_EQ(proxy.AddLight(&lights[8]), -1);
    EXPECT_EQ(RecordedBytes(proxy), before);
    EXPECT_EQ(proxy.GetLight(8), nullptr);
    EXPECT_EQ(proxy.GetLight(-1), nullptr);
    proxy.RemoveLight(2);
    EXPECT_EQ(proxy.GetLight(2), nullptr);
    EXPECT_EQ(proxy.AddLight(&lights[8]), 2);
    // An update sends the other light's values; the table keeps the added one.
    ZRLight other;
    other.color[0] = 0.125f;
    proxy.UpdateLight(3, &other);
    EXPECT_EQ(proxy.GetLight(3), &lights[3]);
    proxy.RemoveLight(9);  // ignored
    ReplayHere();
    ASSERT_FALSE(driver.lightevents.empty());
    EXPECT_EQ(driver.lightevents.back().kind, 'U');
    EXPECT_EQ(driver.lightevents.back().index, 43);
    EXPECT_FLOAT_EQ(driver.lightevents.back().red, 0.125f);
    auto removed = std::find_if(driver.lightevents.begin(), driver.lightevents.end(),
                                [](const auto& e) { return e.kind == 'R'; });
    ASSERT_NE(removed, driver.lightevents.end());
    EXPECT_EQ(removed->index, 42);
}

TEST_F(ProxyFixture, StateCopyAnswersAtOnce)
{
    proxy.Enable(ZRGL_BUMPMAP, 1);
    EXPECT_EQ(proxy.IsEnabled(ZRGL_BUMPMAP), 8);
    proxy.Enable(ZRGL_OVERSCAN, 17);
    EXPECT_EQ(proxy.IsEnabled(ZRGL_OVERSCAN), 17);
    proxy.FogEnable(1);
    EXPECT_EQ(proxy.IsFogEnabled(), 1);

    zrmatrix top, expect;
    proxy.PushMatrix();
    proxy.TranslateMatrix({1, 2, 3});
    proxy.GetModelMatrix(top);
    identitymat(expect);
    translatemat(expect, 1, 2, 3);
    EXPECT_TRUE(comparemat(top, expect));
    proxy.PopMatrix();
    proxy.GetModelMatrix(top);
    identitymat(expect);
    EXPECT_TRUE(comparemat(top, expect));
    // While a texture transform is the target the model mirror stays; SetCamera ends it.
    proxy.SetTextureTransform(0);
    proxy.TranslateMatrix({5, 5, 5});
    proxy.GetModelMatrix(top);
    EXPECT_TRUE(comparemat(top, expect));
    gvector pos{1, 1, 1}, dir{0, 0, 1}, up{0, 1, 0};
    proxy.SetCamera(ZRGL_EYE_MAIN, &pos, &dir, &up);
    proxy.TranslateMatrix({1, 0, 0});
    proxy.GetModelMatrix(top);
    EXPECT_EQ(top[0][3], 1);
    // Pushes past the mirror's eight levels stay inside it and pop back symmetrically.
    for (int i = 0; i < 12; i++)
        proxy.PushMatrix();
    for (int i = 0; i < 12; i++)
        proxy.PopMatrix();
    proxy.GetModelMatrix(top);
    EXPECT_EQ(top[0][3], 1);

    // The query cache keeps the answers from the time the driver was connected.
    EXPECT_STREQ(proxy.QueryInfo("GL_RENDERER"), "Test GL");
    EXPECT_EQ(proxy.QueryInfo("gl_renderer"), nullptr);
    EXPECT_STREQ(proxy.QueryInfo("slow?"), "");

    // SetFOV rebuilds all three projections with the same parameters (the test driver
    // writes the field of view into [0][0]); SetProjectionMatrix changes only eye 0.
    proxy.SetFOV(33);
    zrmatrix proj;
    for (int e = 0; e < 3; e++) {
        proxy.GetProjectionMatrix(ZRGL_RenderEyeTypes(e), proj);
        EXPECT_EQ(proj[0][0], 33);
    }
    proxy.SetProjectionMatrix(expect);
    proxy.GetProjectionMatrix(ZRGL_EYE_MAIN, proj);
    EXPECT_EQ(proj[0][0], 1);
    proxy.GetProjectionMatrix(ZRGL_EYE_LEFT, proj);
    EXPECT_EQ(proj[0][0], 33);

    // Do 10 keeps a pointer that Do 11 gives back, recording nothing.
    int anything = 0;
    void* back = nullptr;
    uint32_t before = RecordedBytes(proxy);
    EXPECT_EQ(proxy.Do(10, &anything), 1);
    EXPECT_EQ(proxy.Do(11, &back), 1);
    EXPECT_EQ(back, &anything);
    EXPECT_EQ(RecordedBytes(proxy), before);
    EXPECT_EQ(proxy.Do(25, &anything), 0);
    EXPECT_EQ(RecordedBytes(proxy) - before, 32u);
    EXPECT_EQ(proxy.Do(3, nullptr), 1);  // hands the buffer over
    EXPECT_EQ(proxy.GetGameIndex(), 1u);
    EXPECT_EQ(proxy.RenderFrame(), 1);
    ASSERT_EQ(driver.dos.size(), 1u);
    EXPECT_EQ(driver.dos[0].first, 25u);
}

TEST_F(ProxyFixture, RenderTargetFlipLeavesTheProjectionsAsTheyWere)
{
    driver.rtflip = 1;
    proxy.Attach(&driver);
    proxy.SetFOV(50);
    zrmatrix before[3], after;
    for (int e = 0; e < 3; e++)
        proxy.GetProjectionMatrix(ZRGL_RenderEyeTypes(e), before[e]);
    GImage image;
    ZRGLTexture* target = proxy.NewTexture(&image, ZRGL_TEX_SCREENTARGET);
    proxy.SetRenderTarget(target, 0);
    proxy.GetProjectionMatrix(ZRGL_EYE_MAIN, after);
    EXPECT_EQ(after[1][1], -before[0][1][1]);
    proxy.SetRenderTarget(nullptr, 0);
    for (int e = 0; e < 3; e++) {
        proxy.GetProjectionMatrix(ZRGL_RenderEyeTypes(e), after);
        EXPECT_TRUE(comparemat(after, before[e]));
    }
    // Deleting the current target makes the window the target again on the proxy side.
    proxy.SetRenderTarget(target, 0);
    proxy.DeleteTexture(target);
    EXPECT_EQ(proxy.GetCurrentRenderTarget(), nullptr);
    ReplayHere();
}

// The copies read back what a driver holds after each camera setter: flipped exactly while a
// texture is the target, whichever setter built the projection last; a caller's own
// projection as given.
TEST_F(ProxyFixture, CameraSettersKeepTheFlipOfTheCurrentTarget)
{
    driver.rtflip = 1;
    proxy.Attach(&driver);
    GImage image;
    ZRGLTexture* target = proxy.NewTexture(&image, ZRGL_TEX_SCREENTARGET);
    gvector pos(0, 0, -10), dir(0, 0, 1), up(0, 1, 0);
    zrmatrix mine;
    identitymat(mine);
    mine[1][1] = 3.0f;
    const std::pair<const char*, std::function<void()>> setters[] = {
        // After a caller's own projection the camera rebuilds it, as the driver does.
        {"SetCamera", [&] { proxy.SetProjectionMatrix(mine); proxy.SetCamera(ZRGL_EYE_MAIN, &pos, &dir, &up); }},
        {"SetFOV", [&] { proxy.SetFOV(45.0f); }},
        {"SetAspect", [&] { proxy.SetAspect(0.5f); }},
        {"SetProjectionOffset", [&] { proxy.SetProjectionOffset(gvector(1, 1, 1), gvector(0.1f, 0.2f, 0)); }},
        {"SetNearZClip", [&] { proxy.SetNearZClip(2.0f); }},
        {"SetFarZClip", [&] { proxy.SetFarZClip(5000.0f); }},
    };
    for (bool current : {false, true}) {
        proxy.SetRenderTarget(current ? target : nullptr, 0);
        for (const auto& [name, set] : setters) {
            SCOPED_TRACE(std::string(name) + (current ? " with a target" : " on the frame"));
            set();
            zrmatrix p;
            proxy.GetProjectionMatrix(ZRGL_EYE_MAIN, p);
            EXPECT_EQ(p[1][1] < 0, current);
        }
        proxy.SetRenderTarget(nullptr, 0);
        zrmatrix p;
        proxy.GetProjectionMatrix(ZRGL_EYE_MAIN, p);
        EXPECT_GT(p[1][1], 0.0f);
    }
    proxy.SetRenderTarget(target, 0);
    proxy.SetProjectionMatrix(mine);
    zrmatrix p;
    proxy.GetProjectionMatrix(ZRGL_EYE_MAIN, p);
    EXPECT_EQ(p[1][1], 3.0f);
    proxy.SetRenderTarget(nullptr, 0);
    proxy.DeleteTexture(target);
    ReplayHere();
}

TEST_F(ProxyFixture, TexturesTakeThePixelsAndAreReleasedAfterTheirReplay)
{
    GImage image;
    image.width = 32;
    image.height = 16;
    image.ptr = ZRmalloc(32 * 16 * 4);
    void* pixels = image.ptr;
    auto* handle = reinterpret_cast<ZRGLTexture_Proxy*>(proxy.NewTexture(&image, ZRGL_TEX_COLORMAP_FLAGS));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(image.ptr, nullptr);  // taken over
    EXPECT_EQ(handle->width.load(), 32);
    EXPECT_EQ(handle->texture, nullptr);  // made only when replayed
    EXPECT_EQ(proxy.GetPendingReleaseBytes(0), 12u);

    // A screen-sized target without pixels gets the render-target size.
    GImage target;
    auto* screen = reinterpret_cast<ZRGLTexture_Proxy*>(proxy.NewTexture(&target, ZRGL_TEX_SCREENTARGET));
    EXPECT_EQ(target.width, 640);
    EXPECT_EQ(target.height, 480);
    EXPECT_EQ(screen->height.load(), 480);

    proxy.SetTexture(0, reinterpret_cast<ZRGLTexture*>(handle));
    proxy.DeleteTexture(reinterpret_cast<ZRGLTexture*>(screen));
    proxy.Flush();
    EXPECT_EQ(proxy.RenderFrame(), 1);
    ASSERT_EQ(driver.texturepixels.size(), 2u);
    EXPECT_EQ(driver.texturepixels[0], pixels);
    EXPECT_NE(handle->texture, nullptr);
    ASSERT_EQ(driver.deleted.size(), 1u);
    EXPECT_EQ(driver.deleted[0], reinterpret_cast<ZRGLTexture*>(uintptr_t(0x1002)));
    // The images and the dropped handle wait in the first ring until that buffer is taken
    // again after its replay.
    EXPECT_EQ(proxy.GetPendingReleaseBytes(0), 36u);
    proxy.CLS(1);
    proxy.Flush();
    EXPECT_EQ(proxy.GetPendingReleaseBytes(0), 0u);
    EXPECT_EQ(proxy.RenderFrame(), 1);
    proxy.DeleteTexture(reinterpret_cast<ZRGLTexture*>(handle));
    ReplayHere();
}

TEST(ZRGLProxyTextures, AProxyGoingAwayFreesTheHandlesItsTexturesStillHold)
{
    // A handle never released (the texture records go at shutdown without giving their
    // driver textures back) is freed with the proxy that made it, once; the leak checker of
    // the sanitizer build sees the difference.
    auto* a = new ZRGL_Proxy;
    auto* b = new ZRGL_Proxy;
    GImage image;
    ZRGLTexture* kept = a->NewTexture(&image, ZRGL_TEX_COLORMAP_FLAGS);
    ZRGLTexture* dropped = a->NewTexture(&image, ZRGL_TEX_COLORMAP_FLAGS);
    ZRGLTexture* other = b->NewTexture(&image, ZRGL_TEX_COLORMAP_FLAGS);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(other, nullptr);
    a->DeleteTexture(dropped);  // collected from the release ring, not freed a second time
    delete a;
    // The other proxy's handle is still its own.
    EXPECT_EQ(reinterpret_cast<ZRGLTexture_Proxy*>(other)->texture, nullptr);
    delete b;
}

TEST_F(ProxyFixture, BufferProxies)
{
    EXPECT_EQ(proxy.CreateVertexBuffer(0, 24, 0x112, 0), nullptr);
    EXPECT_EQ(proxy.CreateIndexBuffer(0, 2, 0), nullptr);
    ZRGLVB* vb = proxy.CreateVertexBuffer(4, 8, 0x112, 0);
    ZRGLIB* ib = proxy.CreateIndexBuffer(12, 2, 0);
    ASSERT_NE(vb, nullptr);
    EXPECT_EQ(vb->GetFVF(), 0x112u);
    void* out = nullptr;
    EXPECT_EQ(vb->Lock(32, 4, &out, 0), 0);  // offset at the end
    EXPECT_EQ(vb->Lock(0, 33, &out, 0), 0);
    EXPECT_EQ(ib->Lock(12, 4, &out, 0), 0);  // index buffers check the range too
    uint32_t before = RecordedBytes(proxy);
    EXPECT_EQ(vb->Unlock(), 1);  // nothing pending: nothing recorded
    EXPECT_EQ(RecordedBytes(proxy), before);
    ASSERT_EQ(ib->Lock(0, 0, &out, 0), 1);  // the whole buffer
    uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(out, idx, 12);
    ib->Unlock();
    ZRPrimitive prim{};
    prim.type = ZRPRIM_TRIANGLES;
    prim.numitems = 4;
    prim.data.trianglearray.numindices = 6;
    proxy.RenderPrimitive(vb, ib, &prim, 1);  // the driver made no vertex buffer: nothing drawn
    ReplayHere();
    EXPECT_TRUE(driver.buffered.empty());

    // Without a driver buffer the CPU copy stays whole: a later partial lock rewrites only
    // its own range.
    ASSERT_EQ(ib->Lock(6, 4, &out, 0), 1);
    const uint16_t two[2] = {7, 8};
    std::memcpy(out, two, 4);
    ib->Unlock();
    idx[3] = 7;
    idx[4] = 8;

    // With a driver buffer: the staging bytes reach it; the index buffer's CPU copy is drawn.
    driver.makebuffers = true;
    ZRGLVB* vb2 = proxy.CreateVertexBuffer(4, 8, 0x112, 0);
    ASSERT_EQ(vb2->Lock(8, 8, &out, 0), 1);
    std::memset(out, 0xAB, 8);
    vb2->Unlock();
    proxy.RenderPrimitive(vb2, ib, &prim, 3);
    ReplayHere();
    ASSERT_EQ(driver.buffered.size(), 1u);
    auto* driverbuffer = static_cast<TestVB*>(driver.buffered[0].vb);
    EXPECT_EQ(driverbuffer->data[8], 0xAB);
    EXPECT_EQ(driverbuffer->data[7], 0);
    EXPECT_EQ(driver.buffered[0].indices, (std::vector<uint16_t>(idx, idx + 6)));
    EXPECT_EQ(driver.buffered[0].instances, 3u);
    proxy.DestroyVertexBuffer(vb);
    proxy.DestroyVertexBuffer(vb2);
    proxy.DestroyIndexBuffer(ib);
    proxy.DestroyIndexBuffer(nullptr);
    EXPECT_EQ(proxy.GetPendingReleaseBytes(proxy.GetGameIndex()), 36u);
    ReplayHere();
    proxy.CLS(1);
    ReplayHere();
    EXPECT_EQ(proxy.GetPendingReleaseBytes(0) + proxy.GetPendingReleaseBytes(1), 0u);
}

TEST_F(ProxyFixture, BufferLockRanges)
{
    struct {
        unsigned offset, bytes;
        bool ok;
    } cases[] = {
        {0, 0, true},    // the whole buffer
        {0, 32, true},   {8, 24, true}, {31, 1, true},
        {8, 0, false},   // "the whole buffer" from an offset runs past the end
        {32, 0, false},  {32, 1, false}, {0, 33, false}, {24, 9, false},
        {0xffffffffu, 2, false},  // no wrap-around of offset + bytes
    };
    ZRGLVB* vb = proxy.CreateVertexBuffer(4, 8, 0x112, 0);
    ZRGLIB* ib = proxy.CreateIndexBuffer(32, 2, 0);
    ASSERT_TRUE(vb && ib);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.bytes));
        void* out = nullptr;
        EXPECT_EQ(vb->Lock(c.offset, c.bytes, &out, 0), c.ok ? 1 : 0);
        vb->Unlock();
        EXPECT_EQ(ib->Lock(c.offset, c.bytes, &out, 0), c.ok ? 1 : 0);
        ib->Unlock();
        EXPECT_EQ(ProxyLockRangeValid(c.offset, c.bytes, 32), c.ok);
    }
    ReplayHere();
    proxy.DestroyVertexBuffer(vb);
    proxy.DestroyIndexBuffer(ib);
    ReplayHere();
}

// The model-matrix mirror against the matrix library's own stack, which the driver uses.
TEST_F(ProxyFixture, ModelMatrixMirrorFollowsTheLibraryStack)
{
    struct Step {
        char op;  // P push, O pop, T translate, R rotate, S scale, I identity
        float v;
    };
    std::vector<std::vector<Step>> sequences = {
        {{'T', 1}, {'P', 0}, {'R', 0.5f}, {'T', 2}, {'O', 0}},
        {{'R', 0.3f}, {'S', 2}, {'R', -1.1f}},
        {{'O', 0}, {'T', 3}, {'O', 0}},  // pops at the bottom reload slot 0
        {{'I', 0}, {'P', 0}, {'T', 1}, {'P', 0}, {'R', 2}, {'O', 0}, {'O', 0}, {'O', 0}},
    };
    std::vector<Step> deep;
    for (int i = 0; i < 25; i++) {
        deep.push_back({'T', float(i)});
        deep.push_back({'P', 0});
    }
    for (int i = 0; i < 25; i++) {
        deep.push_back({'O', 0});
        deep.push_back({'R', 0.1f * float(i)});
    }
    sequences.push_back(deep);
    for (size_t k = 0; k < sequences.size(); k++) {
        SCOPED_TRACE(k);
        ZRGL_Proxy& fresh = proxy;
        // Both stacks back at the bottom with every slot zero, the current matrix identity.
        zrmatrix zero = {};
        fresh.SetMatrix(zero);
        setmat(zero);
        for (int i = 0; i < 20; i++) {
            fresh.PushMatrix();
            pushmat();
        }
        for (int i = 0; i < 25; i++) {
            fresh.PopMatrix();
            popmat();
        }
        fresh.IdentityMatrix();
        identitymat();
        for (const Step& s : sequences[k]) {
            const gvector axis(0.6f, 0.0f, 0.8f), v(s.v, 2 * s.v, -s.v);
            zrmatrix r;
            switch (s.op) {
            case 'P': fresh.PushMatrix(); pushmat(); break;
            case 'O': fresh.PopMatrix(); popmat(); break;
            case 'T': fresh.TranslateMatrix(v); translatemat(v); break;
            case 'S': fresh.ScaleMatrix(gvector(s.v, s.v, s.v)); scalemat(s.v, s.v, s.v); break;
            case 'I': fresh.IdentityMatrix(); identitymat(); break;
            case 'R': {
                fresh.RotateEulerMatrix(s.v, axis);
                // The textbook rotation, as the driver turns the model matrix.
                zrmatrix t;
                rotateanglemat(t, axis, s.v);
                TransposeMatrix(r, t);
                multmat(r);
                break;
            }
            }
            zrmatrix got;
            fresh.GetModelMatrix(got);
            for (int a = 0; a < 4; a++)
                for (int b = 0; b < 4; b++)
                    ASSERT_NEAR(got[a][b], matrix_stack_top()[a][b], 1e-5f) << s.op;
        }
        ReplayHere();
    }
}

TEST_F(ProxyFixture, EffectProxiesRecordTheirSetters)
{
    class Program : public ZRGLEffect {
    public:
        int SetData(ZRGLBindIter* b, const void* d, unsigned n, ZRGL* gl, int) override
        {
            got.assign(static_cast<const char*>(d), static_cast<const char*>(d) + n);
            word = b->data[1];
            nullgl = gl == nullptr;
            return 1;
        }
        int SetIData(ZRGLBindIter*, const void*, unsigned, ZRGL*, int) override { return 1; }
        int SetVector4(ZRGLBindIter*, const float* v, ZRGL*, int e) override
        {
            vec.assign(v, v + 4);
            element = e;
            return 1;
        }
        int SetVector3(ZRGLBindIter*, const float*, ZRGL*, int) override { return 1; }
        int SetVector2(ZRGLBindIter*, const float*, ZRGL*, int) override { return 1; }
        int SetVector1(ZRGLBindIter*, const float*, ZRGL*, int) override { return 1; }
        int SetMatrix(ZRGLBindIter*, const float*, ZRGL*, int) override { return 1; }
        int SetTexture(ZRGLBindIter*, const ZRGLTexture*, int, ZRGL*) override { return 1; }
        int SetConstantBuffer(ZRGLBindIter*, ZRGLCB*, ZRGL*) override { return 1; }
        int GetBindByName(const char*, ZRGLBindIter* b) override
        {
            b->data[0] = 5;
            b->data[1] = uint32_t(-1);
            return 1;
        }
        void FreeBindIter(ZRGLBindIter*) override {}
        int IsBindValid(ZRGLBindIter*, ZRGL*) override { return 1; }
        const char* GetProgramName() override { return "prog"; }
        void DumpShaderCode(const char*) override {}
        std::string got;
        std::vector<float> vec;
        uint32_t word = 0;
        int element = -1;
        bool nullgl = false;
    } program;

    ZRGLEffect_Proxy* fx = CreateEffectProxy(&proxy, &program);
    EXPECT_EQ(fx->dxflag, 0);
    EXPECT_STREQ(fx->GetProgramName(), "prog");
    ZRGLBindIter bind{};
    ASSERT_EQ(fx->GetBindByName("x", &bind), 1);
    // The bind word chosen by the fog switch: word 1 (negative) while fog is on.
    EXPECT_EQ(fx->IsBindValid(&bind, &proxy), 1);
    proxy.FogEnable(1);
    EXPECT_EQ(fx->IsBindValid(&bind, &proxy), 0);
    uint32_t before = RecordedBytes(proxy);
    EXPECT_EQ(fx->SetData(&bind, nullptr, 4, &proxy, 0), 0);
    EXPECT_EQ(RecordedBytes(proxy), before);
    char data[] = "abcdef";
    EXPECT_EQ(fx->SetData(&bind, data, 6, &proxy, 0), 1);
    EXPECT_EQ(RecordedBytes(proxy) - before, 48u);
    float v[4] = {1, 2, 3, 4};
    EXPECT_EQ(fx->SetVector4(&bind, v, &proxy, 3), 1);
    EXPECT_EQ(RecordedBytes(proxy) - before, 112u);
    data[0] = 'z';
    v[0] = 9;
    EXPECT_TRUE(program.got.empty());  // nothing reaches the program while recording
    ReplayHere();
    EXPECT_EQ(program.got, "abcdef");
    EXPECT_EQ(program.word, uint32_t(-1));
    EXPECT_TRUE(program.nullgl);
    EXPECT_EQ(program.vec, (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(program.element, 3);
    DestroyEffectProxy(&proxy, fx);
}

TEST_F(ProxyFixture, SynchronousCallsAnswerAfterTheirReplay)
{
    std::thread::id renderid;
    std::thread render([&] {
        renderid = std::this_thread::get_id();
        // Replays until the clipboard call's buffer has gone through.
        while (driver.SlotsOn(std::this_thread::get_id()).empty())
            proxy.RenderFrame();
    });
    EXPECT_EQ(proxy.GetClipboardText(), nullptr);
    render.join();
    EXPECT_EQ(driver.SlotsOn(renderid),
              (std::vector<int>{RecordingRenderer::kGetClipboardText, RecordingRenderer::kGetPolys,
                                RecordingRenderer::kGetVerts}));
}

TEST(ZRGLProxyDeathTest, UnsupportedOperationsEndTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CapturingRenderer driver;
    ZRGL_Proxy proxy;
    proxy.Attach(&driver);
    // The assertion routine prints to standard output.
    EXPECT_DEATH({ dup2(2, 1); proxy.SetMode(0, "x"); }, "zr/supervisor/zrgl_proxy.func:[0-9]+\nExpression: false");
    EXPECT_DEATH({ dup2(2, 1); proxy.DepthEnable(1); }, "zrgl_proxy.func");
    EXPECT_DEATH({ dup2(2, 1); proxy.IsEnabled(ZRGL_ENABLE(3)); }, "zrgl_proxy.func");
    EXPECT_DEATH({ dup2(2, 1); proxy.Do(2, nullptr); }, "zrgl_proxy.func");
    EXPECT_DEATH({ dup2(2, 1); proxy.SetCamera(ZRGL_EYE_MAIN, nullptr, nullptr, nullptr); }, "pos!=NULL");
    ZRGLVB* vb = proxy.CreateVertexBuffer(1, 4, 2, 0);
    EXPECT_DEATH({ dup2(2, 1); vb->BufferData(4, nullptr, 0); }, "zrgl_proxy.func");
    proxy.DestroyVertexBuffer(vb);  // released with the proxy
}

namespace {
struct InputLog {
    std::vector<std::string> events;
};
void LogChar(unsigned char c, void* u) { static_cast<InputLog*>(u)->events.push_back("c" + std::to_string(c)); }
void LogKey(int key, int pressed, unsigned mods, void* u)
{
    static_cast<InputLog*>(u)->events.push_back("k" + std::to_string(key) + "," + std::to_string(pressed) + "," +
                                                std::to_string(mods));
}
void LogMove(float x, float, float, float, unsigned flags, void* u)
{
    static_cast<InputLog*>(u)->events.push_back("m" + std::to_string(int(x)) + "," + std::to_string(flags));
}
void LogButton(int button, float x, float, float, float, unsigned, void* u)
{
    static_cast<InputLog*>(u)->events.push_back("b" + std::to_string(button) + "," + std::to_string(int(x)));
}
}  // namespace

TEST_F(ProxyFixture, InputQueuedOnTheRenderThreadReachesTheGamePump)
{
    InputLog log, other;
    proxy.CharCallback(&LogChar, &log);
    proxy.KeyCallback(&LogKey, &log);
    proxy.MouseMoveCallback(&LogMove, &other);
    proxy.MouseButtonCallback(&LogButton, &other);
    // The driver's callbacks are the proxy's queue functions.
    ASSERT_NE(driver.m_keyfunc, nullptr);
    EXPECT_EQ(driver.m_keyuser, &proxy);
    auto onRenderThread = [&](auto fn) { std::thread(fn).join(); };

    onRenderThread([&] {
        driver.m_charfunc('a', driver.m_charuser);  // dropped: character input is off
        driver.m_keyfunc(30, 1, ZRGL_MOD_SHIFT, driver.m_keyuser);
        driver.m_mousemovefunc(5, 0, 0, 0, 0, driver.m_mousemoveuser);
        driver.m_mousemovefunc(6, 0, 0, 0, 0x8000000, driver.m_mousemoveuser);  // dropped: not captured
        driver.m_mousebuttonfunc(ZRGL_MOUSE_LEFT | ZRGL_MOUSE_PRESS, 7, 0, 0, 0, 0, driver.m_mousebuttonuser);
    });
    EXPECT_EQ(proxy.GameMsgPump(0), 1);
    EXPECT_EQ(log.events, (std::vector<std::string>{"k30,1,2147483648"}));
    EXPECT_EQ(other.events, (std::vector<std::string>{"m5,0", "b9,7"}));

    // With capture on, only relative motion passes; with CaptureChar characters arrive.
    proxy.CaptureMouse(1);
    proxy.CaptureChar(1);
    log.events.clear();
    other.events.clear();
    onRenderThread([&] {
        driver.m_mousemovefunc(5, 0, 0, 0, 0, driver.m_mousemoveuser);
        driver.m_mousemovefunc(6, 0, 0, 0, 0x8000000, driver.m_mousemoveuser);
        driver.m_charfunc('b', driver.m_charuser);
        driver.m_keyfunc(30, 0, 0, driver.m_keyuser);
    });
    proxy.GameMsgPump(0);
    EXPECT_EQ(log.events, (std::vector<std::string>{"c98", "k30,0,0"}));
    EXPECT_EQ(other.events, (std::vector<std::string>{"m6,134217728"}));

    // The key ring holds 255 events; the 256th is reported and lost.
    log.events.clear();
    testing::internal::CaptureStdout();
    onRenderThread([&] {
        for (int i = 0; i < 256; i++)
            driver.m_keyfunc(i, 1, 0xAB, driver.m_keyuser);
        for (int i = 0; i < 300; i++)
            driver.m_mousebuttonfunc(16, float(i), 0, 0, 0, 0, driver.m_mousebuttonuser);
    });
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "key event queue is full: keyevent(255,000000ab)\n");
    other.events.clear();
    proxy.GameMsgPump(0);
    ASSERT_EQ(log.events.size(), 255u);
    EXPECT_EQ(log.events.front(), "k0,1,171");
    EXPECT_EQ(log.events.back(), "k254,1,171");
    EXPECT_EQ(other.events.size(), 255u);

    // A new proxy empties the shared rings.
    onRenderThread([&] { driver.m_keyfunc(1, 1, 0, driver.m_keyuser); });
    { ZRGL_Proxy another; }
    log.events.clear();
    proxy.GameMsgPump(0);
    EXPECT_TRUE(log.events.empty());

    // Once the driver's render pump has answered 0 the game pump answers 0 and delivers
    // nothing, without asking the driver.
    driver.pumpanswer = 0;
    onRenderThread([&] {
        EXPECT_EQ(proxy.RenderMsgPump(0), 0);
        driver.m_keyfunc(2, 1, 0, driver.m_keyuser);
    });
    EXPECT_TRUE(proxy.IsQuitting());
    driver.Clear();
    EXPECT_EQ(proxy.GameMsgPump(0), 0);
    EXPECT_TRUE(log.events.empty());
    EXPECT_TRUE(driver.calls.empty());
}

TEST_F(ProxyFixture, AnotherProxysBufferIsReplayedFromInsideThisOne)
{
    ZRGL_Proxy shadow;
    shadow.Attach(&driver);
    shadow.BeginRecording();
    driver.Clear();
    // The other proxy has flushed nothing yet: its replay record does nothing.
    auto drawn = [&] {
        std::vector<int> out;
        for (int s : driver.SlotsOn(std::this_thread::get_id()))
            if (s != RecordingRenderer::kGetPolys && s != RecordingRenderer::kGetVerts)
                out.push_back(s);
        return out;
    };
    proxy.RecordProxyReplay(&shadow);
    ReplayHere();
    EXPECT_TRUE(drawn().empty());

    shadow.CLS(4);
    shadow.Flush();
    proxy.SetClearDepth(1);
    proxy.RecordProxyReplay(&shadow);
    proxy.EndScene();
    ReplayHere();
    using R = RecordingRenderer;
    EXPECT_EQ(drawn(), (std::vector<int>{R::kSetClearDepth, R::kCLS, R::kEndScene}));
    // The other proxy's buffer counts as replayed: its next Flush does not wait.
    shadow.CLS(5);
    shadow.Flush();
    shadow.CLS(6);
    proxy.RecordProxyReplay(&shadow);
    ReplayHere();
    EXPECT_EQ(shadow.RenderFrame(), 0);  // its buffer was replayed through the first proxy
}
