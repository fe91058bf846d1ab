// Effect materials: reading an "FXMat" item into colours, flags, animation and textures; the
// colour over time; techniques and their passes; the glow pass; the manager's cache and
// reload; a mesh entry with a two-pass material drawn twice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zr/archive/media.h"
#include "zr/fx/fxinfo.h"
#include "zr/fx/fxmanager.h"
#include "zr/fx/fxmaterial.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/kernel/zrlog.h"
#include "zr/supervisor/mesh/meshcache.h"
#include "zr/supervisor/mesh/meshobject.h"
#include "zr/supervisor/mesh/primentry.h"
#include "zr/supervisor/core/srgb.h"
#include "zr/supervisor/effects/zreffect.h"
#include "zr/supervisor/tests/restestutil.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrmesh.h"

namespace {

// Collects every line written to the game log while it is installed.
class CaptureLog : public GameLog {
public:
    CaptureLog() : m_level(g_loglevel)
    {
        g_loglevel = 1;  // the level-1 lines too
        m_previous = SetGameLog(this);
    }
    ~CaptureLog() override
    {
        SetGameLog(m_previous);
        g_loglevel = m_level;
    }
    void Write(const char* text) override { m_text += text; }
    const std::string& Text() const { return m_text; }

private:
    int m_level;
    GameLog* m_previous;
    std::string m_text;
};

// A 1x1 uncompressed 24-bit TGA of one colour.
std::string Tga(uint8_t r, uint8_t g, uint8_t b)
{
    std::string s(18, '\0');
    s[2] = 2;
    s[12] = 1;
    s[14] = 1;
    s[16] = 24;
    s += char(b);
    s += char(g);
    s += char(r);
    return s;
}

// The renderer that notes the last texture-matrix translation.
class FXRenderer : public ResourceRenderer {
public:
    void TranslateMatrix(const gvector& v) override
    {
        ResourceRenderer::TranslateMatrix(v);
        lastTranslation = v;
    }
    int SetMaterial(ZRMaterial* m) override
    {
        ResourceRenderer::SetMaterial(m);
        if (m)
            drawnDiffuse = m->diffuse;
        return 1;
    }
    gvector lastTranslation{-1, -1, -1};
    gcolor drawnDiffuse{0, 0, 0, 0};
};
void* InstantiateFXRenderer(void*) { return static_cast<ZRGL*>(new FXRenderer); }
void DestroyFXRenderer(void* d) { delete static_cast<ZRGL*>(d); }
DriverInfo g_fxDriverInfo = {"FX ZRGL driver", kZRRendererMajorVersion, 0, ZRDRIVER_RENDERER, 1, InstantiateFXRenderer,
                             DestroyFXRenderer, nullptr};

const char kDefinitions[] =
    "FXMat \"Example\" { RGBInitial = \"1 0.5 0\" ; AlphaFinal = \"0\" ; FinalTime = \"2\" ; Blend = \"oneone\" ;"
    " ZWriteEnable = \"false\" ; }\n"
    "FXMat \"Blue\" { RGBInitial = \"0 0 1\" ; FadeType = \"6\" ; AlphaTest = \"1.5\" ; scroll.x = \"0.3\" ; }\n"
    "FXMat \"Under\" { AlphaTest = \"-1\" ; Filter = \"Blurry\" ; }\n"
    "FXMat \"NoProgram\" { PixelProgram = \"nosuchprogram\" ; }\n"
    "FXMat \"Fade\" { RGBInitial = \"0 0 0\" ; RGBPeak = \"0.8 0.8 0.8\" ; RGBFinal = \"0.2 0.2 0.2\" ; PeakTime = \"0\" ;"
    " FinalTime = \"1\" ; }\n"
    "FXMat \"Squared\" { RGBInitial = \"0 0 0\" ; RGBPeak = \"0 0 0\" ; RGBFinal = \"1 1 1\" ; PeakTime = \"1\" ;"
    " FinalTime = \"3\" ; FadeType = \"1\" ; }\n"
    "FXMat \"Rooted\" { RGBInitial = \"0 0 0\" ; RGBPeak = \"0 0 0\" ; RGBFinal = \"1 1 1\" ; PeakTime = \"1\" ;"
    " FinalTime = \"3\" ; FadeType = \"2\" ; }\n"
    "FXMat \"Anim\" { TextureAnim = \"AnimFrames\" ; TextureAnimRate = \"2\" ; Texture = \"fx/a.tga\" ; }\n"
    "FXMat \"Scroll\" { scroll = \"0.5 0 0\" ; }\n"
    "FXMat \"Glowing\" { Glow = \"0.5\" ; }\n"
    "FXMat \"Tech\" { Techniques = \"TechList\" ; Texture = \"fx/a.tga\" ; }\n"
    "FXMat \"NoList\" { Techniques = \"NoSuchList\" ; }\n"
    "FXPGroupSprite \"Sprite\" { Material = \"Example\" ; }\n"
    "InfoList \"AnimFrames\" { - \"fx/a.tga\" ; - \"fx/b.tga\" ; - \"fx/c.tga\" ; }\n"
    "InfoList \"TechList\" { - \"MissingTechnique\" ; - \"TwoPasses\" ; }\n"
    "Effect \"TwoPasses\" { FXMat { Texture = \"/Texture\" ; RGBInitial = \"1 0 0\" ; }"
    " FXMat { Texture = \"fx/b.tga\" ; Blend = \"oneone\" ; UseTFACTOR = \"true\" ; } }\n";

class FXMaterialTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* n : {"fx/a.tga", "fx/b.tga", "fx/c.tga"}) {
            const std::string t = Tga(uint8_t(n[3] * 2), 10, 20);
            InsertMediaFile(n, t.data(), t.size());
        }
        InsertMediaFile("fx/effects.dat", kDefinitions, sizeof kDefinitions - 1);
        ASSERT_EQ(db.Load("fx/effects.dat"), 1);
        ASSERT_EQ(db.HasParseError(), 0);
        g_fxInfoDatabase = &db;
        sup = std::make_unique<ZRSupervisor>(nullptr, nullptr);
        static DriverInfo* records[] = {&g_fxDriverInfo, nullptr};
        sup->RegisterDrivers(records, nullptr);
        ASSERT_TRUE(sup->SetVideoDriver(&g_fxDriverInfo));
        gl = static_cast<FXRenderer*>(sup->GetDirectVideoDriver());
        manager = std::make_unique<FXManager>();
        g_fxManager = manager.get();
    }
    void TearDown() override
    {
        g_fxManager = nullptr;
        manager.reset();
        sup.reset();
        g_fxInfoDatabase = nullptr;
        for (const char* n : {"fx/a.tga", "fx/b.tga", "fx/c.tga", "fx/effects.dat"})
            RemoveMediaFile(n);
    }
    FXMaterial* Get(const char* name) { return manager->GetMaterial(db.FindItem(name)); }
    static gcolor Linear(float r, float g, float b, float a)
    {
        const float in[4] = {r, g, b, a};
        float out[4];
        SRGBToLinear(in, out);
        return gcolor(out[0], out[1], out[2], out[3]);
    }
    static void ExpectColor(const float* got, const gcolor& want)
    {
        EXPECT_NEAR(got[0], want.r, 1e-5f);
        EXPECT_NEAR(got[1], want.g, 1e-5f);
        EXPECT_NEAR(got[2], want.b, 1e-5f);
        EXPECT_NEAR(got[3], want.a, 1e-5f);
    }

    CaptureLog log;
    FXInfoDatabase db;
    std::unique_ptr<ZRSupervisor> sup;
    FXRenderer* gl = nullptr;
    std::unique_ptr<FXManager> manager;
};

}  // namespace

TEST_F(FXMaterialTest, ReadingKeys)
{
    FXMaterial* ex = Get("Example");
    ASSERT_TRUE(ex && ex->m_material);
    EXPECT_EQ(ex->m_material->flags, 0x401u | 0x4u);
    const float orange[4] = {1, 0.5f, 0, 1};
    EXPECT_EQ(0, std::memcmp(ex->m_initial, orange, sizeof orange));
    EXPECT_EQ(0, std::memcmp(ex->m_peak, orange, sizeof orange));  // the peak equals the initial colour
    EXPECT_EQ(ex->m_final[3], 0.0f);
    EXPECT_EQ(ex->m_finaltime, 2.0f);
    EXPECT_EQ(ex->m_material->name, std::string("Example"));
    // Changing over time: one instance per draw.
    EXPECT_EQ(ex->GetProgramKind(0), 1);

    FXMaterial* blue = Get("Blue");
    const float b[4] = {0, 0, 1, 1};
    EXPECT_EQ(0, std::memcmp(blue->m_peak, b, sizeof b));
    EXPECT_EQ(0, std::memcmp(blue->m_final, b, sizeof b));
    EXPECT_EQ((blue->m_flags >> 4) & 3, 2);  // "6": its low two bits
    EXPECT_EQ(blue->m_alpharef, 1.0f);
    EXPECT_TRUE(blue->m_material->flags & 0x10);
    EXPECT_EQ(blue->m_scroll[0], 0.0f);  // scroll.x takes only the binding form
    EXPECT_EQ(blue->m_flags & 3, 0);

    FXMaterial* under = Get("Under");
    EXPECT_EQ(under->m_alpharef, 0.0f);
    EXPECT_TRUE(under->m_material->flags & 0x10);
    EXPECT_NE(log.Text().find("Unknown FXMaterial Filter type: Blurry\n"), std::string::npos) << log.Text();

    // A program the renderer does not have: the read fails, every program slot is empty; the
    // material is cached all the same.
    FXMaterial* np = Get("NoProgram");
    ASSERT_TRUE(np);
    EXPECT_FALSE(np->m_material->fragmenteffect || np->m_material->vertexeffect || np->m_material->programeffect);
    EXPECT_EQ(Get("NoProgram"), np);

    // The manager: one material per name, nothing for other item types or unnamed items.
    EXPECT_EQ(Get("Example"), ex);
    EXPECT_EQ(Get("Sprite"), nullptr);
    EXPECT_EQ(manager->GetMaterial(nullptr), nullptr);
}

TEST_F(FXMaterialTest, ColourOverTime)
{
    float c[4];
    FXMaterial* fade = Get("Fade");  // peak time 0, final time 1, linear
    fade->EvaluateColor(0.5f, c);
    ExpectColor(c, Linear(0.5f, 0.5f, 0.5f, 1));
    fade->EvaluateColor(0, c);
    ExpectColor(c, Linear(0, 0, 0, 1));
    fade->EvaluateColor(1, c);
    ExpectColor(c, Linear(0.2f, 0.2f, 0.2f, 1));
    // Halfway between the peak and the final time: 0.25 squared, about 0.7071 by the root.
    Get("Squared")->EvaluateColor(2, c);
    ExpectColor(c, Linear(0.25f, 0.25f, 0.25f, 1));
    Get("Rooted")->EvaluateColor(2, c);
    ExpectColor(c, Linear(std::sqrt(0.5f), std::sqrt(0.5f), std::sqrt(0.5f), 1));
    // Update writes the colour into the renderer material.
    fade->Update(0.5f);
    EXPECT_NEAR(fade->m_material->diffuse.r, Linear(0.5f, 0, 0, 1).r, 1e-5f);

    // Three frames at rate 2: t = 1.4 shows frame 2, t = 1.6 frame 0.
    FXMaterial* anim = Get("Anim");
    ASSERT_EQ(anim->m_frames.size(), 3u);
    ASSERT_TRUE(anim->m_frames[0] && anim->m_frames[2]);
    anim->Update(1.4f);
    EXPECT_EQ(anim->m_material->textures[0], anim->m_frames[2]);
    anim->Update(1.6f);
    EXPECT_EQ(anim->m_material->textures[0], anim->m_frames[0]);
    EXPECT_EQ(anim->GetProgramKind(0), 1);

    // Scroll (0.5, 0, 0): the texture matrix moves by 0.5 at t = 3 and by 0 at t = 2.
    FXMaterial* scroll = Get("Scroll");
    EXPECT_EQ(scroll->m_flags & 3, 3);
    scroll->Update(3);
    ASSERT_TRUE(scroll->BeginPass(gl, 0, 0, false));
    EXPECT_FLOAT_EQ(gl->lastTranslation.x, 0.5f);
    scroll->EndPass(gl, 0);
    scroll->Update(2);
    scroll->BeginPass(gl, 0, 0, false);
    EXPECT_FLOAT_EQ(gl->lastTranslation.x, 0.0f);
    scroll->EndPass(gl, 0);
    EXPECT_FALSE(scroll->BeginPass(gl, 1, 0, false));  // a one-pass material has no pass 1
}

TEST_F(FXMaterialTest, GlowPassDimsAndRestores)
{
    FXMaterial* g = Get("Glowing");
    ZRMaterial* m = g->m_material;
    m->diffuse = gcolor(1, 0.5f, 0.2f, 1);
    m->illumination = 0.3f;
    ASSERT_TRUE(g->BeginPass(gl, 0, 1, false));
    EXPECT_FLOAT_EQ(gl->drawnDiffuse.r, 0.5f);
    EXPECT_FLOAT_EQ(gl->drawnDiffuse.g, 0.25f);
    EXPECT_FLOAT_EQ(gl->drawnDiffuse.b, 0.1f);
    EXPECT_FLOAT_EQ(gl->drawnDiffuse.a, 1.0f);
    EXPECT_FLOAT_EQ(m->illumination, 0.5f);
    g->EndPass(gl, 1);
    EXPECT_FLOAT_EQ(m->diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(m->diffuse.b, 0.2f);
    EXPECT_FLOAT_EQ(m->illumination, 0.3f);
    // The main pass leaves the colour alone.
    g->BeginPass(gl, 0, 0, false);
    EXPECT_FLOAT_EQ(gl->drawnDiffuse.r, 1.0f);
    g->EndPass(gl, 0);
}

TEST_F(FXMaterialTest, TechniquesPassesAndAMeshEntryDrawnTwice)
{
    FXMaterial* t = Get("Tech");
    // The first row names no effect: logged, the second technique is used.
    EXPECT_NE(log.Text().find("Error: NULL passes for technique 'MissingTechnique' in effect 'Tech!\n"),
              std::string::npos)
        << log.Text();
    ASSERT_EQ(t->m_passes.size(), 2u);
    // Pass 0's texture refers to the base item's ("/Texture"); the material presents pass 0.
    ZRTexture* a = t->m_passes[0]->m_material->textures[0];
    ASSERT_TRUE(a);
    EXPECT_STREQ(a->m_name, "fx/a.tga");
    EXPECT_EQ(t->m_material->textures[0], a);
    EXPECT_EQ(t->m_passes[1]->m_material->flags, 0x401u | 0x200u);
    EXPECT_FALSE(t->BeginPass(gl, 2, 0, false));

    // A missing technique list: logged, no passes.
    FXMaterial* nl = Get("NoList");
    EXPECT_TRUE(nl->m_passes.empty());
    EXPECT_NE(log.Text().find("Error: NULL technique list for effect 'NoList', technique 'NoSuchList'!\n"),
              std::string::npos);

    // A mesh entry of this material: drawn once per pass, the object's colour reaching the
    // pass that takes the factor colour.
    auto* prim = static_cast<ZRPrimitive*>(ZRmalloc(sizeof(ZRPrimitive)));
    std::memset(prim, 0, sizeof *prim);
    GenerateQuadPrimitive(1, 1, false, true, prim, 1, 1);
    auto* mesh = new ZRMesh;
    mesh->m_radius = 1;
    mesh->AddPrimitive(prim, nullptr, nullptr, nullptr, t);
    ASSERT_EQ(prim->material, t->m_material);
    ZRMeshObject object(mesh, nullptr, nullptr);
    object.m_color[0] = 0.25f;
    t->m_material->flags |= 0x200;
    gl->slots.clear();
    object.RenderImmediate(gl, 0, true);
    EXPECT_EQ(gl->Count(RecordingRenderer::kRenderPrimitiveBuffers), 2);
    EXPECT_FLOAT_EQ(t->m_passes[1]->m_material->objectcolor.r, 0.25f);
}

TEST_F(FXMaterialTest, ReloadReadsTheItemsAgain)
{
    FXMaterial* g = Get("Glowing");
    FXMaterial* t = Get("Tech");
    EXPECT_EQ(g->m_glow, 0.5f);
    db.FindItem("Glowing")->SetParam("Glow", "0.75");
    manager->ReloadMaterials();
    EXPECT_EQ(Get("Glowing"), g);
    EXPECT_EQ(g->m_glow, 0.75f);
    EXPECT_EQ(t->m_passes.size(), 2u);
    // The renderer code reloads through its hook after a change of video driver.
    db.FindItem("Glowing")->SetParam("Glow", "0.25");
    ASSERT_TRUE(g_fxReloadMaterials);
    g_fxReloadMaterials();
    EXPECT_EQ(g->m_glow, 0.25f);
}

namespace {
// A first shader effect for the variant rule (no program is ever made).
class StubEffect : public ZREffect {
public:
    void BindParameters(ZRGL*) override {}
    void UnbindParameters(ZRGL*) override {}
};
}  // namespace

TEST_F(FXMaterialTest, MaterialSpecVariantsOfEffectMaterials)
{
    FXMaterial* glowing = Get("Glowing");
    FXMaterial* example = Get("Example");
    StubEffect stub;
    glowing->m_material->fragmenteffect = &stub;
    glowing->m_material->illumination = 0;
    auto quad = [](FXMaterial* fx, ZRMesh* mesh) {
        auto* prim = static_cast<ZRPrimitive*>(ZRmalloc(sizeof(ZRPrimitive)));
        std::memset(prim, 0, sizeof *prim);
        GenerateQuadPrimitive(1, 1, false, true, prim, 1, 1);
        mesh->AddPrimitive(prim, nullptr, nullptr, nullptr, fx);
    };
    auto* mesh = new ZRMesh;
    mesh->m_radius = 1;
    quad(glowing, mesh);  // opaque, illumination 0 with a first effect
    quad(example, mesh);  // its blend makes it translucent
    ASSERT_EQ(mesh->m_opaque.size(), 1u);
    ASSERT_EQ(mesh->m_translucent.size(), 1u);

    ZRMesh* variant = mesh->ApplyMaterialSpec("hot;Glow=\"0.25\";");
    ASSERT_TRUE(variant);
    // The opaque entry: a new item Glowing_hot from Glowing's keys and the spec's pair.
    const FXInfoItem* item = db.FindItem("Glowing_hot");
    ASSERT_TRUE(item);
    EXPECT_STREQ(item->GetParam("Glow"), "0.25");
    FXMaterial* hot = variant->m_opaque[0]->fxmaterial;
    ASSERT_TRUE(hot);
    EXPECT_EQ(hot->m_name, "Glowing_hot");
    EXPECT_EQ(hot->m_glow, 0.25f);
    EXPECT_EQ(variant->m_opaque[0]->primitive->material, hot->m_material);
    EXPECT_EQ(variant->m_opaque[0]->source, mesh->m_opaque[0]);
    // The translucent entry: no Example_hot item, so its own material stays and none is made.
    EXPECT_EQ(variant->m_translucent[0]->fxmaterial, example);
    EXPECT_EQ(db.FindItem("Example_hot"), nullptr);
    // The same suffix again: the same variant.
    ZRMesh* again = mesh->ApplyMaterialSpec("hot;Glow=\"0.25\";");
    EXPECT_EQ(again, variant);
    again->Release();
    variant->Release();
    glowing->m_material->fragmenteffect = nullptr;
    FreeAllMeshes();
    mesh->Release();
}

// ---- model files and progressive meshes with effect materials ----

#include "zr/supervisor/mesh/loadhxm.h"
#include "zr/supervisor/mesh/zrpmesh.h"

namespace {

void Put32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        s += char((v >> (8 * i)) & 0xff);
}
void PutF(std::string& s, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    Put32(s, v);
}
std::string Padded(const std::string& name)
{
    std::string s = name + '\0';
    if (s.size() % 2)
        s += '\0';
    return s;
}
std::string Chunk(const char* id, const std::string& data)
{
    std::string s(id, 4);
    Put32(s, uint32_t(data.size()));
    return s + data;
}
// A "PRI3" triangle of three vertices (positions, texture coordinates, indices) with a
// material name.
std::string Triangle(const std::string& material)
{
    std::string d;
    for (uint32_t v : {1u, 6u, 3u, 3u, 1u, 0u, 1u, 1u})
        Put32(d, v);
    for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f})
        PutF(d, f);
    for (float f : {0.f, 0.f, 1.f, 0.f, 0.f, 1.f})
        PutF(d, f);
    for (uint32_t i : {0u, 1u, 2u})
        Put32(d, i);
    return Chunk("PRI3", d + Padded(material));
}

}  // namespace

TEST_F(FXMaterialTest, ModelPrimitivesNamedAfterAnEffectItemGetItsMaterial)
{
    const std::string object =
        Chunk("GOB2", Padded("obj") + Triangle("Glowing") + Triangle("Example") + Triangle("plain"));
    std::string file = "FORM";
    Put32(file, uint32_t(4 + object.size()));
    file += "HXM1" + object;
    InsertMediaFile("hxm/fxnamed.dfs", file.data(), file.size());
    ZRMesh* mesh = LoadZRMeshes("obj", "hxm/fxnamed.dfs", sup.get(), nullptr);
    ASSERT_NE(mesh, nullptr);
    FXMaterial* glowing = Get("Glowing");
    FXMaterial* example = Get("Example");
    ASSERT_EQ(mesh->m_opaque.size(), 2u);
    ASSERT_EQ(mesh->m_translucent.size(), 1u);  // the effect material's blend decides
    EXPECT_EQ(mesh->m_opaque[0]->fxmaterial, glowing);
    EXPECT_EQ(mesh->m_opaque[0]->primitive->material, glowing->m_material);
    EXPECT_EQ(mesh->m_translucent[0]->fxmaterial, example);
    EXPECT_EQ(mesh->m_translucent[0]->primitive->material, example->m_material);
    // Another name: the supervisor's material of that name, no effect material.
    EXPECT_EQ(mesh->m_opaque[1]->fxmaterial, nullptr);
    ZRMaterial* plain = sup->FindMaterial("plain");
    EXPECT_EQ(mesh->m_opaque[1]->primitive->material, plain);
    sup->ReleaseMaterial(plain);
    mesh->Release();
    RemoveMediaFile("hxm/fxnamed.dfs");
}

TEST_F(FXMaterialTest, AProgressiveMeshTakesItsMaterialVariantsInPlace)
{
    FXMaterial* glowing = Get("Glowing");
    FXMaterial* example = Get("Example");
    StubEffect stub;
    glowing->m_material->fragmenteffect = &stub;
    glowing->m_material->illumination = 0;
    auto* pm = new ZRPMesh;
    for (FXMaterial* fx : {glowing, example}) {
        auto* prim = static_cast<ZRPrimitive*>(ZRmalloc(sizeof(ZRPrimitive)));
        std::memset(prim, 0, sizeof *prim);
        GenerateQuadPrimitive(1, 1, false, true, prim, 1, 1);
        pm->AddPrimitive(prim, nullptr, nullptr, nullptr, fx);
    }
    for (FXMaterial* fx : {glowing, example})
        sup->AddMaterialReference(fx->m_material);  // the description's references
    ASSERT_TRUE(pm->SetDescription(std::make_shared<ZRPMesh::Records>(), {glowing->m_material, example->m_material}));
    ZRMesh* same = pm->ApplyMaterialSpec("hot;Glow=\"0.25\";");
    EXPECT_EQ(same, pm);
    EXPECT_EQ(pm->GetRefCount(), 2);
    FXMaterial* hot = pm->m_opaque[0]->fxmaterial;
    ASSERT_NE(hot, nullptr);
    EXPECT_EQ(hot->m_name, "Glowing_hot");
    EXPECT_EQ(pm->m_opaque[0]->primitive->material, hot->m_material);
    EXPECT_EQ(pm->GetMaterials()[0], hot->m_material);
    EXPECT_EQ(pm->GetPrimitives()[0], pm->m_opaque[0]->primitive);
    // No Example_hot item: the translucent entry keeps its material.
    EXPECT_EQ(pm->m_translucent[0]->fxmaterial, example);
    EXPECT_EQ(pm->GetMaterials()[1], example->m_material);
    pm->Release();
    pm->Release();
    glowing->m_material->fragmenteffect = nullptr;
}
