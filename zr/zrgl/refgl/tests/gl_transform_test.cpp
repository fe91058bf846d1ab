// Viewports, camera and matrices against GL's own state and GLM; lights and fog by glGet.
#include "gl_fixture.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "zr/display/gimage.h"

#include "zr/supervisor/scene/zrobject.h"

// Copies a GL matrix into the driver's row-first layout, so that translation lands in the last
// column: m[12] becomes out[0][3].
static void GLMatrix(GLenum which, zrmatrix& out)
{
    float m[16];
    glGetFloatv(which, m);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            out[r][c] = m[c * 4 + r];  // GL is column-major
}

// b is the reference. The tolerance is absolute for entries up to 1 and grows with larger ones, so
// an entry of 200 may differ by 0.02.
static void ExpectNear(const zrmatrix& a, const zrmatrix& b, float tol = 1e-4f)
{
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_NEAR(a[r][c], b[r][c], tol * std::max(1.0f, std::fabs(b[r][c]))) << r << "," << c;
}

// Gives x, y, width and height in pixels, with y counted from the bottom edge as GL does.
static void Viewport(int out[4]) { glGetIntegerv(GL_VIEWPORT, out); }

TEST_F(RefTest, CameraProjectionMatchesGLUAndGLM)
{
    ASSERT_TRUE(Open(1024, 768));
    drv->SetViewport(0, 0, 1, 1);
    drv->SetNearZClip(1);
    drv->SetFarZClip(20000);
    gvector pos(10, 20, 30), dir(0, 0, 1), up(0, 1, 0);
    drv->SetCamera(ZRGL_RenderEyeTypes(0), &pos, &dir, &up);
    float p[16];
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    // The field of view is 60 degrees without a call to SetFOV. cot(30) = 1.7320508 times 768 /
    // 1024 gives 1.299038, and the depth terms are -20001 / 19999 and -40000 / 19999.
    EXPECT_NEAR(p[0], 1.299038f, 1e-5f);
    EXPECT_NEAR(p[10], -1.000100f, 1e-5f);
    EXPECT_NEAR(p[14], -2.000100f, 1e-4f);
    zrmatrix gl, mine;
    GLMatrix(GL_PROJECTION_MATRIX, gl);
    drv->GetProjectionMatrix(ZRGL_RenderEyeTypes(0), mine);
    ExpectNear(mine, gl);
    // This GLM form is right-handed with depth from -1 to 1, the convention of GL's own
    // projection.
    const glm::mat4 g = glm::perspectiveRH_NO(glm::radians(60.0f), 1024.0f / 768.0f, 1.0f, 20000.0f);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_NEAR(mine[r][c], g[c][r], 1e-4f);
    // GL's model-view is the view; the driver's view copy agrees and the model starts empty.
    zrmatrix view, mv, model, ident;
    GLMatrix(GL_MODELVIEW_MATRIX, mv);
    drv->GetViewMatrix(ZRGL_RenderEyeTypes(0), view);
    ExpectNear(view, mv);
    drv->GetModelMatrix(model);
    identitymat(ident);
    ExpectNear(model, ident);
    // Mirrored in x: glm's look-at with x negated.
    const glm::mat4 la = glm::scale(glm::mat4(1), glm::vec3(-1, 1, 1)) *
                         glm::lookAtRH(glm::vec3(10, 20, 30), glm::vec3(10, 20, 31), glm::vec3(0, 1, 0));
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_NEAR(view[r][c], la[c][r], 1e-4f);
    gvector right = OpenGLRef::camright;
    EXPECT_FLOAT_EQ(right.x, -1.0f);  // (0,0,1) x (0,1,0)

    // Near and far change only the depth terms.
    drv->SetFarZClip(100);
    GLMatrix(GL_PROJECTION_MATRIX, gl);
    // With near still 1 and far now 100, the term is -(100 + 1) / (100 - 1).
    EXPECT_NEAR(gl[2][2], -101.0f / 99.0f, 1e-5f);
    EXPECT_NEAR(gl[0][0], 1.299038f, 1e-5f);
    // SetAspect stores the reciprocal.
    drv->SetAspect(0.75f);
    EXPECT_NEAR(drv->aspect, 1.33333f, 1e-4f);
}

TEST_F(RefTest, ViewportsFlipYAndFollowThe2DOffset)
{
    ASSERT_TRUE(Open(1024, 768));
    // The input is in fractions with y measured from the top, while GL measures from the bottom.
    // The GL y is (1 - y - h) * 768, so the upper half {0, 0, 1, 0.5} starts at 384 and the lower
    // half at 0.
    struct Case {
        float x, y, w, h;
        int gl[4];
    } cases[] = {
        {0, 0, 1, 1, {0, 0, 1024, 768}},
        {0, 0.5f, 1, 0.5f, {0, 0, 1024, 384}},
        {0, 0, 1, 0.5f, {0, 384, 1024, 384}},
        {0.25f, 0.25f, 0.5f, 0.5f, {256, 192, 512, 384}},
    };
    for (const Case& c : cases) {
        drv->SetViewport(c.x, c.y, c.w, c.h);
        int v[4];
        Viewport(v);
        EXPECT_EQ((std::vector<int>(v, v + 4)), (std::vector<int>(c.gl, c.gl + 4))) << c.y << " " << c.h;
    }
    drv->SetViewport(0, 0, 1, 1);
    EXPECT_NEAR(drv->aspect, 1.3333f, 1e-3f);
    // A width of 0 has no usable ratio, so the aspect must become 1.
    drv->SetViewport(0, 0, 0, 1);
    EXPECT_EQ(drv->aspect, 1.0f);
    drv->SetViewport(0, 0, 1, 1);
    drv->Set2DOffset(10, 5);
    int v[4];
    Viewport(v);
    // The offset also runs downwards in y, so 10, 5 moves the GL viewport by +10 and -5 and leaves
    // its size alone.
    EXPECT_EQ((std::vector<int>(v, v + 4)), (std::vector<int>{10, -5, 1024, 768}));
    float ox = 0, oy = 0;
    drv->Get2DOffset(ox, oy);
    EXPECT_EQ(ox, 10);
    EXPECT_EQ(oy, 5);
    float f[4];
    drv->GetViewport(f);
    // GetViewport returns the fractions that were set, not pixels.
    EXPECT_EQ(f[2], 1.0f);
}

TEST_F(RefTest, StackOperationsReachTheModelMatrixOnlyOnTheModelView)
{
    ASSERT_TRUE(Open(1024, 768));
    gvector pos(0, 0, 0), dir(0, 0, 1), up(0, 1, 0);
    drv->SetCamera(ZRGL_RenderEyeTypes(0), &pos, &dir, &up);
    zrmatrix before, after, model, view;
    GLMatrix(GL_MODELVIEW_MATRIX, before);
    // No rotation at all for the identity quaternion.
    drv->RotateMatrix(quaternion{0, 0, 0, 1});
    GLMatrix(GL_MODELVIEW_MATRIX, after);
    ExpectNear(after, before);

    // GL's model-view stays view x model through every composition.
    drv->TranslateMatrix(gvector(1, 2, 3));
    // The quaternion is x, y, z, w and holds the half angle: sin(22.5) = 0.3827 and cos(22.5) =
    // 0.9239.
    drv->RotateMatrix(quaternion{0, 0.38268343f, 0, 0.92387953f});  // 45 degrees about y
    drv->RotateEulerMatrix(0.5f, gvector(1, 0, 0));
    drv->ScaleMatrix(gvector(2, 2, 2));
    GLMatrix(GL_MODELVIEW_MATRIX, after);
    drv->GetModelMatrix(model);
    drv->GetViewMatrix(ZRGL_RenderEyeTypes(0), view);
    zrmatrix vm;
    // Multiplies the driver's own two copies as view x model. If one of the calls above had
    // updated only GL or only the driver, the product would differ from GL's matrix.
    multmat(view, model, vm);
    ExpectNear(vm, after);

    // The translation between push and pop must vanish from the driver's model matrix as well as
    // from GL's stack.
    drv->PushMatrix();
    drv->TranslateMatrix(gvector(5, 0, 0));
    drv->PopMatrix();
    drv->GetModelMatrix(vm);
    ExpectNear(vm, model);

    // The texture matrix of unit 1 moves; the model matrix does not.
    drv->SetTextureTransform(1);
    drv->TranslateMatrix(gvector(0.5f, 0, 0));
    zrmatrix tex;
    GLMatrix(GL_TEXTURE_MATRIX, tex);
    EXPECT_NEAR(tex[0][3], 0.5f, 1e-6f);
    drv->GetModelMatrix(vm);
    ExpectNear(vm, model);
    drv->SetTextureTransform(-1);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);

    // Projection builders.
    zrmatrix p;
    drv->ProjectionMatrix(p, 60, 0.75f, 1, 20000);
    EXPECT_NEAR(p[0][0], 1.7320508f * 0.75f, 1e-5f);
    zrmatrix untouched;
    copymat(p, untouched);
    // Near equal to far would divide by zero, so the matrix must be left as it was.
    drv->ProjectionMatrix(p, 60, 0.75f, 5, 5);  // degenerate
    ExpectNear(p, untouched);
    // The two vectors are opposite corners of the box: left, bottom, near and then right, top,
    // far.
    drv->OrthoProjectionMatrix(p, gvector(0, 0, -1), gvector(1024, 768, 1));
    const glm::mat4 o = glm::orthoRH_NO(0.0f, 1024.0f, 0.0f, 768.0f, -1.0f, 1.0f);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_NEAR(p[r][c], o[c][r], 1e-6f);
}

TEST_F(RefTest, ProjectionOffsetReachesGLAtOnce)
{
    ASSERT_TRUE(Open(1024, 768));
    gvector pos(0, 0, 0), dir(0, 0, 1), up(0, 1, 0);
    drv->SetCamera(ZRGL_RenderEyeTypes(0), &pos, &dir, &up);
    // The first vector scales and the second shifts. A scale of 0.5 in x halves the 1.299038
    // entry, and GL is read with no other driver call between.
    drv->SetProjectionOffset(gvector(0.5f, 1, 1), gvector(0.25f, 0, 0));
    zrmatrix gl, mine;
    GLMatrix(GL_PROJECTION_MATRIX, gl);
    drv->GetProjectionMatrix(ZRGL_RenderEyeTypes(0), mine);
    ExpectNear(mine, gl);
    EXPECT_NEAR(mine[0][0], 1.299038f * 0.5f, 1e-5f);
}

TEST_F(RefTest, LightsPerTypeAtMostEight)
{
    ASSERT_TRUE(Open(1024, 768));
    // One light more than the eight slots. The driver hands back the same addresses from GetLight,
    // so the lights must outlive their use by it.
    ZRLight l[9];
    l[0].type = 0;
    l[0].position = gvector(0, 1, 0);
    l[1].type = 1;
    l[1].position = gvector(1, 2, 3);
    l[1].color[0] = 0.5f;
    l[2].type = 2;
    l[2].position = gvector(4, 5, 6);
    l[2].coneangle = 3.1415927f / 6;
    l[2].attenuation[1] = 0.25f;
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(drv->AddLight(&l[i]), i);
    // With the slots full, AddLight reports -1 and replaces nothing.
    EXPECT_EQ(drv->AddLight(&l[8]), -1);
    float v[4];
    glGetLightfv(GL_LIGHT0, GL_POSITION, v);  // eye space: the view is identity-mirrored
    // The fourth component separates the types: 0 makes type 0 a direction, 1 makes type 1 a point
    // in space.
    EXPECT_EQ(v[3], 0.0f);
    glGetLightfv(GL_LIGHT1, GL_POSITION, v);
    EXPECT_EQ(v[3], 1.0f);
    glGetLightfv(GL_LIGHT1, GL_DIFFUSE, v);
    EXPECT_EQ(v[0], 0.5f);
    glGetLightfv(GL_LIGHT1, GL_SPECULAR, v);
    // The one colour of the light is used for both diffuse and specular.
    EXPECT_EQ(v[0], 0.5f);
    glGetLightfv(GL_LIGHT2, GL_SPOT_CUTOFF, v);
    // The cone angle is in radians and GL wants degrees, so pi / 6 must arrive as 30.
    EXPECT_NEAR(v[0], 30.0f, 1e-4f);
    glGetLightfv(GL_LIGHT2, GL_LINEAR_ATTENUATION, v);
    EXPECT_EQ(v[0], 0.25f);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT7));
    drv->EnableLight(7, 0);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT7));
    // Disabling a light switches it off in GL but leaves it in its slot, unlike RemoveLight.
    EXPECT_EQ(drv->GetLight(7), &l[7]);
    drv->RemoveLight(3);
    EXPECT_EQ(drv->GetLight(3), nullptr);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT3));
    drv->RemoveLight(3);  // empty: nothing
    // An empty slot must stay dark, even when it is asked to be enabled.
    drv->EnableLight(3, 1);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT3));
    EXPECT_EQ(drv->GetLight(9), nullptr);
    // The slot freed above is used again, so slot numbers do not shift when a light is removed.
    EXPECT_EQ(drv->AddLight(&l[8]), 3);
    drv->SetAmbientLight(0.1f, 0.2f, 0.3f);
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, v);
    EXPECT_FLOAT_EQ(v[2], 0.3f);
    float r, g, b;
    drv->GetAmbientLight(r, g, b);
    EXPECT_FLOAT_EQ(g, 0.2f);
}

TEST_F(RefTest, FogModesAndTheCachedState)
{
    ASSERT_TRUE(Make());
    // Without a context record the getters answer 0.
    float r = 1, g = 1, b = 1;
    drv->GetAmbientLight(r, g, b);
    EXPECT_EQ(r + g + b, 0.0f);
    EXPECT_EQ(drv->IsFogEnabled(), 0);
    gcolor c;
    drv->GetFogColor(c);
    EXPECT_EQ(c.r + c.g + c.b + c.a, 0.0f);
    drv->FogEnable(1);  // nothing to change yet
    ASSERT_TRUE(Open(1024, 768));
    // 2 and 3 pick the exponential modes; 0, 1 and 4 give GL_LINEAR.
    struct Case {
        int mode;
        GLint gl;
    } cases[] = {{0, GL_LINEAR}, {1, GL_LINEAR}, {2, GL_EXP}, {3, GL_EXP2}, {4, GL_LINEAR}};
    for (const Case& k : cases) {
        drv->FogMode(k.mode);
        GLint m = 0;
        glGetIntegerv(GL_FOG_MODE, &m);
        EXPECT_EQ(m, k.gl) << k.mode;
    }
    drv->FogEnable(1);
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    EXPECT_EQ(drv->IsFogEnabled(), 1);
    drv->FogColor(gcolor(0.5f, 0.25f, 0, 1));
    drv->GetFogColor(c);
    EXPECT_EQ(c.g, 0.25f);
    float v[4];
    glGetFloatv(GL_FOG_COLOR, v);
    EXPECT_EQ(v[0], 0.5f);
    drv->FogStart(10);
    drv->FogEnd(500);
    drv->FogDensity(0.5f);
    glGetFloatv(GL_FOG_END, v);
    EXPECT_EQ(v[0], 500.0f);
    glGetFloatv(GL_FOG_DENSITY, v);
    EXPECT_EQ(v[0], 0.5f);
    drv->FogEnable(0);
    EXPECT_FALSE(glIsEnabled(GL_FOG));
}

// Drawing into a texture is flipped vertically, as on the OpenGL 4 renderer, so that a
// texture drawn here reads the same way there: every camera setter keeps P flipped (the
// driver's and GL's) with the front face counter-clockwise while a texture is the target,
// upright and clockwise on the frame. A caller's own projection is taken as given.
TEST_F(RefTest, CameraSettersKeepTheFlipOfTheCurrentTarget)
{
    ASSERT_TRUE(Open(800, 600));
    std::vector<uint32_t> pixels(64 * 64, 0);
    GImage image;
    image.ptr = pixels.data();
    image.format = GIMAGE_8888;
    image.width = image.height = 64;
    ZRGLTexture* target = drv->NewTexture(&image, kTexRenderTarget);
    image.ptr = nullptr;
    ASSERT_TRUE(target);
    if (!target->fbo)
        GTEST_SKIP() << "no framebuffer objects";
    gvector pos(0, 0, -10), dir(0, 0, 1), up(0, 1, 0);
    // The setters run in this order on one driver and their values add up, so each check sees the
    // projection left by the earlier ones. The name labels a failure.
    const std::pair<const char*, std::function<void()>> setters[] = {
        {"SetCamera", [&] { drv->SetCamera(ZRGL_RenderEyeTypes(0), &pos, &dir, &up); }},
        {"SetFOV", [&] { drv->SetFOV(45.0f); }},
        {"SetAspect", [&] { drv->SetAspect(0.5f); }},
        {"SetProjectionOffset", [&] { drv->SetProjectionOffset(gvector(1, 1, 1), gvector(0.1f, 0.2f, 0)); }},
        {"SetNearZClip", [&] { drv->SetNearZClip(2.0f); }},
        {"SetFarZClip", [&] { drv->SetFarZClip(5000.0f); }},
    };
    // Runs all the setters on the frame first and then with the texture as target.
    for (bool current : {false, true}) {
        drv->SetRenderTarget(current ? target : nullptr, 0);
        for (const auto& [name, set] : setters) {
            SCOPED_TRACE(std::string(name) + (current ? " with a target" : " on the frame"));
            set();
            zrmatrix p, gl;
            drv->GetProjectionMatrix(ZRGL_RenderEyeTypes(0), p);
            GLMatrix(GL_PROJECTION_MATRIX, gl);
            // A negative y scale is the flip, so its sign must follow the target after each
            // setter.
            EXPECT_EQ(p[1][1] < 0, current);
            ExpectNear(gl, p);
            GLint face = 0;
            glGetIntegerv(GL_FRONT_FACE, &face);
            // Flipping y reverses the winding of triangles. The front face has to change with it,
            // or culling would remove the wrong sides.
            EXPECT_EQ(face, current ? GL_CCW : GL_CW);
        }
        drv->SetRenderTarget(nullptr, 0);
        zrmatrix p;
        drv->GetProjectionMatrix(ZRGL_RenderEyeTypes(0), p);
        // Going back to the frame must undo the flip by itself, with no camera setter called in
        // between.
        EXPECT_GT(p[1][1], 0.0f);
    }
    zrmatrix mine;
    identitymat(mine);
    mine[1][1] = 3.0f;
    drv->SetRenderTarget(target, 0);
    // The texture is the target here, yet 3 must read back as 3 and not as -3.
    drv->SetProjectionMatrix(mine);
    zrmatrix p;
    drv->GetProjectionMatrix(ZRGL_RenderEyeTypes(0), p);
    EXPECT_EQ(p[1][1], 3.0f);
    drv->SetRenderTarget(nullptr, 0);
    drv->DeleteTexture(target);
}
