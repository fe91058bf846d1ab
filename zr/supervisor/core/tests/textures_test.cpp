// The supervisor's texture and material caches over a renderer that makes fake textures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/tests/restestutil.h"
#include "zr/supervisor/tests/testutil.h"
#include "zr/supervisor/core/zrmaterial.h"

namespace {

class TextureCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists("/usr/bin/python3"))
            GTEST_SKIP() << "/usr/bin/python3 is missing";
        bool ok = false;
        const std::string out = RunCommand(
            "cd '" + m_dir.Path().string() +
                "' && mkdir -p images && /usr/bin/python3 -c \"from PIL import Image; "
                "Image.new('RGB', (3, 2), (10, 20, 30)).save('images/a.png'); "
                "Image.new('RGBA', (4, 4), (1, 2, 3, 4)).save('images/b.png')\" 2>&1",
            &ok);
        if (!ok && out.find("PIL") != std::string::npos)
            GTEST_SKIP() << "PIL is missing";
        ASSERT_TRUE(ok) << out;
        m_sup = std::make_unique<ZRSupervisor>(nullptr, nullptr);
        m_gl = InstallResourceRenderer(*m_sup);
        ASSERT_NE(m_gl, nullptr);
    }

    TempWorkDir m_dir;
    CaptureLog m_log{0};
    std::unique_ptr<ZRSupervisor> m_sup;
    ResourceRenderer* m_gl = nullptr;
};

}  // namespace

TEST_F(TextureCache, ReferenceCountsOfANamedTexture)
{
    ZRTexture* t = m_sup->GetTexture("images/a.png", 0x101);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_refcount, 2);  // the caller's and the map's
    EXPECT_STREQ(t->m_name, "images/a.png");
    EXPECT_EQ(t->m_flags, 0x101u);
    EXPECT_EQ(t->m_width, 3);
    EXPECT_EQ(t->m_height, 2);
    ASSERT_EQ(m_gl->textures.size(), 1u);
    EXPECT_EQ(m_gl->textures[0].flags, 0x101);
    EXPECT_EQ(m_gl->textures[0].format, GIMAGE_888);
    // The pixels handed over: blue, green, red, filler.
    EXPECT_EQ(m_gl->textures[0].firstbytes, (std::vector<unsigned char>{30, 20, 10, 255}));
    EXPECT_EQ(t->GetHandle(), m_gl->Handle(0));

    EXPECT_EQ(m_sup->GetTexture("images/a.png", 0x101), t);
    EXPECT_EQ(t->m_refcount, 3);
    EXPECT_EQ(m_gl->textures.size(), 1u);  // loaded once
    EXPECT_EQ(m_sup->ReleaseTexture(t), 2);
    EXPECT_EQ(m_sup->ReleaseTexture(t), 1);
    EXPECT_EQ(m_sup->FindTexture("images/a.png"), t);  // still cached by the map
    EXPECT_TRUE(m_gl->deleted.empty());
    EXPECT_EQ(m_sup->ReleaseTextureByName("images/a.png"), 0);
    EXPECT_EQ(m_gl->deleted, std::vector<ZRGLTexture*>{m_gl->Handle(0)});
    EXPECT_EQ(m_sup->FindTexture("images/a.png"), nullptr);
    EXPECT_EQ(m_sup->ReleaseTextureByName("images/a.png"), -1);
    EXPECT_EQ(m_sup->ReleaseTextureByName("images/never.png"), -1);
    EXPECT_EQ(m_sup->ReleaseTextureByName(nullptr), -1);
    EXPECT_EQ(m_sup->ReleaseTexture(nullptr), -1);
}

TEST_F(TextureCache, NamesThatLoadNothing)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(m_sup->GetTexture(nullptr, 0), nullptr);
    EXPECT_EQ(m_sup->GetTexture("", 0), nullptr);
    EXPECT_EQ(m_sup->GetTexture("RENDERTARGET", 0), nullptr);
    EXPECT_EQ(m_sup->GetTexture("images/missing.png", 0), nullptr);
    m_gl->refuseTextures = true;
    EXPECT_EQ(m_sup->GetTexture("images/b.png", 0), nullptr);  // the renderer refused it
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(m_sup->GetNamedTextureCount(), 0u);
    m_gl->refuseTextures = false;

    ZRTexture* bg = m_sup->GetTexture("BGBUFFER", 0);
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->m_width, 512);
    EXPECT_EQ(bg->m_height, 512);
    ASSERT_EQ(m_gl->textures.size(), 1u);
    EXPECT_EQ(m_gl->textures[0].width, 512);
    EXPECT_EQ(m_gl->textures[0].format, GIMAGE_888);
    EXPECT_EQ(uint32_t(m_gl->textures[0].flags), 0xE0000050u);
}

TEST_F(TextureCache, ProgressCheckpointCanStopANewLoad)
{
    BudgetTicker stop(0);
    {
        TickerScope scope(&stop);
        EXPECT_EQ(m_sup->GetTexture("images/a.png", 0), nullptr);
        EXPECT_EQ(stop.ticks, std::vector<std::string>{"zr/supervisor/supermat:243"});
        // 0x400 loads without the checkpoint.
        ZRTexture* t = m_sup->GetTexture("images/a.png", 0x400);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(stop.ticks.size(), 1u);
        // A cached record that lost its driver texture loads again and passes the
        // checkpoint, whose answer does not matter.
        EXPECT_EQ(m_sup->UnloadTexture(t), 1);
        EXPECT_FALSE(t->IsLoaded());
        EXPECT_EQ(m_sup->GetTexture("images/a.png", 0), t);
        EXPECT_TRUE(t->IsLoaded());
        EXPECT_EQ(stop.ticks.back(), "zr/supervisor/supermat:235");
    }
    EXPECT_EQ(m_gl->textures.size(), 2u);
}

TEST_F(TextureCache, UnloadKeepsTheRecordAndTheHandleReloads)
{
    ZRTexture* t = m_sup->GetTexture("images/b.png", 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(m_sup->UnloadTextureByName("images/b.png"), 1);
    EXPECT_EQ(m_gl->deleted, std::vector<ZRGLTexture*>{m_gl->Handle(0)});
    EXPECT_EQ(t->m_texture, nullptr);
    EXPECT_EQ(m_sup->FindTexture("images/b.png"), t);
    EXPECT_EQ(m_sup->UnloadTextureByName("images/none.png"), -1);
    // The handle loads it again through the supervisor.
    EXPECT_EQ(t->GetHandle(), m_gl->Handle(1));
    EXPECT_EQ(m_gl->textures[1].format, GIMAGE_8888);
    m_sup->UnloadAllTextures();
    EXPECT_EQ(m_gl->deleted.size(), 2u);
}

TEST_F(TextureCache, UnnamedTexturesAndCreateTexture)
{
    GImage image;
    image.width = 8;
    image.height = 4;
    image.format = GIMAGE_8888;
    ZRTexture* a = m_sup->CreateTexture(&image, 0x12, nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_refcount, 1);
    EXPECT_EQ(a->m_width, 8);
    EXPECT_EQ(m_sup->GetUnnamedTextureCount(), 1u);
    ZRTexture* named = m_sup->CreateTexture(&image, 0x12, "made", nullptr);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->m_refcount, 2);
    EXPECT_EQ(m_sup->CreateTexture(&image, 0x12, "made", nullptr), named);
    EXPECT_EQ(named->m_refcount, 3);
    EXPECT_EQ(m_sup->GetTexture("made", 0), named);  // the same name cache
    EXPECT_EQ(named->m_refcount, 4);

    // A record the supervisor does not hold is left alone.
    ZRTexture stranger;
    EXPECT_EQ(m_sup->ReleaseTexture(&stranger), -1);

    EXPECT_EQ(m_sup->ReleaseTexture(a), 0);
    EXPECT_EQ(m_sup->GetUnnamedTextureCount(), 0u);
    EXPECT_EQ(m_gl->deleted.size(), 1u);
}

TEST_F(TextureCache, MaterialsReleaseTheirTextures)
{
    ZRMaterial* u1 = m_sup->GetMaterial(nullptr);
    ZRMaterial* u2 = m_sup->GetMaterial(nullptr);
    EXPECT_NE(u1, u2);
    EXPECT_EQ(u1->diffuse.r, 1.0f);
    EXPECT_EQ(u1->diffuse.g, 0.6f);
    EXPECT_EQ(u1->refcount, 1);
    m_sup->ReleaseMaterial(u2);  // freed at once

    ZRMaterial* m = m_sup->GetMaterial("hull");
    EXPECT_EQ(m_sup->GetMaterial("hull"), m);
    EXPECT_EQ(m->refcount, 2);
    EXPECT_EQ(m_sup->FindMaterial("hull"), m);
    EXPECT_EQ(m->refcount, 3);
    EXPECT_EQ(m_sup->FindMaterial("nothing"), nullptr);
    m->textures[0] = m_sup->GetTexture("images/a.png", 0);
    m->textures[3] = m_sup->GetTexture("images/b.png", 0);
    m_sup->ReleaseMaterial(m);
    m_sup->ReleaseMaterial(m);
    EXPECT_TRUE(m_gl->deleted.empty());
    EXPECT_EQ(m_sup->FindTexture("images/a.png")->m_refcount, 2);
    m_sup->ReleaseMaterial(m);  // the last reference: its textures are released
    EXPECT_EQ(m_sup->FindTexture("images/a.png")->m_refcount, 1);
    EXPECT_EQ(m_sup->FindTexture("images/b.png")->m_refcount, 1);
    EXPECT_EQ(m_sup->FindMaterial("hull"), nullptr);

    // Loading a material's textures fills slots whose record lost its driver texture.
    u1->textures[0] = m_sup->GetTexture("images/a.png", 0);
    m_sup->UnloadTexture(u1->textures[0]);
    EXPECT_EQ(m_sup->LoadMaterialTextures(u1), u1);
    EXPECT_TRUE(u1->textures[0]->IsLoaded());
    m_sup->ReleaseMaterial(u1);
    // Named materials still held go at shutdown (the supervisor's destructor).
    m_sup->GetMaterial("kept");
}

TEST_F(TextureCache, ReloadAfterTheRendererLostItsTextures)
{
    ZRTexture* a = m_sup->GetTexture("images/a.png", 0);
    ZRTexture* b = m_sup->GetTexture("images/b.png", 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    int hostCalls = 0;
    m_sup->SetDeviceLostCallback([](void* user) { ++*static_cast<int*>(user); }, &hostCalls);
    {
        BudgetTicker go(100);
        TickerScope scope(&go);
        m_gl->m_loadtexturesfunc(m_gl->m_loadtexturesuser);  // the renderer's load callback
        // Only the loading screen's look-up of the (missing) start-up image passes the
        // installed checkpoint; the reload's own loading screen takes the texture steps and
        // puts the installed ticker back afterwards.
        EXPECT_EQ(go.ticks, (std::vector<std::string>{"zr/supervisor/supermat:243"}));
        EXPECT_EQ(GetProgressTicker(), &go);
    }
    EXPECT_EQ(hostCalls, 1);
    ASSERT_EQ(m_gl->textures.size(), 4u);  // both made again, in name order
    EXPECT_EQ(a->m_texture, m_gl->Handle(2));
    EXPECT_EQ(b->m_texture, m_gl->Handle(3));
    EXPECT_TRUE(m_gl->deleted.empty());  // the lost textures are not deleted
    {
        // A checkpoint that would say stop is not asked: the reload runs under its own
        // loading screen (which stops only when the program quits).
        BudgetTicker none(0);
        TickerScope scope(&none);
        m_sup->ReloadAllTextures();
    }
    EXPECT_TRUE(a->IsLoaded());
    EXPECT_TRUE(b->IsLoaded());
}
