// A generated sphere as a mesh object, drawn by the driver from its own vertex and index
// buffers: the frame against the stored reference image (ImageMagick's compare), and the
// same scene recorded through the render proxy and replayed gives the same pixels.
#include "gl_fixture.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "zr/display/gimage.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/core/driverinfo.h"
#include "zr/supervisor/mesh/meshobject.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/proxy/zrgl_proxy.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrmesh.h"
#include "zr/supervisor/scene/zrobject.h"
#include "zr/supervisor/mesh/zrprimitive.h"

namespace {

// The supervisor takes the fixture's open driver as its renderer; the fixture destroys it.
OpenGLES* g_openDriver = nullptr;
void* TakeOpenDriver(void*) { return static_cast<ZRGL*>(g_openDriver); }
void KeepDriver(void*) {}
DriverInfo g_driverRecord = {"OpenGL 4 mesh test", kZRRendererMajorVersion, 0, ZRDRIVER_RENDERER, 1,
                             TakeOpenDriver, KeepDriver, nullptr};

// The answer of a shell command and its first output line.
int RunShell(const std::string& cmd, std::string* line = nullptr)
{
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p)
        return -1;
    char buf[256] = {};
    if (fgets(buf, sizeof buf, p) && line)
        *line = buf;
    while (fgets(buf, sizeof buf, p)) {
    }
    const int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class GL4Mesh : public GL4Test {
protected:
    void SetUp() override
    {
        GL4Test::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(Open());
        g_openDriver = drv;
        sup = std::make_unique<ZRSupervisor>();
        static DriverInfo* records[] = {&g_driverRecord, nullptr};
        sup->RegisterDrivers(records, nullptr);
        ASSERT_TRUE(sup->SetVideoDriver(&g_driverRecord));
        ASSERT_EQ(sup->GetVideoDriver(), static_cast<ZRGL*>(drv));

        // A lit sphere of radius 1 with normals and texture coordinates, 4 units ahead.
        auto* prim = static_cast<ZRPrimitive*>(ZRmalloc(sizeof(ZRPrimitive)));
        std::memset(prim, 0, sizeof *prim);
        GenerateSpherePrimitive(24, 16, true, true, false, prim, 1.0f);
        ZRMaterial* m = sup->GetMaterial("sphere");
        m->diffuse = gcolor(0.9f, 0.5f, 0.2f, 1);
        m->specular = gcolor(0.4f, 0.4f, 0.4f, 1);
        m->specularpower = 12;
        prim->material = m;
        mesh = new ZRMesh;
        mesh->m_radius = 1;
        mesh->m_sqradius = 1;
        mesh->AddPrimitive(prim, nullptr, nullptr, nullptr, nullptr);
        mesh->CreateBuffers();
        object = std::make_unique<ZRMeshObject>(mesh, nullptr, nullptr);
        object->position = gvector(0.3f, -0.2f, -4.0f);
        light.position = gvector(0.5f, 0.7f, 1.0f);
        light.color[0] = light.color[1] = light.color[2] = 1.0f;
    }
    void TearDown() override
    {
        object.reset();  // the mesh goes with its last reference, buffers included
        sup.reset();
        g_openDriver = nullptr;
        GL4Test::TearDown();
    }
    // One frame of the scene into gl: the camera at the origin looking down -z.
    void DrawScene(ZRGL* gl)
    {
        gl->BeginScene();
        gl->SetClearColor(0, 0, 0.1f, 1);
        gl->CLS(3);
        gvector pos(0, 0, 0), dir(0, 0, -1), up(0, 1, 0);
        gl->SetCamera(ZRGL_EYE_MAIN, &pos, &dir, &up);
        gl->SetTextureTransform(-1);
        gl->IdentityMatrix();
        const int index = gl->AddLight(&light);
        gl->SetAmbientLight(0.15f, 0.15f, 0.2f);
        object->RenderImmediate(gl, 0, true);
        gl->RemoveLight(index);
        gl->EndScene();
    }
    std::vector<uint8_t> Frame(unsigned& pitch)
    {
        const uint8_t* b = static_cast<const uint8_t*>(drv->GetBuffer(pitch));
        return std::vector<uint8_t>(b, b + size_t(pitch) * size_t(drv->m_height));
    }
    std::unique_ptr<ZRSupervisor> sup;
    ZRMesh* mesh = nullptr;
    std::unique_ptr<ZRMeshObject> object;
    ZRLight light;
};

}  // namespace

TEST_F(GL4Mesh, GeneratedSphereMatchesItsReferenceAndTheProxiedFrame)
{
    ASSERT_EQ(mesh->m_opaque.size(), 1u);
    ASSERT_TRUE(mesh->m_opaque[0]->vb);  // drawn from the driver's buffers
    ASSERT_TRUE(mesh->m_opaque[0]->ib);
    DrawScene(drv);
    unsigned pitch = 0;
    const std::vector<uint8_t> direct = Frame(pitch);
    const int w = drv->m_width, h = drv->m_height;

    // The sphere is drawn lit: a bright side towards the light, a dim one away from it, the
    // clear colour around it.
    auto at = [&](const std::vector<uint8_t>& f, int x, int y) { return &f[size_t(h - 1 - y) * pitch + size_t(x) * 4]; };
    int lit = 0, background = 0;
    for (int y = 0; y < h; y += 4)
        for (int x = 0; x < w; x += 4) {
            const uint8_t* p = at(direct, x, y);
            if (p[2] > 150 && p[2] > p[0])
                lit++;
            if (p[0] >= 25 && p[0] <= 26 && p[1] == 0 && p[2] == 0)
                background++;
        }
    EXPECT_GT(lit, 200);
    EXPECT_GT(background, w * h / 32);

    // The frame against the stored image: no pixel differs.
    const std::string out = (std::filesystem::current_path() / "mesh_sphere.png").string();
    ASSERT_EQ(WritePNGFile(out.c_str(), w, h, int(pitch), 32, direct.data(), true, true), 1);
    const std::string ref = std::string(KR_TEST_DIR) + "/reference/mesh_sphere.png";
    if (getenv("KR_WRITE_REFERENCE")) {
        std::filesystem::copy_file(out, ref, std::filesystem::copy_options::overwrite_existing);
    } else if (RunShell("command -v compare") == 0) {
        std::string answer;
        RunShell("compare -metric AE '" + ref + "' '" + out + "' null:", &answer);
        EXPECT_EQ(answer, "0") << "differing pixels against " << ref << " (this frame: " << out << ")";
    }

    // Through the render proxy: the buffers are remade through it, the scene is recorded and
    // replayed here into the same driver.
    // (A white frame first: a replay that drew nothing would not leave the direct picture.)
    drv->SetClearColor(1, 1, 1, 1);
    drv->CLS(3);
    mesh->ReleaseBuffers();
    sup->CreateRenderProxies();
    ZRGL_Proxy* proxy = sup->GetProxy(0);
    ASSERT_EQ(sup->GetVideoDriver(), static_cast<ZRGL*>(proxy));
    proxy->BeginRecording();
    mesh->CreateBuffers();
    ASSERT_TRUE(mesh->m_opaque[0]->vb);
    DrawScene(proxy);
    proxy->Flush();
    while (proxy->RenderFrame()) {
    }
    const std::vector<uint8_t> proxied = Frame(pitch);
    int differing = 0;
    for (int y = 0; y < h; y++)
        differing += std::memcmp(at(direct, 0, y), at(proxied, 0, y), size_t(w) * 4) != 0;
    EXPECT_EQ(differing, 0) << "rows differ between the direct and the proxied frame";

    // The buffers go through the proxy too (the mesh is deleted while it is the interface).
    object.reset();
    proxy->Flush();
    while (proxy->RenderFrame()) {
    }
}

// A frame recorded into several command buffers through the proxy: the material is set in
// the first buffer only and still draws the later buffers' quads (the proxy gives it again
// in each buffer; the driver keeps only the pointer it was last given).
TEST_F(GL4Mesh, AProxiedFrameOfSeveralBuffersKeepsItsMaterial)
{
    ZRMaterial mat;
    mat.diffuse = gcolor(0.2f, 0.6f, 0.9f, 1);
    float pos[3][12];
    ZRPrimitive quads[3]{};
    for (int k = 0; k < 3; k++) {
        const float x0 = -0.9f + 0.6f * float(k), x1 = x0 + 0.5f;
        const float p[12] = {x0, -0.3f, -3, x1, -0.3f, -3, x1, 0.3f, -3, x0, 0.3f, -3};
        std::memcpy(pos[k], p, sizeof p);
        quads[k].type = ZRPRIM_TRIFAN;
        quads[k].numitems = 4;
        quads[k].positions = pos[k];
        quads[k].material = &mat;
    }
    auto frame = [&](ZRGL* gl, ZRGL_Proxy* proxy) {
        auto flush = [&] {
            if (proxy) {
                proxy->Flush();
                while (proxy->RenderFrame()) {
                }
            }
        };
        gl->BeginScene();
        gl->SetClearColor(0, 0, 0, 1);
        gl->CLS(3);
        gvector eye(0, 0, 0), dir(0, 0, -1), up(0, 1, 0);
        gl->SetCamera(ZRGL_EYE_MAIN, &eye, &dir, &up);
        gl->SetTextureTransform(-1);
        gl->IdentityMatrix();
        gl->SetMaterial(&mat);
        for (ZRPrimitive& q : quads) {
            gl->RenderPrimitive(&q, 1);
            flush();  // each quad in a buffer of its own
        }
        gl->EndScene();
        flush();
    };
    frame(drv, nullptr);
    unsigned pitch = 0;
    const std::vector<uint8_t> direct = Frame(pitch);
    const int w = drv->m_width, h = drv->m_height;
    // Three quads of the material's colour.
    int coloured = 0;
    for (int x = 0; x < w; x += 2) {
        const uint8_t* p = &direct[size_t(h / 2) * pitch + size_t(x) * 4];
        coloured += std::abs(p[0] - 230) <= 2 && std::abs(p[1] - 153) <= 2 && std::abs(p[2] - 51) <= 2;
    }
    EXPECT_GT(coloured, w / 8);

    drv->SetClearColor(1, 1, 1, 1);
    drv->CLS(3);
    mesh->ReleaseBuffers();  // the sphere's buffers belong to the driver, not to the proxy
    sup->CreateRenderProxies();
    ZRGL_Proxy* proxy = sup->GetProxy(0);
    proxy->BeginRecording();
    frame(proxy, proxy);
    const std::vector<uint8_t> proxied = Frame(pitch);
    EXPECT_EQ(0, std::memcmp(direct.data(), proxied.data(), direct.size()))
        << "the proxied frame of several buffers differs from the direct one";
    object.reset();
    proxy->Flush();
    while (proxy->RenderFrame()) {
    }
}

// The level of detail chosen from the camera: near, the main sphere (orange); far, the
// coarse second-level sphere (green); each frame the same directly and through the proxy.
TEST_F(GL4Mesh, LevelOfDetailChosenFromTheCameraDrawsTheSameThroughTheProxy)
{
    auto* coarse = static_cast<ZRPrimitive*>(ZRmalloc(sizeof(ZRPrimitive)));
    std::memset(coarse, 0, sizeof *coarse);
    GenerateSpherePrimitive(6, 4, true, true, false, coarse, 1.0f);
    ZRMaterial* green = sup->GetMaterial("coarse");
    green->diffuse = gcolor(0.1f, 0.9f, 0.2f, 1);
    coarse->material = green;
    auto* lod2 = new ZRMesh;
    lod2->m_radius = lod2->m_sqradius = 1;
    lod2->AddPrimitive(coarse, nullptr, nullptr, nullptr, nullptr);
    lod2->CreateBuffers();
    mesh->NewInstance();  // the object below takes the references it is given
    object = std::make_unique<ZRMeshObject>(mesh, nullptr, lod2);
    ASSERT_EQ(object->m_lods.size(), 2u);
    const float fovtan = sup->GetFOVTan();
    ASSERT_GT(fovtan, 0.0f);
    // Metric R / (D tan(fov/2)): 0.1 near, 0.01 far (below the second level's 0.02).
    const float nearD = 1.0f / (0.1f * fovtan), farD = 1.0f / (0.01f * fovtan);

    auto draw = [&](ZRGL* gl, float distance) {
        gl->BeginScene();
        gl->SetClearColor(0, 0, 0, 1);
        gl->CLS(3);
        gvector eye(0, 0, 0), dir(0, 0, -1), up(0, 1, 0);
        sup->SetCamera(ZRGL_EYE_MAIN, &eye, &dir, &up);
        gl->SetTextureTransform(-1);
        gl->IdentityMatrix();
        const int index = gl->AddLight(&light);
        gl->SetAmbientLight(0.3f, 0.3f, 0.3f);
        object->position = gvector(0, 0, -distance);
        object->RenderImmediate(gl, 0, false);
        gl->RemoveLight(index);
        gl->EndScene();
    };
    // The colour at the middle of the screen and which mesh the object chose.
    auto middle = [&](const std::vector<uint8_t>& f, unsigned pitch) {
        return &f[size_t(drv->m_height / 2) * pitch + size_t(drv->m_width / 2) * 4];
    };
    unsigned pitch = 0;
    draw(drv, nearD);
    const std::vector<uint8_t> nearDirect = Frame(pitch);
    EXPECT_GT(middle(nearDirect, pitch)[2], middle(nearDirect, pitch)[1]);  // orange: red over green
    draw(drv, farD);
    const std::vector<uint8_t> farDirect = Frame(pitch);
    EXPECT_GT(middle(farDirect, pitch)[1], middle(farDirect, pitch)[2]);  // green
    EXPECT_EQ(object->ComputeLOD().first, lod2);

    mesh->ReleaseBuffers();
    lod2->ReleaseBuffers();
    sup->CreateRenderProxies();
    ZRGL_Proxy* proxy = sup->GetProxy(0);
    proxy->BeginRecording();
    mesh->CreateBuffers();
    lod2->CreateBuffers();
    auto replay = [&] {
        proxy->Flush();
        while (proxy->RenderFrame()) {
        }
    };
    for (auto [distance, direct] : {std::pair{nearD, &nearDirect}, std::pair{farD, &farDirect}}) {
        drv->SetClearColor(1, 1, 1, 1);
        drv->CLS(3);
        draw(proxy, distance);
        replay();
        const std::vector<uint8_t> proxied = Frame(pitch);
        EXPECT_EQ(0, std::memcmp(direct->data(), proxied.data(), proxied.size())) << "at distance " << distance;
    }
    object.reset();
    replay();
}

// The proxy answers GetModelMatrix from its own mirror of the model stack, at once; after the
// replay the driver's own matrix is the same, for every sequence of the table (25 pushes,
// past the stack's depth, included).
TEST_F(GL4Mesh, ProxyModelMatrixMirrorEqualsTheDriverAfterEachSequence)
{
    enum Op { Push, Pop, Identity, Translate, Rotate, Euler, Scale, Multiply };
    const std::vector<std::vector<Op>> sequences = {
        {Translate, Rotate, Scale},
        {Push, Translate, Push, Euler, Pop, Scale},
        {Identity, Euler, Translate, Multiply},
        std::vector<Op>(25, Push),
        [] {
            std::vector<Op> s(25, Push);
            s.insert(s.end(), {Translate, Euler});
            s.insert(s.end(), 26, Pop);
            s.push_back(Rotate);
            return s;
        }(),
        {Pop, Pop, Translate},  // popping an empty stack
    };
    ZRGL_Proxy proxy;
    proxy.Attach(drv);
    proxy.BeginRecording();
    proxy.IdentityMatrix();  // the driver's stack starts from nothing before its first frame
    auto apply = [](ZRGL* gl, Op op, int k) {
        const float f = 0.1f * float(k + 1);
        switch (op) {
        case Push: gl->PushMatrix(); break;
        case Pop: gl->PopMatrix(); break;
        case Identity: gl->IdentityMatrix(); break;
        case Translate: gl->TranslateMatrix(gvector(f, -2 * f, 3 * f)); break;
        case Rotate: gl->RotateMatrix(quaternion(0.2f, 0.3f, -0.1f, 0.927f)); break;
        case Euler: gl->RotateEulerMatrix(37.0f * f, gvector(0.3f, 0.9f, 0.3f)); break;
        case Scale: gl->ScaleMatrix(gvector(1 + f, 2 - f, 1.5f)); break;
        case Multiply: {
            zrmatrix m = {{1, f, 0, 2}, {0, 1, 0, -1}, {f, 0, 1, 0.5f}, {0, 0, 0, 1}};
            gl->MultiplyMatrix(m);
            break;
        }
        }
    };
    int n = 0;
    for (const auto& seq : sequences) {
        SCOPED_TRACE("sequence " + std::to_string(n++));
        for (size_t k = 0; k < seq.size(); k++)
            apply(&proxy, seq[k], int(k));
        zrmatrix mirrored;
        proxy.GetModelMatrix(mirrored);
        proxy.Flush();
        while (proxy.RenderFrame()) {
        }
        zrmatrix driver;
        drv->GetModelMatrix(driver);
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++)
                EXPECT_NEAR(mirrored[r][c], driver[r][c], 1e-5f) << r << "," << c;
    }
}
