// Model-file materials on the supervisor's caches over a renderer that makes fake textures
// from real image files.
#include "zr/supervisor/mesh/modelmaterials.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/tests/restestutil.h"
#include "zr/supervisor/tests/testutil.h"
#include "zr/supervisor/core/zrmaterial.h"

using modelfile::Material;
using modelfile::MaterialChunk;

namespace {

// Values fill the chunk from the front, so a SPEC written as {0.1, 0, 0, 500} has 500 in
// values[3]. The list must not be longer than the values array, as nothing here checks it.
MaterialChunk Chunk(const char* id, std::initializer_list<float> v = {}, const char* name = nullptr,
                    uint32_t flags = 0)
{
    MaterialChunk c;
    // Five bytes are the four letters of the id and its terminating zero, so an id has to be
    // exactly four characters long.
    std::memcpy(c.id, id, 5);
    int i = 0;
    for (float f : v)
        c.values[i++] = f;
    if (name) {
        // hasname is set only together with a name, which lets a test tell an ILUM with a number
        // from one that names a map.
        c.name = name;
        c.hasname = true;
    }
    c.flags = flags;
    return c;
}

class ModelMaterials : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists("/usr/bin/python3"))
            GTEST_SKIP() << "/usr/bin/python3 is missing";
        bool ok = false;
        // The shell sends stderr into the output, so that a Python import error lands in the text
        // searched below.
        const std::string out = RunCommand(
            "cd '" + m_dir.Path().string() +
                "' && mkdir -p textures temp pvrtextures && /usr/bin/python3 -c \"from PIL import Image; "
                "Image.new('RGB', (2, 2)).save('textures/hull.png'); "
                "Image.new('RGB', (4, 2)).save('textures/other.png'); "
                "Image.new('RGB', (2, 2)).save('textures/sky_cubemap.png'); "
                "Image.new('RGB', (8, 8)).save('temp/rock.jpg'); "
                "Image.new('RGB', (2, 4)).save('textures/plain.jpg')\" 2>&1",
            &ok);
        // A failure whose output mentions PIL skips the test, while any other failure of the
        // command fails it and prints the output.
        if (!ok && out.find("PIL") != std::string::npos)
            GTEST_SKIP() << "PIL is missing";
        ASSERT_TRUE(ok) << out;
        m_sup = std::make_unique<ZRSupervisor>(nullptr, nullptr);
        m_gl = InstallResourceRenderer(*m_sup);
        ASSERT_NE(m_gl, nullptr);
    }

    // Members are destroyed in reverse order, so the supervisor goes first and the directory with
    // its image files last.
    TempWorkDir m_dir;
    CaptureLog m_log{0};
    std::unique_ptr<ZRSupervisor> m_sup;
    ResourceRenderer* m_gl = nullptr;
};

}  // namespace

TEST(ModelTextureNames, TheOrderOfTheTries)
{
    // The name's own extension comes first, then the fixed list, all of it in textures before
    // temp, and the single pvr name last: 5 + 5 + 1 = 11 names.
    EXPECT_EQ(ModelTextureNames("rock.png", false),
              (std::vector<std::string>{"textures/rock.png", "textures/rock.dds", "textures/rock.gtx",
                                        "textures/rock.jpg", "textures/rock.tga", "temp/rock.png",
                                        "temp/rock.dds", "temp/rock.gtx", "temp/rock.jpg",
                                        "temp/rock.tga", "pvrtextures/rock.pvr"}));
    const auto astc = ModelTextureNames("rock.png", true);
    // One more than the 11 names above, so the flag adds a single name.
    ASSERT_EQ(astc.size(), 12u);
    EXPECT_EQ(astc[3], "textures/rock.astc");
    // no extension: the name unchanged at each step; the last dot decides
    for (const auto& n : ModelTextureNames("rock", false))
        EXPECT_TRUE(n == "textures/rock" || n == "temp/rock" || n == "pvrtextures/rock") << n;
    // Only ".png" is replaced; the earlier dot stays part of the base name.
    EXPECT_EQ(ModelTextureNames("a.b.png", false)[1], "textures/a.b.dds");
}

TEST_F(ModelMaterials, FindModelTextureTakesTheFirstThatLoads)
{
    // The only rock image is temp/rock.jpg, which is the ninth of the eleven names listed above,
    // so every textures name has to fail first.
    ZRTexture* rock = FindModelTexture("rock.png", m_sup.get(), 257);
    ASSERT_NE(rock, nullptr);
    EXPECT_STREQ(rock->m_name, "temp/rock.jpg");
    ZRTexture* plain = FindModelTexture("plain.png", m_sup.get(), 257);
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain->m_name, "textures/plain.jpg");
    ZRTexture* cube = FindModelTexture("sky_cubemap.png", m_sup.get(), 257);
    ASSERT_NE(cube, nullptr);
    // Bit 4 is not in the 257 passed in. The hull image is also a 2 × 2 png and keeps plain 257,
    // so it is the name that makes the difference here.
    EXPECT_EQ(cube->m_flags, 257u | 4u);
    EXPECT_EQ(FindModelTexture("missing.png", m_sup.get(), 257), nullptr);
}

TEST_F(ModelMaterials, SubChunksAppliedToTheNamedMaterial)
{
    // The setting is global to the process, so it is fixed here rather than left to whichever test
    // ran before.
    g_srgb = 0;
    Material m;
    m.name = "hull";
    // The order matters: COLR writes the colour first and the DIFF after it turns red, green and
    // blue to 1, leaving the alpha of 0.5 that COLR gave.
    m.chunks = {Chunk("COLR", {0.5f, 0.25f, 0.75f, 0.5f}), Chunk("AMBI", {0.1f, 0.2f, 0.3f, 0.4f}),
                Chunk("SPEC", {0.1f, 0, 0, 500}), Chunk("DIFF", {}, "hull.png"),
                Chunk("DIFF", {}, "other.png"), Chunk("BUMP", {}, "hull.png"),
                Chunk("ILUM", {0.75f}), Chunk("SHAD", {}, "notregistered")};
    ZRMaterial* mat = m_sup->GetMaterial("hull");
    ApplyModelMaterial(m_sup.get(), mat, m);
    EXPECT_EQ(mat->diffuse.r, 1.0f);  // whitened by DIFF
    EXPECT_EQ(mat->diffuse.a, 0.5f);
    EXPECT_FLOAT_EQ(mat->ambient.b, 0.3f);
    // The fourth SPEC value is the power, not an alpha: 500 is limited to 128 and the colour's
    // alpha becomes 1.
    EXPECT_EQ(mat->specular.a, 1.0f);
    EXPECT_EQ(mat->specularpower, 128.0f);
    ASSERT_NE(mat->textures[0], nullptr);
    EXPECT_STREQ(mat->textures[0]->m_name, "textures/hull.png");  // the second DIFF left it
    EXPECT_EQ(mat->textures[0]->m_flags, 257u);
    ASSERT_NE(mat->textures[1], nullptr);
    EXPECT_EQ(mat->textures[1]->m_flags, 257u);  // same texture record, first flags kept
    EXPECT_EQ(mat->textures[3], nullptr);        // ILUM of size 4: no map
    EXPECT_FLOAT_EQ(mat->illumination, 0.75f);
    // SHAD named an effect that nobody registered, which leaves the pointer null and does not stop
    // the other chunks.
    EXPECT_EQ(mat->fragmenteffect, nullptr);
    EXPECT_EQ(mat->flags, 37u);  // alpha below 1, bit 0 clear

    // a later file: the texture stays, the colour is whitened again
    Material later;
    later.name = "hull";
    // Applied to the same material, whose textures[0] is already taken: other.png is not put in,
    // yet 0.2 still becomes 1.
    later.chunks = {Chunk("COLR", {0.2f, 0.2f, 0.2f, 1}), Chunk("DIFF", {}, "other.png"),
                    Chunk("SPEC", {0, 0, 0, 50}), Chunk("FLAG", {}, nullptr, 0x101)};
    ApplyModelMaterial(m_sup.get(), mat, later);
    EXPECT_STREQ(mat->textures[0]->m_name, "textures/hull.png");
    EXPECT_EQ(mat->diffuse.g, 1.0f);
    // A power of 50 with a black specular colour ends as 0.
    EXPECT_EQ(mat->specularpower, 0.0f);
    // The earlier 37 does not survive, and of 0x101 only the low bit arrives.
    EXPECT_EQ(mat->flags, 0x1u);
    m_sup->ReleaseMaterial(mat);
}

TEST_F(ModelMaterials, ColoursPassThroughSRGBToLinear)
{
    g_srgb = 1;
    Material m;
    m.chunks = {Chunk("COLR", {0.5f, 0.0f, 1.0f, 0.25f})};
    ZRMaterial* mat = m_sup->GetMaterial("lin");
    ApplyModelMaterial(m_sup.get(), mat, m);
    // The sRGB curve gives ((0.5 + 0.055) / 1.055)^2.4 ≈ 0.21404, while 0 and 1 map to themselves.
    EXPECT_NEAR(mat->diffuse.r, 0.21404f, 1e-4);
    EXPECT_EQ(mat->diffuse.b, 1.0f);
    EXPECT_EQ(mat->diffuse.a, 0.25f);  // alpha copied
    // Put back for the tests that follow in the same process. The checks above are EXPECTs, so a
    // failing one still reaches this line.
    g_srgb = 0;
    m_sup->ReleaseMaterial(mat);
}

TEST_F(ModelMaterials, EffectItemsWinOverModelMaterials)
{
    modelfile::Form f;
    f.materials.resize(2);
    f.materials[0].name = "fxitem";
    f.materials[0].chunks = {Chunk("FLAG", {}, nullptr, 2)};
    f.materials[1].name = "mine";
    f.materials[1].chunks = {Chunk("FLAG", {}, nullptr, 2)};
    // The callback answers whether a name belongs to an effect item. Such materials are left out
    // of the result, so kept[0] is the second material of the file.
    const auto kept = ApplyModelMaterials(m_sup.get(), f, [](const char* n) { return !strcmp(n, "fxitem"); });
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_STREQ(kept[0]->name, "mine");
    EXPECT_EQ(kept[0]->flags, 2u);
    // The skipped material was not even created in the supervisor's cache.
    EXPECT_EQ(m_sup->FindMaterial("fxitem"), nullptr);
    for (ZRMaterial* m : kept)
        m_sup->ReleaseMaterial(m);
}

TEST_F(ModelMaterials, OldRecordsConverted)
{
    g_srgb = 0;
    modelfile::OldFile f;
    f.version = modelfile::OldVersion::TEST4B;
    f.materials.resize(3);
    // The number after the colour acts as transparency: 0 leaves the flags at 0, and 0.5 gives
    // alpha 0.5 with flags 0x25. The first string fills texture slot 0 and the second slot 3.
    f.materials[0] = {{1, 0.5f, 0.25f}, 0.0f, 0.0f, "hull.png", "", ""};
    f.materials[1] = {{0.2f, 0.4f, 0.6f}, 0.5f, 1.0f, "", "", ""};
    f.materials[2] = {{1, 1, 1}, 0.25f, 0.5f, "", "other.png", ""};
    auto t = ConvertOldMaterials(m_sup.get(), f);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0]->diffuse.g, 1.0f);
    EXPECT_STREQ(t[0]->textures[0]->m_name, "textures/hull.png");
    EXPECT_EQ(t[0]->flags, 0u);
    // A record without textures is named after its colour in bytes: 0.2 × 255 = 51, 0.4 × 255 =
    // 102, 0.6 × 255 = 153.
    EXPECT_STREQ(t[1]->name, "51 102 153");
    EXPECT_EQ(t[1]->flags, 0x25u);
    EXPECT_EQ(t[1]->diffuse.a, 0.5f);
    EXPECT_STREQ(t[2]->textures[3]->m_name, "textures/other.png");
    // The references have to be dropped before t is assigned again below, or the pointers to them
    // would be lost.
    for (ZRMaterial* m : t)
        m_sup->ReleaseMaterial(m);

    modelfile::OldFile f2;
    f2.version = modelfile::OldVersion::TEST2;
    f2.materials.resize(2);
    // This version describes a material by text, either "color" with three bytes, where 51 / 255 =
    // 0.2, or the name of a texture.
    f2.materials[0].text = "color 255 0 51";
    f2.materials[1].text = "hull.png";
    t = ConvertOldMaterials(m_sup.get(), f2);
    EXPECT_EQ(t[0]->diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(t[0]->diffuse.b, 0.2f);
    EXPECT_EQ(t[0]->textures[0], nullptr);
    EXPECT_EQ(t[1]->diffuse.a, 1.0f);
    EXPECT_STREQ(t[1]->textures[0]->m_name, "textures/hull.png");
    for (ZRMaterial* m : t)
        m_sup->ReleaseMaterial(m);
}
