// Render state, viewport, matrices, lights and fog, read back from GL with glGet* where GL
// holds them.
#include "gl_fixture.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <string>

// Each test opens the driver through the fixture, calls its setters and compares the outcome with
// what GL reports, with the driver's own members or with matrices computed by glm. The helpers
// read single GL values, compare matrices across the two index orders and count messages in the
// error log. Several tests write a marker value straight into GL, so that the next driver call
// shows whether it sends state or skips an unchanged one. Steps within a test build on the state
// left by the steps before, so their order matters.
static GLint GetInt(GLenum e)
{
    GLint v = 0;
    glGetIntegerv(e, &v);
    return v;
}

// Fits states with a single value only. The colour mask returns four booleans and would overrun v,
// so it is read into an array where it is needed.
static bool GetBool(GLenum e)
{
    GLboolean v = GL_FALSE;
    glGetBooleanv(e, &v);
    return v == GL_TRUE;
}

// zrmatrix is indexed [row][column] and glm [column][row], hence the swapped indices. The x
// translation, for example, is m[0][3] here and g[3][0] in glm.
static void ExpectMatrixNear(const zrmatrix& m, const glm::mat4& g, float eps)
{
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_NEAR(m[r][c], g[c][r], eps) << "element " << r << "," << c;
}

// Reads the log afresh on every call, and the log accumulates, so counts taken from it are running
// totals within a test.
static std::string ErrLog() { return ReadFile("glcore4err.log"); }

static size_t Count(const std::string& s, const std::string& what)
{
    size_t n = 0;
    // The search resumes one character after the last match, so overlapping matches count too:
    // "aa" is found twice in "aaa".
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1))
        n++;
    return n;
}

TEST_F(GL4Test, ContextSetUpState)
{
    ASSERT_TRUE(Open());
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(GetBool(GL_DEPTH_WRITEMASK));
    EXPECT_EQ(GetInt(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_EQ(GetInt(GL_FRONT_FACE), GL_CW);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(GetInt(GL_BLEND_EQUATION_RGB), GL_FUNC_ADD);
    // Rows of pixel data are taken as tightly packed. With GL's default of 4, a row of five 3-byte
    // pixels would be read as 16 bytes instead of 15, skewing the image.
    EXPECT_EQ(GetInt(GL_UNPACK_ALIGNMENT), 1);
    // A core profile context cannot draw without a bound vertex array object, so set-up has to
    // leave one bound.
    EXPECT_NE(GetInt(GL_VERTEX_ARRAY_BINDING), 0);
    EXPECT_EQ(GetInt(GL_CURRENT_PROGRAM), 0);
    for (unsigned p : drv->m_programs) {
        ASSERT_TRUE(glIsProgram(p));
        GLint ok = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &ok);
        EXPECT_EQ(ok, GL_TRUE);
    }
    // A location of 0 is valid, and -1 means that the linked program has no active uniform of this
    // name, so the checks are for at least 0.
    GLint loc = glGetUniformLocation(drv->m_programs[0], "scaler");
    EXPECT_GE(loc, 0);
    EXPECT_GE(glGetUniformLocation(drv->m_programs[1], "textureAlpha0"), 0);
    EXPECT_GE(glGetUniformLocation(drv->m_programs[3], "mvp"), 0);
    EXPECT_EQ(glGetAttribLocation(drv->m_programs[0], "input_tex0"), 3);
    // The white 1x1 texture.
    ASSERT_TRUE(glIsTexture(drv->m_whitetexture));
    glBindTexture(GL_TEXTURE_2D, drv->m_whitetexture);
    GLint w = 0, filter = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(filter, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The fog defaults.
    gcolor fc;
    drv->GetFogColor(fc);
    EXPECT_EQ(fc.a, 0.0f);
    EXPECT_EQ(drv->IsFogEnabled(), 0);
    EXPECT_FLOAT_EQ(drv->m_fogscale, 0.001f);
}

TEST_F(GL4Test, SetStateAppliesChangedBits)
{
    ASSERT_TRUE(Open());
    drv->SetState(G3D_BLEND | G3D_ADDITIVEBLEND | G3D_ALPHABLEND);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(GetInt(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(GetInt(GL_BLEND_DST_RGB), GL_ONE);  // the additive blend wins
    EXPECT_EQ(Count(ErrLog(), kZRGLBothBlendsMessage), 1u);
    // A marker that none of the blend modes tested here uses. If SetState sent the blend function
    // again, the source factor would return to GL_SRC_ALPHA.
    glBlendFunc(GL_ZERO, GL_ZERO);
    drv->SetState(G3D_BLEND | G3D_ADDITIVEBLEND | G3D_ALPHABLEND);  // nothing newly set ...
    EXPECT_EQ(GetInt(GL_BLEND_SRC_RGB), GL_ZERO);
    EXPECT_EQ(Count(ErrLog(), kZRGLBothBlendsMessage), 2u);  // ... but logged again

    // The two depth bits are negative: setting them switches writing and testing off. State 0
    // therefore means depth test and depth writes on, but blending off.
    drv->SetState(G3D_BLEND | G3D_PREMULALPHA | G3D_NODEPTHWRITE | G3D_NODEPTHTEST);
    EXPECT_EQ(GetInt(GL_BLEND_SRC_RGB), GL_ONE);
    EXPECT_EQ(GetInt(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_FALSE(GetBool(GL_DEPTH_WRITEMASK));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    drv->SetState(0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(GetBool(GL_DEPTH_WRITEMASK));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    drv->SetState(G3D_BLEND | G3D_ALPHABLEND);
    EXPECT_EQ(GetInt(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
    // In both premultiplied modes the colour already contains its alpha, so the source factor is
    // GL_ONE; the modes differ only in the destination factor.
    drv->SetState(G3D_BLEND | G3D_PREMULADDITIVE);
    EXPECT_EQ(GetInt(GL_BLEND_SRC_RGB), GL_ONE);
    EXPECT_EQ(GetInt(GL_BLEND_DST_RGB), GL_ONE);

    // Colour-only writing keeps depth writes off whatever the bits say.
    drv->Enable(ZRGL_WRITEMODE, ZRGL_WRITE_COLORONLY);
    drv->SetState(0);
    EXPECT_FALSE(GetBool(GL_DEPTH_WRITEMASK));
    // Clearing depth switches depth writes back on first.
    EXPECT_EQ(drv->CLS(ZRGL_CLEAR_DEPTH), 1);
    // glClear obeys the depth mask, so with writes off the clear would leave the depth buffer as
    // it was.
    EXPECT_TRUE(GetBool(GL_DEPTH_WRITEMASK));
    // The stored bits have to follow the mask. SetState acts on changed bits, so with a stale bit
    // a later request for G3D_NODEPTHWRITE would look like no change and leave writes on.
    EXPECT_EQ(drv->m_statebits & G3D_NODEPTHWRITE, 0u);
    // Depth-only writing switches colour writes off.
    drv->Enable(ZRGL_WRITEMODE, ZRGL_WRITE_DEPTHONLY);
    // Starts as all on, so the check fails if the query writes nothing.
    GLboolean mask[4] = {1, 1, 1, 1};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_FALSE(mask[0]);
    drv->Enable(ZRGL_WRITEMODE, ZRGL_WRITE_NORMAL);
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && mask[3]);
}

TEST_F(GL4Test, DepthStencilAndBlendCalls)
{
    ASSERT_TRUE(Open());
    drv->DepthWriteEnable(0);
    EXPECT_FALSE(GetBool(GL_DEPTH_WRITEMASK));
    drv->CLS(ZRGL_CLEAR_DEPTH);
    EXPECT_TRUE(GetBool(GL_DEPTH_WRITEMASK));
    drv->DepthEnable(0);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    // Changes GL behind the driver's back; the stored state bit still says that the test is off.
    glEnable(GL_DEPTH_TEST);
    drv->DepthEnable(0);  // no change of the state bit: GL is left alone
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    drv->DepthEnable(1);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));

    // The valid numbers are offsets from GL_NEVER, so 4 gives GL_GREATER. 8 and -1 lie just
    // outside the range on either side and fall back to GL_LEQUAL.
    const struct {
        int f;
        GLenum gl;
    } cmp[] = {{0, GL_NEVER}, {1, GL_LESS}, {4, GL_GREATER}, {7, GL_ALWAYS}, {8, GL_LEQUAL}, {-1, GL_LEQUAL}};
    for (const auto& c : cmp) {
        drv->DepthFunc(ZRGL_CMP_FUNC(c.f));
        EXPECT_EQ(GetInt(GL_DEPTH_FUNC), GLint(c.gl)) << c.f;
    }
    drv->StencilFunc(ZRGL_CMP_FUNC(2), 5, 0xF0);
    EXPECT_EQ(GetInt(GL_STENCIL_FUNC), GL_EQUAL);
    EXPECT_EQ(GetInt(GL_STENCIL_REF), 5);
    EXPECT_EQ(GetInt(GL_STENCIL_VALUE_MASK), 0xF0);
    // The arguments are in the order stencil fail, depth fail, pass. 9 is no known operation and
    // becomes GL_KEEP.
    drv->StencilOp(ZRGL_STENCIL_OP(3), ZRGL_STENCIL_OP(5), ZRGL_STENCIL_OP(9));
    EXPECT_EQ(GetInt(GL_STENCIL_FAIL), GL_INCR);
    EXPECT_EQ(GetInt(GL_STENCIL_PASS_DEPTH_FAIL), GL_INVERT);
    EXPECT_EQ(GetInt(GL_STENCIL_PASS_DEPTH_PASS), GL_KEEP);
    drv->StencilEnable(1);
    EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
    drv->StencilWriteMask(0x0F);
    EXPECT_EQ(GetInt(GL_STENCIL_WRITEMASK), 0x0F);
    EXPECT_EQ(drv->HasStencil(), 0);

    drv->BlendFunc(ZRGL_BLEND_OP(10), ZRGL_BLEND_OP(9));
    EXPECT_EQ(GetInt(GL_BLEND_SRC_RGB), GL_SRC_ALPHA_SATURATE);
    EXPECT_EQ(GetInt(GL_BLEND_DST_RGB), GL_ONE_MINUS_DST_COLOR);
    // An unknown factor becomes GL_ONE while 0 is GL_ZERO, so the fallback cannot be confused with
    // the first entry.
    drv->BlendFunc(ZRGL_BLEND_OP(42), ZRGL_BLEND_OP(0));
    EXPECT_EQ(GetInt(GL_BLEND_SRC_RGB), GL_ONE);
    EXPECT_EQ(GetInt(GL_BLEND_DST_RGB), GL_ZERO);
    drv->BlendEnable(1);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(drv->m_statebits & G3D_BLEND);
    drv->BlendEnable(0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    drv->DepthBias(1.5f, 2.0f);
    EXPECT_TRUE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    GLfloat f = 0;
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &f);
    EXPECT_FLOAT_EQ(f, 1.5f);
    // With a zero second argument the offset is switched off, even though the first is not zero.
    drv->DepthBias(1.0f, 0.0f);
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));

    drv->SetClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    GLfloat cc[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, cc);
    EXPECT_FLOAT_EQ(cc[2], 0.75f);
    drv->SetClearStencil(7);
    EXPECT_EQ(GetInt(GL_STENCIL_CLEAR_VALUE), 7);
}

TEST_F(GL4Test, EnableSwitches)
{
    ASSERT_TRUE(Open());
    EXPECT_EQ(drv->IsEnabled(ZRGL_BUMPMAP), 1);
    EXPECT_EQ(drv->IsEnabled(ZRGL_ENVMAP), 1);
    EXPECT_EQ(drv->IsEnabled(ZRGL_STEREOEYE), 0);
    EXPECT_EQ(drv->IsEnabled(ZRGL_SHADERVERSION), 0x300);
    // The shader version can be read but not set, so the 5 has no effect.
    drv->Enable(ZRGL_SHADERVERSION, 5);
    EXPECT_EQ(drv->IsEnabled(ZRGL_SHADERVERSION), 0x300);
    drv->Enable(ZRGL_VALUE11, 1500);
    EXPECT_EQ(drv->IsEnabled(ZRGL_VALUE11), 1500);
    drv->Enable(ZRGL_VALUE13, 7);
    EXPECT_EQ(drv->IsEnabled(ZRGL_VALUE13), 7);
    // This value is kept as a flag, so 5 reads back as 1, unlike the two values above, which keep
    // their number.
    drv->Enable(ZRGL_VALUE14, 5);
    EXPECT_EQ(drv->IsEnabled(ZRGL_VALUE14), 1);
    drv->Enable(ZRGL_SHADERS, 0);
    EXPECT_EQ(drv->IsEnabled(ZRGL_SHADERS), 0);
    drv->Enable(ZRGL_SHADERS, 1);
    drv->Enable(ZRGL_RENDERPASS, ZRGL_PASS_SHADOW);
    EXPECT_EQ(drv->IsEnabled(ZRGL_RENDERPASS), 4);
    drv->Enable(ZRGL_ETC1, 1);
    EXPECT_EQ(drv->IsEnabled(ZRGL_ETC1), 0);
    EXPECT_EQ(drv->IsEnabled(ZRGL_HMD), 1);
    EXPECT_EQ(drv->IsEnabled(ZRGL_RTFLIP), 1);
    EXPECT_EQ(drv->IsEnabled(ZRGL_ENABLE(3)), 0);
    EXPECT_EQ(drv->IsEnabled(ZRGL_SRGB), 0);
    EXPECT_EQ(drv->IsEnabled(ZRGL_ENABLE(99)), 0);
    drv->Enable(ZRGL_ENABLE(99), 1);  // ignored
}

TEST_F(GL4Test, ViewportAndScissor)
{
    ASSERT_TRUE(Open());
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 800);
    EXPECT_EQ(vp[3], 600);
    drv->SetViewport(0, 0, 0.5f, 0.5f);
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], 0);
    // The driver takes fractions of the target measured from the top left, GL takes pixels from
    // the bottom left: y = 600 - (0 + 0.5) x 600 = 300.
    EXPECT_EQ(vp[1], 300);
    EXPECT_EQ(vp[2], 400);
    EXPECT_EQ(vp[3], 300);
    // The member is width over height, whereas SetAspect takes height over width.
    EXPECT_FLOAT_EQ(drv->m_aspect, 4.0f / 3.0f);
    float out[4] = {};
    drv->GetViewport(out);
    EXPECT_EQ(out[2], 0.5f);
    drv->GetViewport(nullptr);
    // The cache: an unchanged rectangle is not sent again.
    glViewport(1, 2, 3, 4);
    drv->SetViewport(0, 0, 0.5f, 0.5f);
    glGetIntegerv(GL_VIEWPORT, vp);
    // The marker's 1 is still there; a resent rectangle would have put 0.
    EXPECT_EQ(vp[0], 1);
    drv->SetViewport(0.25f, 0.5f, 0.5f, 0.5f);
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], 200);
    // The rectangle reaches the bottom edge: 600 - (0.5 + 0.5) x 600 = 0.
    EXPECT_EQ(vp[1], 0);

    drv->SetScissorRect(0.5f, 0.25f, 0.25f, 0.5f);
    GLint sc[4];
    glGetIntegerv(GL_SCISSOR_BOX, sc);
    EXPECT_EQ(sc[0], 400);
    // The same turn from top to bottom as for the viewport: 600 - (0.25 + 0.5) x 600 = 150.
    EXPECT_EQ(sc[1], 150);
    EXPECT_EQ(sc[2], 200);
    EXPECT_EQ(sc[3], 300);
    // Setting the rectangle does not switch the scissor test on.
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    drv->GetScissorRect(out);
    EXPECT_EQ(out[0], 0.5f);

    // Starts at -1, so an output left unwritten cannot pass for the default 0.
    float x = -1, y = -1;
    drv->Get2DOffset(x, y);
    EXPECT_EQ(x, 0.0f);
    drv->Set2DOffset(3, 4);
    drv->Get2DOffset(x, y);
    EXPECT_EQ(x, 3.0f);
    EXPECT_EQ(y, 4.0f);
    float w = 0, h = 0;
    drv->GetRenderTargetSize(w, h);
    EXPECT_EQ(w, 800.0f);
    EXPECT_EQ(h, 600.0f);
}

TEST_F(GL4Test, CameraAndProjection)
{
    ASSERT_TRUE(Open());
    EXPECT_EQ(drv->GetFOV(), 60.0f);
    EXPECT_EQ(drv->GetNearZClip(), 1.0f);
    EXPECT_EQ(drv->GetFarZClip(), 20000.0f);
    drv->SetAspect(1.0f);
    drv->SetFOV(90);
    zrmatrix p;
    drv->GetProjectionMatrix(ZRGL_EYE_MAIN, p);
    // With 90 degrees and an aspect of 1 both scales are 1 / tan(45 degrees) = 1.
    EXPECT_NEAR(p[0][0], 1.0f, 1e-6f);
    EXPECT_NEAR(p[1][1], 1.0f, 1e-6f);
    // -(far + near) / (far - near) = -20001 / 19999, and the element beside it is -2 x far x near
    // / (far - near) = -40000 / 19999.
    EXPECT_NEAR(p[2][2], -1.0001f, 1e-5f);
    EXPECT_NEAR(p[2][3], -2.0001f, 1e-4f);
    EXPECT_EQ(p[3][2], -1.0f);

    gvector pos(3, 4, 5), dir(0, 0, -1), up(0, 1, 0);
    // Selects the texture matrix first, so the check after SetCamera shows that it switches back
    // to the model matrix, target -1.
    drv->SetTextureTransform(0);
    drv->SetAspect(0.75f);  // height over width
    // Set for the left eye but read back below through the right and main eyes: they share one
    // camera here.
    drv->SetCamera(ZRGL_EYE_LEFT, &pos, &dir, &up);
    EXPECT_EQ(drv->m_matrixtarget, -1);
    drv->GetProjectionMatrix(ZRGL_EYE_RIGHT, p);
    ExpectMatrixNear(p, glm::perspective(glm::radians(90.0f), 4.0f / 3.0f, 1.0f, 20000.0f), 1e-4f);
    zrmatrix v;
    drv->GetViewMatrix(ZRGL_EYE_MAIN, v);
    // The view is a right-handed look-at with x mirrored afterwards. The mirror also reverses the
    // winding of triangles as they appear on screen. The look-at point is pos + dir = (3, 4, 4).
    const glm::mat4 gv = glm::scale(glm::mat4(1), glm::vec3(-1, 1, 1)) *
                         glm::lookAt(glm::vec3(3, 4, 5), glm::vec3(3, 4, 4), glm::vec3(0, 1, 0));
    ExpectMatrixNear(v, gv, 1e-5f);
    const glm::mat4 gp = glm::perspective(glm::radians(90.0f), 4.0f / 3.0f, 1.0f, 20000.0f);
    // The order is projection times view; the two do not commute.
    ExpectMatrixNear(drv->m_vp, gp * gv, 1e-2f);
    gvector a, b;
    drv->GetCameraInfo(ZRGL_EYE_MAIN, &a, nullptr, &b);
    EXPECT_EQ(a, pos);
    EXPECT_EQ(b, up);
    EXPECT_EQ(drv->m_camright, CrossProduct(dir, up));

    // The clip setters touch only their two elements.
    zrmatrix m;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            m[r][c] = float(r * 4 + c + 1);
    // The elements are 1 to 16, all different, so a clip setter that touches a wrong one is
    // noticed.
    drv->SetProjectionMatrix(m);
    drv->SetNearZClip(2);
    drv->SetFarZClip(102);
    drv->GetProjectionMatrix(ZRGL_EYE_MAIN, p);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            if (r == 2 && (c == 2 || c == 3))
                continue;
            EXPECT_EQ(p[r][c], m[r][c]) << r << "," << c;
        }
    // Near 2 and far 102: -(102 + 2) / (102 - 2) = -1.04, and the next element is -4.08.
    EXPECT_FLOAT_EQ(p[2][2], -104.0f / 100.0f);
    EXPECT_FLOAT_EQ(p[2][3], -2.0f * 102 * 2 / 100.0f);
    EXPECT_EQ(drv->GetNearZClip(), 2.0f);

    // Offset projection: P x T(offset) x S(scale).
    drv->SetNearZClip(1);
    drv->SetFarZClip(20000);
    // Rebuilds the projection from field of view, aspect and clip distances, so the numbered
    // matrix set above is gone. The scale acts before the offset: x = 1 becomes 2, then 2.5.
    drv->SetProjectionOffset(gvector(2, 1, 1), gvector(0.5f, 0, 0));
    drv->GetProjectionMatrix(ZRGL_EYE_MAIN, p);
    const glm::mat4 po = gp * glm::translate(glm::mat4(1), glm::vec3(0.5f, 0, 0)) * glm::scale(glm::mat4(1), glm::vec3(2, 1, 1));
    ExpectMatrixNear(p, po, 1e-4f);

    // Computed without being set.
    zrmatrix q;
    identitymat(q);
    drv->ProjectionMatrix(q, 60, 0.5f, 1, 100);
    ExpectMatrixNear(q, glm::perspective(glm::radians(60.0f), 2.0f, 1.0f, 100.0f), 1e-5f);
    zrmatrix untouched;
    identitymat(untouched);
    // A field of view of 0, or near equal to far in the next call, would divide by zero. Both
    // calls leave the matrix alone, so it is still the identity.
    drv->ProjectionMatrix(untouched, 0, 1, 1, 100);
    drv->ProjectionMatrix(untouched, 60, 1, 5, 5);
    EXPECT_EQ(untouched[0][0], 1.0f);
    EXPECT_EQ(untouched[3][2], 0.0f);
    drv->OrthoProjectionMatrix(q, gvector(0, 0, -1), gvector(800, 600, 1));
    ExpectMatrixNear(q, glm::ortho(0.0f, 800.0f, 0.0f, 600.0f, -1.0f, 1.0f), 1e-6f);
    drv->ViewMatrix(q, pos, dir, up);
    ExpectMatrixNear(q, gv, 1e-5f);
    drv->GetProjectionMatrix(ZRGL_EYE_MAIN, q);
    ExpectMatrixNear(q, po, 1e-4f);  // still the offset projection
}

TEST_F(GL4Test, ModelAndTextureMatrices)
{
    ASSERT_TRUE(Open());
    drv->IdentityMatrix();
    drv->TranslateMatrix(gvector(1, 2, 3));
    drv->ScaleMatrix(gvector(2, 3, 4));
    zrmatrix m;
    drv->GetModelMatrix(m);
    // Each call multiplies on the right, so the last one acts on a point first: x = 1 is scaled to
    // 2, then moved to 3.
    glm::mat4 g = glm::translate(glm::mat4(1), glm::vec3(1, 2, 3)) * glm::scale(glm::mat4(1), glm::vec3(2, 3, 4));
    ExpectMatrixNear(m, g, 1e-6f);
    drv->PushMatrix();
    // The model matrix turns by the textbook rotation.
    drv->RotateEulerMatrix(0.7f, gvector(0, 0, 1));
    drv->GetModelMatrix(m);
    const glm::mat4 rot = glm::rotate(glm::mat4(1), 0.7f, glm::vec3(0, 0, 1));
    ExpectMatrixNear(m, g * rot, 1e-5f);
    zrmatrix mm;
    identitymat(mm);
    mm[0][3] = 5;
    drv->MultiplyMatrix(mm);
    drv->GetModelMatrix(m);
    ExpectMatrixNear(m, g * rot * glm::translate(glm::mat4(1), glm::vec3(5, 0, 0)), 1e-5f);
    drv->PopMatrix();
    drv->GetModelMatrix(m);
    ExpectMatrixNear(m, g, 1e-6f);
    drv->SetMatrix(mm);
    drv->GetModelMatrix(m);
    EXPECT_EQ(m[0][3], 5.0f);

    // The texture stack: 4 matrices, the bottom identity, pushes beyond the top ignored.
    drv->SetTextureTransform(0);
    drv->TranslateMatrix(gvector(0.5f, 0, 0));
    EXPECT_EQ(drv->m_texstack[0][0][3], 0.5f);
    for (int i = 0; i < 5; i++)
        drv->PushMatrix();
    // Three pushes reach the top index 3 and the other two do nothing. The five pops below
    // likewise stop at 0.
    EXPECT_EQ(drv->m_texdepth, 3);
    drv->ScaleMatrix(gvector(2, 2, 2));
    EXPECT_EQ(drv->m_texstack[3][0][0], 2.0f);
    // A push copies the current matrix, so the 0.5 came up from the bottom. Scaling on the right
    // leaves the translation column as it is.
    EXPECT_EQ(drv->m_texstack[3][0][3], 0.5f);
    for (int i = 0; i < 5; i++)
        drv->PopMatrix();
    EXPECT_EQ(drv->m_texdepth, 0);
    EXPECT_EQ(drv->m_texstack[0][0][0], 1.0f);
    // The texture matrix keeps the transposed rotation.
    drv->RotateEulerMatrix(0.3f, gvector(1, 0, 0));
    // The transpose of a rotation is its inverse, so texture coordinates turn by -0.3 where a
    // model matrix would turn by 0.3.
    ExpectMatrixNear(drv->m_texstack[0],
                     glm::translate(glm::mat4(1), glm::vec3(0.5f, 0, 0)) *
                         glm::transpose(glm::rotate(glm::mat4(1), 0.3f, glm::vec3(1, 0, 0))),
                     1e-6f);
    drv->IdentityMatrix();
    EXPECT_EQ(drv->m_texstack[0][0][3], 0.0f);
    drv->GetModelMatrix(m);  // the model matrix was not touched
    EXPECT_EQ(m[0][3], 5.0f);
    drv->SetTextureTransform(3);  // only -1 and 0 exist
    EXPECT_EQ(drv->m_matrixtarget, 0);
    drv->SetTextureTransform(-1);
    EXPECT_EQ(drv->m_matrixtarget, -1);
}

TEST_F(GL4Test, LightsAndFog)
{
    ASSERT_TRUE(Open());
    ZRLight* l[9];
    for (int i = 0; i < 9; i++)
        l[i] = reinterpret_cast<ZRLight*>(uintptr_t(0x1000 + 16 * i));
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(drv->AddLight(l[i]), i);
    // All eight slots are taken, so the ninth light is refused with -1. Once slot 3 is freed, the
    // same light gets that index.
    EXPECT_EQ(drv->AddLight(l[8]), -1);
    drv->RemoveLight(3);
    EXPECT_EQ(drv->GetLight(3), nullptr);
    drv->EnableLight(3, 1);  // a free slot: nothing
    EXPECT_EQ(drv->m_lights[3].enabled, 0);
    EXPECT_EQ(drv->AddLight(l[8]), 3);
    drv->EnableLight(3, 0);
    EXPECT_EQ(drv->m_lights[3].enabled, 0);
    drv->UpdateLight(3, l[0]);
    // Updating replaces the light and also enables the slot, which was disabled just before. l[0]
    // now sits in slots 0 and 3: duplicates are accepted.
    EXPECT_EQ(drv->GetLight(3), l[0]);
    EXPECT_EQ(drv->m_lights[3].enabled, 1);
    EXPECT_EQ(drv->GetLight(8), nullptr);
    EXPECT_EQ(drv->GetLight(-1), nullptr);
    drv->RemoveLight(99);
    drv->SetAmbientLight(0.1f, 0.2f, 0.3f);
    float r, g, b;
    drv->GetAmbientLight(r, g, b);
    EXPECT_EQ(g, 0.2f);

    drv->FogStart(100);
    drv->FogEnd(300);
    // The scale is 1 / (end - start) = 1 / (300 - 100).
    EXPECT_FLOAT_EQ(drv->m_fogscale, 0.005f);
    drv->FogEnable(1);
    EXPECT_EQ(drv->IsFogEnabled(), 1);
    drv->FogColor(gcolor(0.5f, 0.25f, 0, 1));
    gcolor c;
    drv->GetFogColor(c);
    EXPECT_EQ(c.g, 0.25f);
}

TEST_F(GL4Test, FrameCountersAndSuspend)
{
    ASSERT_TRUE(Open());
    drv->m_polys = 5;
    drv->m_drawcalls = 2;
    EXPECT_EQ(drv->BeginScene(), 1);
    EXPECT_EQ(drv->GetPolys(), 0);
    EXPECT_EQ(drv->GetDrawCalls(), 0);
    // A hidden window suspends frames until Flip sees it shown again.
    glfwHideWindow(drv->m_window);
    // Flip is where the window's visibility is noticed, so it has to be called while suspended
    // too, or frames would never resume.
    drv->Flip();
    EXPECT_EQ(drv->m_suspended, 1);
    // Set again because the earlier BeginScene zeroed it; a non-zero count is needed to see that a
    // refused BeginScene resets nothing.
    drv->m_polys = 5;
    EXPECT_EQ(drv->BeginScene(), 0);
    EXPECT_EQ(drv->GetPolys(), 5);  // kept while suspended
    glfwShowWindow(drv->m_window);
    drv->Flip();
    EXPECT_EQ(drv->m_suspended, 0);
    EXPECT_EQ(drv->BeginScene(), 1);
}
