// The shadow maps on the OpenGL 4 plug-in through the program's own loader: casters drawn
// into the atlas directly and, with render proxies, by the shadow worker through the second
// proxy, replayed on the render thread; both runs leave the same texels in the atlas.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

// Has to come before the GL headers: glext.h declares its function prototypes only if this is
// defined when it is read.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/effects/effectinfo.h"
#include "zr/supervisor/mesh/meshobject.h"
#include "zr/supervisor/passes/shadows.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/proxy/zrgl_proxy.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrmesh.h"
#include "zr/supervisor/scene/zrobject.h"
#include "zr/supervisor/mesh/zrprimitive.h"
#include "zr/supervisor/tests/proxyreplay.h"
#include "zr/zrgl/glcore4/glcore4.h"
#include "loaderfolder.h"

namespace {

// "ShaderList" rows of the two shadow shaders.
class ShadowRows : public ZREffectInfoLists {
public:
    // Lists other than "ShaderList" get -1, which keeps them apart from a list that exists with
    // zero rows.
    int GetRowCount(const char* list) override { return std::string(list) == "ShaderList" ? 2 : -1; }
    const char* GetRowString(const char* list, int row, int i) override
    {
        static const char* const kRows[2][3] = {
            {"shaders/shadow.cg", "GenericVPClassFactory", "GenericFPClassFactory"},
            {"shaders/shadowblur.cg", "ShadowBlurVPClassFactory", "ShadowBlurFPClassFactory"}};
        // Keeps the index inside the 2 by 3 table: row 1, column 2 gives
        // "ShadowBlurFPClassFactory", while row 2 or column 3 gives null. The strings are
        // literals, so a returned pointer stays valid after the call.
        if (std::string(list) != "ShaderList" || row < 0 || row > 1 || i < 0 || i > 2)
            return nullptr;
        return kRows[row][i];
    }
};

// Depth from the light camera as a colour (the maps clear to white).
const char* kShadowSource = R"(//!!GLSLvs1.5
in vec3 input_position;
uniform mat4 ModelViewProj_matrix;
out float shadow_depth;
void main()
{
    gl_Position = ModelViewProj_matrix * vec4(input_position, 1.0);
    shadow_depth = gl_Position.z / gl_Position.w * 0.5 + 0.5;
}
//end !!GLSLvs1.5
//!!GLSLfs1.5
in float shadow_depth;
out vec4 fragColor;
void main() { fragColor = vec4(shadow_depth, shadow_depth * shadow_depth, 0.0, 1.0); }
//end !!GLSLfs1.5
)";
// Stands in for a blur with a plain copy: positions pass through as clip coordinates and each
// fragment takes one sample at its own coordinate.
const char* kBlurSource = R"(//!!GLSLvs1.5
in vec3 input_position;
in vec2 input_tex0;
out vec2 blur_uv;
void main() { gl_Position = vec4(input_position.xy, 0.0, 1.0); blur_uv = input_tex0; }
//end !!GLSLvs1.5
//!!GLSLfs1.5
uniform sampler2D BaseTexture;
in vec2 blur_uv;
out vec4 fragColor;
void main() { fragColor = texture(BaseTexture, blur_uv); }
//end !!GLSLfs1.5
)";

// A posted mesh object of a sphere primitive.
struct Ball {
    ZRMeshObject* object = nullptr;
    // Takes its material from the supervisor and posts the object, so a Ball has to be destroyed
    // while that supervisor still exists; Pass resets both balls before it.
    Ball(ZRSupervisor& sup, gvector at, float radius)
    {
        auto* mesh = new ZRMesh;
        mesh->m_radius = radius;
        // ZRmalloc gives raw storage only, so placement new runs the constructor before the sphere
        // generator fills the primitive in.
        auto* prim = static_cast<ZRPrimitive*>(ZRmalloc(sizeof(ZRPrimitive)));
        new (prim) ZRPrimitive;
        GenerateSpherePrimitive(12, 8, true, false, false, prim, radius);
        prim->material = sup.GetMaterial("ball");
        mesh->AddPrimitive(prim, nullptr, nullptr, nullptr, nullptr);
        object = new ZRMeshObject(mesh, nullptr, nullptr);
        object->position = at;
        object->Post(0);
    }
    ~Ball()
    {
        // Undoes the Post(0) of the constructor before the object goes away.
        object->Unpost(0);
        delete object;
    }
};

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body.
// SetUp has already run by then, and TearDown still follows.
#define NEED_DISPLAY()                                                                 \
    if (!getenv("DISPLAY"))                                                            \
    GTEST_SKIP() << "no X display (the CTest command runs this under xvfb-run)"

// Runs the same scene twice through Pass, each time with a new supervisor, window, light and pair
// of balls. The runs share just what SetUp prepares: the folder with its shader files, the row
// list and the global shadow settings.
class GL4Shadows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shadow maps this case draws, stored (a software rasteriser starts without them).
        ASSERT_TRUE(m_folder.Enter("glcore4shadows", 640, 480, "numdynamiclights=10\ndoshadows=1\n"));
        // Each temporary stream closes at the end of its statement, so both files are complete
        // before a supervisor compiles them.
        std::ofstream("shaders/shadow.cg.glcore4") << kShadowSource;
        std::ofstream("shaders/shadowblur.cg.glcore4") << kBlurSource;
        SetEffectInfoLists(&m_rows);
        // Starts from default settings so that values left by another test don't count, then makes
        // each map 128 texels wide, which gives the 256 wide atlas that Pass expects.
        g_zrShadowSettings = ZRShadowSettings();
        g_zrShadowSettings.rshadowmapsize = 128;
    }
    void TearDown() override
    {
        // The list is a member of the fixture, so the global pointer to it is cleared before the
        // fixture is destroyed.
        SetEffectInfoLists(nullptr);
        g_zrShadowSettings = ZRShadowSettings();
        m_folder.Leave();
    }

    // One frame's shadow pass over two balls ahead of the camera; the atlas texels (RGBA).
    std::vector<unsigned char> Pass(bool proxied)
    {
        auto sup = std::make_unique<ZRSupervisor>(nullptr, nullptr);
        // Pass returns a value, so it can't use the ASSERT macros, which return nothing. A failure
        // is recorded and the run goes on.
        EXPECT_NE(sup->GetDirectVideoDriver(), nullptr);
        EXPECT_EQ(sup->OpenWindow("shadows"), 1);
        EXPECT_EQ(sup->CompileShaders(), 1);
        if (sup->GetShadowSwitch() == 0)
            ADD_FAILURE() << "the plug-in reports no shadow maps";
        ZRLight light;
        light.position = gvector(-0.3f, 1.0f, -0.4f);  // light shining down and ahead
        sup->AddLight(&light);
        auto near = std::make_unique<Ball>(*sup, gvector(0, 0, 40), 12.0f);
        auto far = std::make_unique<Ball>(*sup, gvector(30, -10, 200), 40.0f);
        // One body serves both runs: the direct run calls it on this thread, the proxied run on
        // the game thread. The shadow resources are created inside it, so in the proxied run they
        // are made after the effects are attached to the proxy.
        auto frame = [&] {
            if (!sup->GetShadowMap(0))
                sup->CreateShadowResources();
            const gvector p(0, 0, 0), d(0, 0, 1), u(0, 1, 0);
            sup->SetFOV(60);
            sup->SetNearZClip(1);
            sup->SetFarZClip(20000);
            sup->SetCamera(ZRGL_EYE_MAIN, &p, &d, &u);
            ZRGL* gl = sup->GetVideoDriver();
            gl->BeginScene();
            sup->RenderShadowMaps();
            gl->EndScene();
            // The shadow worker may still be recording casters after EndScene, so the frame waits
            // for it before Flip.
            sup->WaitForRenderWorkers();
            gl->Flip();
        };
        if (!proxied) {
            frame();
        } else {
            sup->CreateRenderProxies();
            ZRGL_Proxy* first = sup->GetProxy(0);
            // Set by the game thread and polled by the replay on this thread, hence atomic.
            std::atomic<bool> stop{false};
            std::thread game([&] {
                sup->AttachEffectsToProxy();
                frame();
                // The flush needs this thread to be replaying still, so stop is set only after it
                // returns. With the order reversed, the replay could end first and leave the game
                // thread waiting, and the join below with it.
                first->FlushAndWait();
                stop = true;
            });
            // The render thread is this one: the window's context is current here.
            ReplayUntil(first, stop);
            // The thread uses locals of this block by reference, so it has to end before they do.
            // After the join only this thread touches the supervisor.
            game.join();
        }
        std::vector<unsigned char> texels;
        ZRTexture* atlas = sup->GetShadowMap(0);
        EXPECT_NE(atlas, nullptr);
        if (atlas && atlas->m_texture) {
            ZRGLTexture* t = atlas->m_texture;
            // With proxies the atlas holds a proxy's texture object; the driver's own texture,
            // which has the GL name, is one step further in.
            if (proxied)
                t = reinterpret_cast<ZRGLTexture_Proxy*>(t)->texture;
            EXPECT_EQ(t->width, 256);
            // Four bytes a texel: 256 x 256 x 4 = 262144. Without an atlas the vector stays empty,
            // and the size checks in the test catch that.
            texels.assign(size_t(t->width) * size_t(t->height) * 4, 0);
            glBindTexture(GL_TEXTURE_2D, t->texname);
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        }
        // The light lives on this stack frame and the balls need the supervisor, so all of them go
        // before it does.
        sup->RemoveLight(&light);
        near.reset();
        far.reset();
        sup.reset();
        return texels;
    }

    LoaderFolder m_folder;
    ShadowRows m_rows;
};

}  // namespace

TEST_F(GL4Shadows, TheWorkerLeavesTheSameTexelsAsTheDirectPass)
{
    NEED_DISPLAY();
    const std::vector<unsigned char> direct = Pass(false);
    ASSERT_EQ(direct.size(), 256u * 256u * 4u);
    // The casters darken part of every quarter the balls fall into, and the rest stays white.
    size_t covered = 0, white = 0;
    // Steps a texel at a time and looks at red and green, where the shader puts depth and its
    // square. Depth 0.6 gives about 153 and 92 and counts as covered; the far value 1.0 gives 255
    // in both and counts as white.
    for (size_t i = 0; i < direct.size(); i += 4) {
        if (direct[i] == 255 && direct[i + 1] == 255)
            white++;
        else
            covered++;
    }
    EXPECT_GT(covered, 200u);
    // The two counts add up to 65536, so this holds the covered part below half of the atlas.
    EXPECT_GT(white, covered);
    const std::vector<unsigned char> worker = Pass(true);
    ASSERT_EQ(worker.size(), direct.size());
    size_t differing = 0;
    // Counts bytes, not texels, and allows no tolerance. The loop indexes both vectors by the
    // length of the first, which is why the sizes are asserted equal before it.
    for (size_t i = 0; i < direct.size(); i++)
        differing += direct[i] != worker[i];
    EXPECT_EQ(differing, 0u);
}
