// The resource cache over the effect database's lists and a supervisor with the resource
// test renderer: images and textures made by PIL at test time are cached and held, the
// texture flags of the rows, the give-up on the third item, missing lists, rows that fail to
// load, and the releases that drop exactly what was taken.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "client/data/resourcecache.h"
#include "zr/archive/media.h"
#include "zr/fx/fxinfo.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/tests/restestutil.h"
#include "zr/supervisor/core/zrmaterial.h"

namespace {

class ResourceCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/rescachetestXXXXXX";
        m_dir = mkdtemp(tmpl);
        m_oldcwd = std::filesystem::current_path();
        std::filesystem::current_path(m_dir);
        std::filesystem::create_directories("images");
        if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0) {
            m_noPIL = true;
            return;
        }
        // Three small PNG images and a file that is no image.
        ASSERT_EQ(std::system("/usr/bin/python3 -c \"from PIL import Image\n"
                              "for i, c in enumerate([(255,0,0,255),(0,255,0,255),(0,0,255,255)]):\n"
                              "    Image.new('RGBA', (4, 4), c).save('images/c%d.png' % i)\"") ,
                  0);
        std::ofstream("images/broken.png") << "not an image";
        sup = new ZRSupervisor(nullptr, nullptr);
        gl = InstallResourceRenderer(*sup);
        m_savedDb = g_fxInfoDatabase;
        g_fxInfoDatabase = &db;
    }
    void TearDown() override
    {
        ReleaseCachedTextures();
        ReleaseCachedImages();
        SetProgressTicker(nullptr);
        if (!m_noPIL) g_fxInfoDatabase = m_savedDb;
        delete sup;
        std::filesystem::current_path(m_oldcwd);
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
        RemoveMediaFile("dat/cachelists.dat");
    }
    // Loads effect definitions from text.
    void Lists(const std::string& text)
    {
        InsertMediaFile("dat/cachelists.dat", text.data(), text.size());
        ASSERT_EQ(db.Load("dat/cachelists.dat"), 1);
    }

    ZRSupervisor* sup = nullptr;
    ResourceRenderer* gl = nullptr;
    FXInfoDatabase db;
    bool m_noPIL = false;

private:
    FXInfoDatabase* m_savedDb = nullptr;
    std::filesystem::path m_dir, m_oldcwd;
};

#define NEED_PIL()                                                        \
    do {                                                                  \
        if (m_noPIL) GTEST_SKIP() << "/usr/bin/python3 with PIL is missing"; \
    } while (0)

TEST(ResourceCacheFlags, RowFlags)
{
    EXPECT_EQ(CachedTextureFlags(nullptr) | 0x100u, 0xe0000101u);
    EXPECT_EQ(CachedTextureFlags("4") | 0x100u, 0xe0000104u);
    EXPECT_EQ(CachedTextureFlags("0"), 0xe0000000u);
    EXPECT_EQ(CachedTextureFlags("17"), 0xe0000011u);
}

TEST_F(ResourceCacheTest, ImagesCachedHeldAndReleased)
{
    NEED_PIL();
    Lists("InfoList \"CachedImages\" { - \"images/c0.png\" ; - \"images/broken.png\" ; - \"images/c1.png\" ; }\n");
    // Someone else holds c1 already.
    ASSERT_NE(sup->GetImage("images/c1.png"), nullptr);
    BudgetTicker ticker(100);
    SetProgressTicker(&ticker);
    EXPECT_EQ(CacheImages(), 1);
    EXPECT_EQ(ticker.ticks.size(), 3u);  // one tick per row, the broken one too
    EXPECT_EQ(sup->GetImageReferences("images/c0.png"), 1);
    EXPECT_EQ(sup->GetImageReferences("images/broken.png"), 0);
    EXPECT_EQ(sup->GetImageReferences("images/c1.png"), 2);
    ReleaseCachedImages();
    EXPECT_EQ(sup->GetImageReferences("images/c0.png"), 0);
    EXPECT_EQ(sup->GetImageReferences("images/c1.png"), 1);  // the other holder's
    ReleaseCachedImages();  // nothing more to drop
    EXPECT_EQ(sup->GetImageReferences("images/c1.png"), 1);
}

TEST_F(ResourceCacheTest, GiveUpOnTheThirdImage)
{
    NEED_PIL();
    Lists("InfoList \"CachedImages\" { - \"images/c0.png\" ; - \"images/c1.png\" ; - \"images/c2.png\" ; }\n");
    BudgetTicker ticker(2);
    SetProgressTicker(&ticker);
    EXPECT_EQ(CacheImages(), 0);
    EXPECT_EQ(ticker.ticks.size(), 3u);
    EXPECT_EQ(sup->GetImageReferences("images/c0.png"), 1);
    EXPECT_EQ(sup->GetImageReferences("images/c1.png"), 1);
    EXPECT_EQ(sup->GetImageReferences("images/c2.png"), 0);
    // The release after a give-up drops only what was taken.
    ASSERT_NE(sup->GetImage("images/c2.png"), nullptr);
    ReleaseCachedImages();
    EXPECT_EQ(sup->GetImageReferences("images/c0.png"), 0);
    EXPECT_EQ(sup->GetImageReferences("images/c2.png"), 1);
    sup->ReleaseImage("images/c2.png");
}

TEST_F(ResourceCacheTest, TexturesWithRowFlags)
{
    NEED_PIL();
    Lists("InfoList \"CachedTextures\" { - \"images/c0.png\" ; - \"images/c1.png 4\" ; - \"images/broken.png\" ; }\n");
    EXPECT_EQ(CacheTextures(), 1);
    ZRTexture* t0 = sup->FindTexture("images/c0.png");
    ZRTexture* t1 = sup->FindTexture("images/c1.png");
    ASSERT_NE(t0, nullptr);
    ASSERT_NE(t1, nullptr);
    EXPECT_EQ(t0->m_flags, 0xe0000101u);
    EXPECT_EQ(t1->m_flags, 0xe0000104u);
    EXPECT_EQ(sup->FindTexture("images/broken.png"), nullptr);
    EXPECT_EQ(gl->textures.size(), 2u);
    const int held = t0->m_refcount;
    ReleaseCachedTextures();
    ZRTexture* after = sup->FindTexture("images/c0.png");
    EXPECT_TRUE(after == nullptr || after->m_refcount == held - 1);
}

TEST_F(ResourceCacheTest, TextureGiveUp)
{
    NEED_PIL();
    Lists("InfoList \"CachedTextures\" { - \"images/c0.png\" ; - \"images/c1.png\" ; }\n");
    BudgetTicker ticker(0);
    SetProgressTicker(&ticker);
    EXPECT_EQ(CacheTextures(), 0);
    EXPECT_EQ(sup->FindTexture("images/c0.png"), nullptr);
    EXPECT_TRUE(gl->textures.empty());
}

TEST_F(ResourceCacheTest, MissingListsAndObjects)
{
    NEED_PIL();
    Lists("InfoList \"Other\" { - \"x\" ; }\n");
    BudgetTicker ticker(100);
    SetProgressTicker(&ticker);
    // No list: 1 without ticking.
    EXPECT_EQ(CacheImages(), 1);
    EXPECT_EQ(CacheTextures(), 1);
    EXPECT_EQ(CacheObjects(), 1);
    EXPECT_TRUE(ticker.ticks.empty());
    // No database at all.
    g_fxInfoDatabase = nullptr;
    EXPECT_EQ(CacheObjects(), 1);
    g_fxInfoDatabase = &db;
    // Models: one tick per row; a model the mesh table cannot load is skipped.
    Lists("InfoList \"CachedObjects\" { - \"models/a.mesh Hull\" ; - \"models/b.mesh\" ; }\n");
    EXPECT_EQ(CacheObjects(), 1);
    EXPECT_EQ(ticker.ticks.size(), 2u);
    BudgetTicker stop(1);
    SetProgressTicker(&stop);
    EXPECT_EQ(CacheObjects(), 0);
    EXPECT_EQ(stop.ticks.size(), 2u);
}

}  // namespace
