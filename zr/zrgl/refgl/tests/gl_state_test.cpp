// The depth, stencil, blend and alpha switches with their code fallbacks, and the feature
// switches behind IsEnabled/Enable.
#include "gl_fixture.h"

#include <vector>

#include "zr/display/gimage.h"

namespace {

// Reads one integer of GL state. It suits names with a single value; GL_VIEWPORT, for example,
// would write four integers over the one. A query that GL rejects writes nothing, so the result is
// then 0.
GLint Get(GLenum name)
{
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
}

// Uses plain TEST with no fixture, so the three mappings run here without a driver or a GL
// context.
TEST(StateCodes, MappingsAndFallbacks)
{
    EXPECT_EQ(RefCmpFunc(0), unsigned(GL_NEVER));
    EXPECT_EQ(RefCmpFunc(7), unsigned(GL_ALWAYS));
    // Codes 0 and 7 map to the two ends of the comparison list. 9 and -1 lie outside it on either
    // side, and both must land on GL_LEQUAL.
    EXPECT_EQ(RefCmpFunc(9), unsigned(GL_LEQUAL));
    EXPECT_EQ(RefCmpFunc(-1), unsigned(GL_LEQUAL));
    EXPECT_EQ(RefBlendOp(10), unsigned(GL_SRC_ALPHA_SATURATE));
    EXPECT_EQ(RefBlendOp(11), unsigned(GL_ONE));
    EXPECT_EQ(RefStencilOp(6), unsigned(GL_KEEP));
    EXPECT_EQ(RefStencilOp(2), unsigned(GL_REPLACE));
}

TEST_F(RefTest, SwitchesReachGLAndTheWord)
{
    ASSERT_TRUE(Open(800, 600));
    // Code 9 is out of range, so the fallback has to reach GL. GL starts with GL_LESS, so
    // GL_LEQUAL shows that the call took effect.
    drv->DepthFunc(ZRGL_CMP_FUNC(9));
    EXPECT_EQ(Get(GL_DEPTH_FUNC), GL_LEQUAL);
    // The arguments are stencil fail, depth fail and pass, in that order. 6 falls back to GL_KEEP,
    // 0 is GL_KEEP itself and 2 is GL_REPLACE.
    drv->StencilOp(ZRGL_STENCIL_OP(6), ZRGL_STENCIL_OP(0), ZRGL_STENCIL_OP(2));
    EXPECT_EQ(Get(GL_STENCIL_FAIL), GL_KEEP);
    EXPECT_EQ(Get(GL_STENCIL_PASS_DEPTH_FAIL), GL_KEEP);
    EXPECT_EQ(Get(GL_STENCIL_PASS_DEPTH_PASS), GL_REPLACE);
    drv->BlendFunc(ZRGL_BLEND_OP(11), ZRGL_BLEND_OP(3));
    EXPECT_EQ(Get(GL_BLEND_SRC), GL_ONE);
    EXPECT_EQ(Get(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
    drv->BlendEnable(1);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    // The switch is held twice, in GL and as a bit of stateWord, and the two must agree.
    EXPECT_NE(drv->state->stateWord & kStateBlend, 0u);
    drv->AlphaTestEnable(1);
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
    drv->AlphaTestFunc(ZRGL_CMP_FUNC(6), 0.5f);
    EXPECT_EQ(Get(GL_ALPHA_TEST_FUNC), GL_GEQUAL);
    drv->DepthWriteEnable(0);
    GLboolean mask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_FALSE(mask);
    // This bit has the opposite sense to the call: turning depth writes off sets it.
    EXPECT_NE(drv->state->stateWord & kStateNoDepthWrite, 0u);
    drv->DepthEnable(0);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    drv->DepthEnable(1);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    drv->DepthBias(1, 2);
    EXPECT_TRUE(glIsEnabled(GL_POLYGON_OFFSET_LINE));
    // The first argument is 1 in both calls, so it is the second one going from 2 to 0 that turns
    // the offset off.
    drv->DepthBias(1, 0);
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_LINE));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Make creates the driver but no mode is set, so state is still null. The calls must return
// without touching it, and reaching SUCCEED is the whole check.
TEST_F(RefTest, BlendAndAlphaSwitchesBeforeAModeSetDoNothing)
{
    ASSERT_NE(Make(), nullptr);
    ASSERT_EQ(drv->state, nullptr);
    drv->BlendEnable(1);
    drv->AlphaTestEnable(1);
    drv->AlphaTestFunc(ZRGL_CMP_FUNC(1), 0.5f);
    drv->DepthEnable(0);
    SUCCEED();
}

TEST_F(RefTest, FeatureSwitches)
{
    ASSERT_TRUE(Open(800, 600));
    // Writes value to the switch id, then expects to read back read. Some ids keep the number (11
    // gives 1500), 14 reduces 5 to 1, 16 still reads 1 after a 0, and the id 99 reads 0.
    struct Case {
        int id, value, read;
    } cases[] = {
        {0, 1, 1}, {0, 2, 0}, {1, 1, 1}, {2, 0, 0},  {10, 77, 77}, {11, 1500, 1500},
        {12, 250, 250}, {13, 9, 9}, {14, 5, 1}, {14, 0, 0}, {16, 0, 1}, {22, -3, -3},
        {23, 1, 1}, {99, 5, 0},
    };
    for (const Case& c : cases) {
        drv->Enable(ZRGL_ENABLE(c.id), c.value);
        EXPECT_EQ(drv->IsEnabled(ZRGL_ENABLE(c.id)), c.read) << c.id << " = " << c.value;
    }
    // The usable shader level: the smaller of the setting and the hardware's.
    drv->optionFlags |= kOptShaders | kOptFragmentPrograms;
    drv->optionFlags &= ~kOptShaderModel3;
    // Without shader model 3 the ceiling is 512, so 65535 reads as 512 while 265, being lower, is
    // returned unchanged. With shader model 3 the ceiling becomes 768.
    drv->shaderLevel = 65535;
    EXPECT_EQ(drv->IsEnabled(ZRGL_ENABLE(5)), 512);
    drv->shaderLevel = 265;
    EXPECT_EQ(drv->IsEnabled(ZRGL_ENABLE(5)), 265);
    drv->optionFlags |= kOptShaderModel3;
    drv->shaderLevel = 65535;
    EXPECT_EQ(drv->IsEnabled(ZRGL_ENABLE(5)), 768);
    // Switching off id 4 makes id 5 read 0 too, although shaderLevel is still 65535.
    drv->Enable(ZRGL_ENABLE(4), 0);
    EXPECT_EQ(drv->IsEnabled(ZRGL_ENABLE(5)), 0);
    EXPECT_EQ(drv->IsEnabled(ZRGL_ENABLE(4)), 0);
}

TEST_F(RefTest, RenderTargetsTakeTheDrawingAndTheViewportFollowsTheirSize)
{
    ASSERT_TRUE(Open(800, 600));
    std::vector<uint8_t> none(64 * 48 * 4, 0);
    GImage image;
    image.ptr = none.data();
    image.format = 5;
    image.width = 64;
    image.height = 48;
    image.shift = 2;
    ZRGLTexture* a = drv->NewTexture(&image, kTexRenderTarget);
    // NewTexture takes the image by pointer and can write to it, so the pixel pointer is set again
    // before the second call.
    image.ptr = none.data();
    ZRGLTexture* b = drv->NewTexture(&image, kTexRenderTarget);
    // The vector owns the pixels, so the image gives up its pointer before it goes out of scope.
    image.ptr = nullptr;
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a->fbo, 0u);
    EXPECT_EQ(drv->textureMap.size(), 1u);  // one depth buffer for the size
    // The viewport is a fraction of the current target. This one call must therefore give 64 x 48
    // on the texture and 800 x 600 on the frame.
    drv->SetViewport(0, 0, 1, 1);
    drv->SetRenderTarget(a, 0);
    float w = 0, h = 0;
    drv->GetRenderTargetSize(w, h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 64);
    EXPECT_EQ(vp[3], 48);
    EXPECT_EQ(Get(GL_FRAMEBUFFER_BINDING_EXT), GLint(a->fbo));
    // Clears to red while a is the target. The first and last texels read back below show that the
    // clear went into the texture and covered it.
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drv->SetRenderTarget(nullptr, 0);
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 800);
    // With use_rt the frame is itself a framebuffer object, so leaving the texture must bind that
    // one and not 0.
    EXPECT_EQ(Get(GL_FRAMEBUFFER_BINDING_EXT), drv->use_rt ? GLint(drv->rtFramebuffer[drv->rtIndex]) : 0);
    std::vector<uint8_t> texels(64 * 48 * 4);
    glBindTexture(GL_TEXTURE_2D, a->texname);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    EXPECT_EQ(texels[0], 255);
    EXPECT_EQ(texels[1], 0);
    EXPECT_EQ(texels[64 * 48 * 4 - 4], 255);
    // Deleting the current target falls back to the frame.
    drv->SetRenderTarget(b, 0);
    // b is the current target when it is deleted, so renderTarget must be reset or it would point
    // at a dead texture.
    drv->DeleteTexture(b);
    EXPECT_EQ(drv->renderTarget, nullptr);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
