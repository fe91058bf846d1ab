// The 3D view widgets: the renderer call sequence of both drawing modes, the projection
// against an independent perspective projection, the single-object view's model texts,
// animation, parking and trackball against GLM.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#define GLM_FORCE_SILENT_WARNINGS
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "zr/math/vecmath.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/effects/shadowstate.h"
#include "zr/supervisor/mesh/meshcache.h"
#include "zr/supervisor/mesh/meshobject.h"
#include "zr/supervisor/mesh/zrmesh.h"
#include "zr/supervisor/mesh/zrprimitive.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/zriface/tests/widgettest.h"
#include "zr/zriface/zr3dview.h"

namespace {

// Every call passes all four doubles, and printf ignores the ones the format doesn't use. Formats
// must therefore use floating conversions even for whole numbers: an int converts to double on the
// way in, so Fmt("enable %.0f %.0f", 14, 1) gives "enable 14 1", while a %d would misread its
// argument.
std::string Fmt(const char* f, double a = 0, double b = 0, double c = 0, double d = 0)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, f, a, b, c, d);
    return buf;
}

// A renderer that writes down, in order, the calls a 3D view makes and what was set while the
// objects' primitives were drawn.
class SequenceRenderer : public CaptureRenderer {
public:
    using CaptureRenderer::RenderPrimitive;
    // Answers come from the fields a test sets beforehand. Enable below only writes a line and
    // doesn't feed back into them, so the drawing mode stays fixed for the whole Draw.
    int IsEnabled(ZRGL_ENABLE id) override
    {
        switch (int(id)) {
        case ZRGL_SCREENPRIMMATERIAL: return interfacemode;
        case ZRGL_STEREOEYE: return stereo;
        case ZRGL_VALUE13: return eyeoffset;
        case ZRGL_TRIPLESCREEN: return triple;
        default: return 0;
        }
    }
    void Enable(ZRGL_ENABLE id, int v) override { Note(Fmt("enable %.0f %.0f", id, v)); }
    // The depth is counted even while recording is off, so that it is right when recording begins.
    // NoteOutside reads it to tell the view's own program calls from those made between a push and
    // its pop.
    void PushMatrix() override
    {
        Note("push");
        depth++;
    }
    void PopMatrix() override
    {
        depth--;
        Note("pop");
    }
    void IdentityMatrix() override { Note("identity"); }
    void ScaleMatrix(const gvector& v) override { Note(Fmt("scale %g %g %g", v.x, v.y, v.z)); }
    void SetAmbientLight(float r, float g, float b) override { Note(Fmt("ambient %.4f %.4f %.4f", r, g, b)); }
    // Lights beyond the second are null. RemoveLight and AddLight leave the array alone, so what a
    // test put there stays the same through the whole Draw.
    ZRLight* GetLight(int i) override
    {
        Note(Fmt("getlight %.0f", i));
        return i < 2 ? lights[i] : nullptr;
    }
    void RemoveLight(int i) override { Note(Fmt("removelight %.0f", i)); }
    int AddLight(ZRLight* l) override
    {
        Note("addlight " + Name(l));
        return 0;
    }
    void SetFOV(float f) override { Note(Fmt("fov %g", f)); }
    void SetCamera(ZRGL_RenderEyeTypes e, gvector*, gvector*, gvector*) override { Note(Fmt("camera %.0f", e)); }
    void SetViewport(float x, float y, float w, float h) override
    {
        CaptureRenderer::SetViewport(x, y, w, h);
        Note(Fmt("viewport %.4f %.4f %.4f %.4f", x, y, w, h));
    }
    // The base class fills the array, and this override only adds the line. The view writes these
    // four values back after drawing, which is how a test sees the old viewport return.
    void GetViewport(float* out) override
    {
        CaptureRenderer::GetViewport(out);
        Note("getviewport");
    }
    void SetScissorRect(float x, float y, float w, float h) override
    {
        Note(Fmt("scissor %.1f %.1f %.1f %.1f", x, y, w, h));
    }
    // The programs as the view sets them (a primitive's own material set-up is left out).
    void SetPixelProgram(const ZRGLEffect* p) override { NoteOutside(p ? "pixelprogram" : "pixelprogram 0"); }
    void SetVertexProgram(const ZRGLEffect* p) override { NoteOutside(p ? "vertexprogram" : "vertexprogram 0"); }
    void UseFullProgram(const ZRGLEffect* p) override { NoteOutside(p ? "fullprogram" : "fullprogram 0"); }
    // In interface mode the view's outer push keeps the depth above 0, so no program lines appear
    // there. In screen mode each object's pop brings it back to 0, and the three resets that
    // follow are noted.
    void NoteOutside(const char* s)
    {
        if (depth == 0)
            Note(s);
    }
    // The shadow setting and the first-light flag are read at the moment of the draw. The view
    // puts both back before Draw returns, so a check afterwards could not show that they were
    // different while the primitives were drawn.
    void RenderPrimitive(ZRGLVB*, ZRGLIB*, ZRPrimitive* p, unsigned) override
    {
        const std::string what = p && p->material && (p->material->flags & 1) ? "translucent" : "opaque";
        Note("draw " + what + Fmt(" shadows=%.0f fixed=%.0f", g_zrShadowSettings.rdoshadows,
                                  g_supervisor ? g_supervisor->GetFirstLightOnly() : -1));
    }

    // Lights are told apart by address. A test that expects "view" must set viewlight first,
    // otherwise the view's light comes out as "other". With lights[1] null, a null light would be
    // named "light1" and so show up in the list as an extra line.
    std::string Name(const ZRLight* l) const
    {
        if (l == lights[0]) return "light0";
        if (l == lights[1]) return "light1";
        if (l == viewlight) return "view";
        return "other";
    }
    // Recording is off until a test turns it on, so calls made while meshes, objects and windows
    // are being set up don't enter the compared list.
    void Note(const std::string& s)
    {
        if (recording)
            calls.push_back(s);
    }

    int interfacemode = 0, stereo = 0, eyeoffset = 0, triple = 0;
    int depth = 0;
    ZRLight* lights[2] = {nullptr, nullptr};
    const ZRLight* viewlight = nullptr;
    bool recording = false;
    std::vector<std::string> calls;
};

// A child window that notes when it is drawn.
class NotingChild : public ZRWnd {
public:
    // The note goes into the renderer's own list, so the child's turn is seen in order among the
    // renderer calls.
    NotingChild(ZRWnd* parent, SequenceRenderer* gl) : ZRWnd(nullptr, parent), m_gl(gl) {}
    void Draw(ZRGL*) override { m_gl->Note("child"); }
    SequenceRenderer* m_gl;
};

class View3DTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gl = sup.Renderer();
        // All the viewport fractions expected below are pixels over this 800 × 600 screen.
        gl->m_width = 800;
        gl->m_height = 600;
        gl->lights[0] = &light0;
        gl->lights[1] = &light1;
        opaque = sup->GetMaterial("view3d_opaque");
        glass = sup->GetMaterial("view3d_glass");
        // Bit 0 is what RenderPrimitive reads as translucent, so this one flag separates the two
        // primitives of each mesh in the recorded lines.
        glass->flags = 1;
    }
    void TearDown() override
    {
        for (const char* n : registered) {
            // The lookup has to come before UnregisterMesh, because the name no longer leads to
            // the mesh afterwards and the map's reference could not be released.
            ZRMesh* mesh = FindMesh(n);
            UnregisterMesh(n);
            if (mesh) mesh->Release();  // the map's reference
        }
        // Both are globals shared by every test in the process. A test that sets one would
        // otherwise change the ambient values or the model placement expected by the next.
        g_srgb = 0;
        g_vrMode = 0;
    }
    // A mesh of radius r with one opaque and one translucent primitive (the caller gets its
    // reference).
    ZRMesh* MakeMesh(float r)
    {
        auto* mesh = new ZRMesh;
        // The radius is set by hand since the primitives are given no vertex data to measure it
        // from. The views derive distance and scale from it.
        mesh->m_radius = r;
        for (ZRMaterial* m : {opaque, glass}) {
            ZRPrimitive* p = NewPrimitive(ZRPRIM_TRIANGLES, 3, 3, false);
            p->material = m;
            sup->AddMaterialReference(m);  // the mesh releases it
            mesh->AddPrimitive(p, nullptr, nullptr, nullptr, nullptr);
        }
        return mesh;
    }
    // A mesh mapped under a name, so that LoadMesh finds it whatever the file.
    void MapMesh(const char* name, float r)
    {
        // The reference from MakeMesh passes to the map, and TearDown gives it back. Only the
        // name's pointer is kept, so the name must outlive the test body; string literals do.
        RegisterMesh(MakeMesh(r), name);
        registered.push_back(name);
    }

    // Declared before the supervisor and so destroyed after it, which keeps the log quiet while
    // the supervisor shuts down.
    QuietLog quiet;
    SupervisorWith<SequenceRenderer> sup;
    SequenceRenderer* gl = nullptr;
    ZRLight light0, light1;
    ZRMaterial* opaque = nullptr;
    ZRMaterial* glass = nullptr;
    std::vector<const char*> registered;
};

// A cell carries the object's pointer and the tag side by side, and the view looks at both.
ZRAttrValue ObjectCell(void* object, int32_t tag)
{
    ZRAttrValue v{};
    v.p = object;
    v.index = tag;
    return v;
}

TEST_F(View3DTest, ConstructionLightAndObjectCells)
{
    ZR3DView view(nullptr, nullptr);
    EXPECT_EQ(view.m_kind, 4);
    EXPECT_EQ(view.m_flags, 8u);
    EXPECT_EQ(view.m_inputflag, 0);
    EXPECT_EQ(view.m_enableupdates, 1);
    const ZRLight* l = view.m_light;
    EXPECT_EQ(l->type, ZRLIGHT_DRIVER);
    // The direction is (1, 2, -1) brought to unit length: 1 + 4 + 1 = 6, so each part is divided
    // by √6, giving about 0.408, 0.816 and -0.408.
    EXPECT_NEAR(l->position.x, 1 / std::sqrt(6.0), 1e-6);
    EXPECT_NEAR(l->position.y, 2 / std::sqrt(6.0), 1e-6);
    EXPECT_NEAR(l->position.z, -1 / std::sqrt(6.0), 1e-6);
    EXPECT_EQ(l->radius, 100);
    EXPECT_EQ(l->range, 100);
    EXPECT_EQ(l->attenuation[0], 1);
    EXPECT_EQ(l->color[0] + l->color[1] + l->color[2], 3);

    ZRMeshObject a(MakeMesh(1), nullptr, nullptr), b(MakeMesh(1), nullptr, nullptr);
    struct Step {
        int id;
        ZRMeshObject* object;
        int32_t tag;
        size_t count;
    };
    // Only cells tagged 8 add or remove; a removal takes every entry of the object.
    for (const Step& s : {Step{21, &a, 8, 1}, Step{21, &b, 7, 1}, Step{21, &a, 8, 2}, Step{21, &b, 8, 3},
                          Step{22, &a, 0, 3}, Step{22, &a, 8, 1}}) {
        // Id 21 adds and 22 removes. The count goes 1, stays 1 for b's tag 7, then 2 because a
        // second entry for a is kept, then 3 with b. Removing a with tag 0 changes nothing, and
        // with tag 8 both of its entries go, which leaves b alone.
        ZRAttrValue v = ObjectCell(s.object, s.tag);
        view.SetAttr(s.id, &v);
        EXPECT_EQ(view.m_objects.size(), s.count) << s.id << " tag " << s.tag;
    }
    EXPECT_EQ(view.m_objects[0], &b);
    // Other attributes are the window's.
    ZRAttrValue x{};
    x.f = 12;
    view.SetAttr(1, &x);
    EXPECT_EQ(view.m_x, 12);
    EXPECT_EQ(view.GetAttr(1, &x), ZRATTR_FLOAT);
    // The view forgets its objects without deleting them.
    {
        ZR3DView other(nullptr, nullptr);
        other.AddObject(&a);
    }
    // Read after the other view is gone: the object still has its level of detail, so ownership
    // stays with whoever made it.
    EXPECT_EQ(a.m_lods.size(), 1u);
}

TEST_F(View3DTest, InterfaceModeDrawsInPlaceWithTheViewsLighting)
{
    // With this set, the view's ambient 0.3 goes through the sRGB curve: ((0.3 + 0.055) /
    // 1.055)^2.4 is about 0.0732. The screen mode test leaves it 0 and sees 0.3000. The
    // supervisor's own ambient is written back unconverted.
    g_srgb = 1;
    sup->SetAmbientLight(0.5f, 0.25f, 0.125f);
    ZR3DView view(nullptr, nullptr);
    gl->viewlight = view.m_light;
    ZRMeshObject object(MakeMesh(1), nullptr, nullptr);
    view.AddObject(&object);
    NotingChild child(&view, gl);
    gl->interfacemode = 1;
    // Starting from 1 makes both halves visible: the draws must report shadows=0, and the setting
    // must be 1 again afterwards.
    g_zrShadowSettings.rdoshadows = 1;
    gl->recording = true;
    view.Draw(gl);
    // One outer push and pop brackets the whole sequence, and the scale turns y over within it. No
    // viewport, field of view or camera is touched. The list also has no "child": with an object
    // to draw, this mode leaves the child undrawn, whereas an empty view does draw it.
    const std::vector<std::string> expected = {
        "push", "scale 1 -1 1", "ambient 0.0732 0.0732 0.0732", "getlight 0", "getlight 1", "removelight 0",
        "removelight 1", "addlight view",
        // The first level of detail relative to the current matrix: no identity.
        "push", "draw opaque shadows=0 fixed=1", "pop", "push", "draw translucent shadows=0 fixed=1", "pop",
        "removelight 0", "addlight light0", "addlight light1", "ambient 0.5000 0.2500 0.1250", "pop"};
    EXPECT_EQ(gl->calls, expected);
    EXPECT_EQ(g_zrShadowSettings.rdoshadows, 1);
    EXPECT_EQ(sup->GetFirstLightOnly(), 0);
}

TEST_F(View3DTest, ScreenModeMapsTheRectangleIntoTheViewport)
{
    ZR3DView view(nullptr, nullptr);
    view.SetPos(100, 50);
    view.SetSize(200, 150);
    gl->viewlight = view.m_light;
    ZRMeshObject object(MakeMesh(1), nullptr, nullptr);
    object.position = gvector(0, 0, 5);
    view.AddObject(&object);
    NotingChild child(&view, gl);
    // A viewport narrower than the screen shows that the view's rectangle is placed inside the
    // current one rather than on the whole screen, and that the same four numbers come back at the
    // end.
    gl->m_viewport[0] = 0.1f;
    gl->m_viewport[1] = 0;
    gl->m_viewport[2] = 0.8f;
    gl->m_viewport[3] = 1;
    sup->SetAmbientLight(0.2f, 0.1f, 0);
    // Both removals are still expected for a null light; only the adding back is skipped.
    gl->lights[1] = nullptr;  // a missing light is not added back
    g_zrShadowSettings.rdoshadows = 1;
    gl->recording = true;
    view.Draw(gl);
    // Position and size each gain half a pixel, then scale into the current viewport. For x, 100.5
    // / 800 = 0.1256, times 0.8 plus 0.1 gives 0.2005; the width 200.5 / 800 times 0.8 is 0.2005
    // as well. The viewport's height is 1, so y and height are plain fractions of 600.
    const float fx = 0.1f + 0.8f * (100.5f / 800), fy = 50.5f / 600, fw = 0.8f * 200.5f / 800, fh = 150.5f / 600;
    const std::vector<std::string> expected = {
        "getviewport", "ambient 0.3000 0.3000 0.3000", "getlight 0", "getlight 1", "removelight 0", "removelight 1",
        "addlight view", "fov 60", Fmt("viewport %.4f %.4f %.4f %.4f", fx, fy, fw, fh), "camera 0",
        // The level of detail by distance, from the identity matrix.
        "push", "identity", "draw opaque shadows=0 fixed=1", "pop", "pixelprogram 0", "vertexprogram 0",
        "fullprogram 0", "push", "identity", "draw translucent shadows=0 fixed=1", "pop", "pixelprogram 0",
        "vertexprogram 0", "fullprogram 0", "removelight 0", "addlight light0", "ambient 0.2000 0.1000 0.0000",
        "viewport 0.1000 0.0000 0.8000 1.0000", "child"};
    EXPECT_EQ(gl->calls, expected);
    EXPECT_EQ(sup->GetFOV(), 60);
    EXPECT_EQ(sup->GetCameraRecord(0).direction.z, 1);
}

TEST_F(View3DTest, StereoAndThreeScreenRectangles)
{
    struct Case {
        int stereo, offset, triple;
        float fx;
    };
    // The eye offset counts only in stereo, so the first case ignores its 40. Eye 1 subtracts 40 /
    // 800 = 0.05, giving 0.0756, and eye 2 adds it. Three screens add a third to x and leave the
    // width as it is, so the last case starts at about 0.5090.
    const Case cases[] = {
        {0, 40, 0, 100.5f / 800},
        {0, 0, 1, 100.5f / 800 + 1.0f / 3},
        {1, 40, 0, 100.5f / 800 - 40.0f / 800},  // eye 1 moves left
        {2, 40, 1, 100.5f / 800 + 40.0f / 800 + 1.0f / 3},
    };
    for (const Case& c : cases) {
        ZR3DView view(nullptr, nullptr);
        view.SetPos(100, 50);
        view.SetSize(200, 150);
        ZRMeshObject object(MakeMesh(1), nullptr, nullptr);
        view.AddObject(&object);
        gl->stereo = c.stereo;
        gl->eyeoffset = c.offset;
        gl->triple = c.triple;
        gl->calls.clear();
        gl->recording = true;
        view.Draw(gl);
        gl->recording = false;
        const std::string rect = Fmt("viewport %.4f %.4f %.4f %.4f", c.fx, 50.5f / 600, 200.5f / 800, 150.5f / 600);
        std::vector<std::string> found;
        // rfind with position 0 matches only at the start of the string, so "getviewport" is not
        // taken for a viewport line.
        for (const std::string& s : gl->calls)
            if (s.rfind("viewport", 0) == 0 || s.rfind("scissor", 0) == 0 || s.rfind("enable", 0) == 0)
                found.push_back(s);
        // The scissor rectangle is in whole pixels, without the half pixel or the eye offset, so
        // it is the same for both eyes. State 14 goes on after the rectangle is set and goes off
        // only once the old viewport is back.
        std::vector<std::string> expected = {rect};
        if (c.stereo)
            expected = {rect, "scissor 100.0 50.0 200.0 150.0", "enable 14 1"};
        expected.push_back("viewport 0.0000 0.0000 1.0000 1.0000");
        if (c.stereo)
            expected.push_back("enable 14 0");
        EXPECT_EQ(found, expected) << c.stereo << " " << c.triple;
    }
}

TEST_F(View3DTest, NoObjectsOrHiddenDrawNoneOfTheObjects)
{
    for (int mode : {0, 1}) {
        gl->interfacemode = mode;
        ZR3DView view(nullptr, nullptr);
        NotingChild child(&view, gl);
        gl->calls.clear();
        gl->recording = true;
        view.Draw(gl);
        // An empty view leaves the renderer's lights, camera and viewport alone in both modes, but
        // its children still get drawn.
        EXPECT_EQ(gl->calls, std::vector<std::string>{"child"}) << mode;
        ZRMeshObject object(MakeMesh(1), nullptr, nullptr);
        view.AddObject(&object);
        view.SetVisible(0);
        // The list still holds "child" from the first Draw. A hidden view must add nothing, not
        // even its child.
        gl->calls.clear();
        view.Draw(gl);
        gl->recording = false;
        EXPECT_TRUE(gl->calls.empty()) << mode;
    }
}

// The view's projection against GLM's perspective projection of the same 60-degree camera
// looking along +z (screen y grows downwards).
TEST_F(View3DTest, ProjectionMatchesAPerspectiveCamera)
{
    ZR3DView view(nullptr, nullptr);
    view.SetPos(100, 50);
    view.SetSize(200, 150);
    // The left-handed form has +z ahead, like the view's camera. The near and far distances don't
    // affect x and y, which are all that is compared.
    const glm::mat4 proj = glm::perspectiveLH_NO(glm::radians(60.0f), 200.0f / 150.0f, 0.1f, 1000.0f);
    const glm::vec4 viewport(0, 0, 200, 150);
    for (const gvector& p : {gvector(0, 0, 2), gvector(1, 0, 2), gvector(-0.5f, 0.75f, 3), gvector(2, -1, 10)}) {
        gvector out;
        EXPECT_FLOAT_EQ(view.ProjectToScreen(p, &out), p.z);
        const glm::vec3 w = glm::project(glm::vec3(p.x, p.y, p.z), glm::mat4(1), proj, viewport);
        // For (1, 0, 2) the visible half height is 2 · tan 30° = 1.1547, which spans 75 pixels, so
        // one unit is 64.95 pixels and x comes to 264.95. GLM's y grows upwards from the bottom
        // edge, hence the 150 - w.y.
        EXPECT_NEAR(out.x, 100 + w.x, 1e-3) << p.x << " " << p.y << " " << p.z;
        EXPECT_NEAR(out.y, 50 + (150 - w.y), 1e-3) << p.x << " " << p.y << " " << p.z;
    }
    // At or behind the camera: the centre, with the depth.
    for (const gvector& p : {gvector(3, 4, 0), gvector(3, 4, -2)}) {
        gvector out;
        EXPECT_FLOAT_EQ(view.ProjectToScreen(p, &out), p.z);
        // The centre is 100 + 200 / 2 and 50 + 150 / 2. The point's own x and y play no part, so
        // no division by a depth of 0 is needed.
        EXPECT_FLOAT_EQ(out.x, 200);
        EXPECT_FLOAT_EQ(out.y, 125);
    }
}

TEST_F(View3DTest, ModelTextsAndMaterials)
{
    MapMesh("view3d_m", 2);
    struct Case {
        const char* text;
        bool model;
    };
    // Split at the first ':'; a mapped mesh is found by its name whatever the file.
    for (const Case& c : {Case{"f:view3d_m", true}, Case{"f", false}, Case{"f:", false}, Case{":view3d_m", true},
                          Case{nullptr, false}}) {
        // Each text gets a fresh view, so a model left from the case before can't make a failed
        // load look like a success.
        ZRSingleObjectView view(nullptr, nullptr);
        ZRAttrValue v{};
        v.p = c.text;
        view.SetAttr(7, &v);
        EXPECT_EQ(view.m_model != nullptr, c.model) << (c.text ? c.text : "(null)");
        EXPECT_EQ(view.m_objects.size(), c.model ? 1u : 0u);
        EXPECT_EQ(view.GetAttr(7, &v), ZRATTR_STRING);
        EXPECT_STREQ(static_cast<const char*>(v.p), "");
        if (!c.model)
            continue;
        EXPECT_EQ(view.m_model->position.z, 4);  // 2 r
        EXPECT_EQ(view.m_model->m_lods.front().mesh->m_radius, 2);
    }
    ZRSingleObjectView view(nullptr, nullptr);
    const float red[4] = {1, 0, 0, 0.5f};
    ZRAttrValue c{};
    c.p = red;
    // The colour is set before there is a model, so the view has to keep it and hand it to the
    // model loaded next.
    view.SetAttr(5, &c);
    view.SetModelSpec("f:view3d_m");
    ASSERT_TRUE(view.m_model);
    EXPECT_EQ(view.m_model->m_color[1], 0);
    EXPECT_EQ(view.m_model->m_color[3], 0.5f);
    // A new text replaces the model; materials give a listed copy in its place.
    ZRMeshObject* first = view.m_model;
    view.SetMaterials("_gold");
    ASSERT_TRUE(view.m_model);
    EXPECT_NE(view.m_model, first);
    EXPECT_EQ(view.m_objects, std::vector<ZR3DObject*>{view.m_model});
    view.SetModelSpec("f:");
    EXPECT_EQ(view.m_model, nullptr);
    EXPECT_TRUE(view.m_objects.empty());
    view.SetMaterials("_gold");  // nothing without a model
    EXPECT_EQ(view.m_model, nullptr);
    ZRAttrValue rate{};
    rate.f = 2.5f;
    view.SetAttr(66, &rate);
    // Cleared so that the 2.5 checked below can only have come from the view.
    rate.f = 0;
    EXPECT_EQ(view.GetAttr(66, &rate), ZRATTR_FLOAT);
    EXPECT_EQ(rate.f, 2.5f);
}

TEST_F(View3DTest, ModelCentreProjectsToTheViewsCentre)
{
    MapMesh("view3d_m", 1.5f);
    ZRSingleObjectView view(nullptr, nullptr);
    view.SetPos(100, 50);
    view.SetSize(200, 150);
    // Without a model the point is projected as it is.
    gvector out(7, 7, 7);
    view.ProjectToScreen(gvector(0, 0, 0), &out);
    EXPECT_EQ(out.z, 0);
    view.SetModelSpec("f:view3d_m");
    ASSERT_TRUE(view.m_model);
    // A unit quaternion (0.36 + 0.64 = 1) about the y axis. The model's centre stays put under any
    // turn, so the depth is still its distance, 2 × 1.5 = 3.
    view.SetObjectRotation(quaternion(0, 0.6f, 0, 0.8f));
    EXPECT_FLOAT_EQ(view.ProjectToScreen(gvector(0, 0, 0), &out), 3);
    EXPECT_NEAR(out.x, 200, 1);
    EXPECT_NEAR(out.y, 125, 1);
    // A point far behind the model lies behind the camera: the centre, depth not above 0.
    view.SetObjectRotation(quaternion());
    // The model stands at z 3, so a point at -10 in its own space ends up behind the camera and
    // falls back to the centre.
    EXPECT_LE(view.ProjectToScreen(gvector(0, 0, -10), &out), 0);
    EXPECT_FLOAT_EQ(out.x, 200);
    EXPECT_FLOAT_EQ(out.y, 125);
    // The model's placement moves the projection.
    view.SetObjectPos(gvector(1, 0, 3));
    view.SetObjectRotation(quaternion());
    view.ProjectToScreen(gvector(0, 0, 0), &out);
    // 1.1547005 is 2 · tan 30°, so the view's 150 pixels cover 3 × 1.1547 = 3.4641 units at depth
    // 3. One unit to the right is then 150 / 3.4641 = 43.3 pixels, and x is about 243.3.
    EXPECT_NEAR(out.x, 200 + 200 * (150.0f / 200) / (3 * 1.1547005f), 1e-3);
}

TEST_F(View3DTest, HiddenViewParksItsModelAndResetsTheAngle)
{
    MapMesh("view3d_m", 1);
    ZRSingleObjectView view(nullptr, nullptr);
    view.SetModelSpec("f:view3d_m");
    ASSERT_TRUE(view.m_model);
    view.m_angle = 3;
    view.SetVisible(0);
    // While hidden, the step moves the model far to the side and puts the angle back at π/2,
    // whatever it was.
    view.Animate(0.1f);
    EXPECT_EQ(view.m_model->position.x, 999);
    EXPECT_FLOAT_EQ(view.m_angle, float(M_PI / 2));
    // Shown again: back in front of the camera, no zoom (the angle is above 0.5).
    view.SetVisible(1);
    // A step of 0 still places the model, so its position can be checked without the angle moving
    // on.
    view.Animate(0);
    EXPECT_EQ(view.m_model->position.x, 0);
    EXPECT_EQ(view.m_model->position.z, 2);
}

TEST_F(View3DTest, ModesZoomSpinAndWrap)
{
    MapMesh("view3d_m", 1.5f);
    const float r = 1.5f;
    struct Case {
        int mode;
        float angle;
        float z;
        bool spins;
    };
    // In mode 0 the distance falls in a straight line from 20 r at angle 0 to 2 r at 0.5 and then
    // stays: 20 - 36 × 0.25 = 11, or 16.5 for this radius. Mode 2 spins without the zoom. Modes 1
    // and 7 do neither, and their angle stands still.
    const Case cases[] = {
        {0, 0, 20 * r, true},          {0, 0.25f, 11 * r, true},     {0, 0.5f, 2 * r, true},
        {0, 1, 2 * r, true},           {2, 0, 2 * r, true},          {1, 0.25f, 2 * r, false},
        {7, 0.25f, 2 * r, false},
    };
    for (const Case& c : cases) {
        ZRSingleObjectView view(nullptr, nullptr);
        view.SetModelSpec("f:view3d_m");
        ASSERT_TRUE(view.m_model);
        ZRAttrValue m{};
        m.i = c.mode;
        view.SetAttr(0, &m);
        view.m_angle = c.angle;
        // A unit turn about x, easy to tell from the spin: it must survive Animate in the modes
        // that don't spin and be overwritten in the others.
        const quaternion still(0.6f, 0, 0, 0.8f);
        view.SetObjectRotation(still);
        view.Animate(0.2f);
        EXPECT_NEAR(view.m_model->position.z, c.z, 1e-4) << c.mode << " " << c.angle;
        const quaternion& q = view.m_model->orientation;
        if (c.spins) {
            const float s = std::sin(c.angle);
            // The spin axis has unit length in y and z alone (0.9777 + 0.0223 = 1). As w is
            // cos(angle), the model turns by twice the angle. The orientation uses the angle from
            // before the step; only afterwards does it grow by half the step, from 0.25 to 0.35
            // for instance.
            EXPECT_NEAR(q.y, 0.988771f * s, 1e-6);
            EXPECT_NEAR(q.z, -0.149438f * s, 1e-6);
            EXPECT_NEAR(q.w, std::cos(c.angle), 1e-6);
            EXPECT_FLOAT_EQ(view.m_angle, c.angle + 0.2f * 0.5f);
        } else {
            EXPECT_EQ(q, still);
            EXPECT_EQ(view.m_current, still);
            EXPECT_EQ(view.m_angle, c.angle);
        }
    }
    // Past 4π the angle loses 2π; exactly 4π stays.
    ZRSingleObjectView view(nullptr, nullptr);
    view.SetModelSpec("f:view3d_m");
    // The step adds 0.05, which reaches 4π + 0.04 and wraps to 2π + 0.04. Sine and cosine repeat
    // after 2π, so the model doesn't jump, and the angle stays well above 0.5, so the zoom doesn't
    // start over.
    view.m_angle = float(4 * M_PI) - 0.01f;
    view.Animate(0.1f);
    EXPECT_NEAR(view.m_angle, 2 * M_PI + 0.04, 1e-5);
    // A fresh view starts at π/2 in mode 0 and shows no zoom.
    ZRSingleObjectView fresh(nullptr, nullptr);
    fresh.SetModelSpec("f:view3d_m");
    EXPECT_FLOAT_EQ(fresh.m_angle, float(M_PI / 2));
    EXPECT_EQ(fresh.m_animmode, 0);
    fresh.Animate(0.1f);
    EXPECT_EQ(fresh.m_model->position.z, 2 * r);
}

TEST_F(View3DTest, VRPlacementCentresAndScales)
{
    MapMesh("view3d_m", 2);
    // Set before the view is made and its model loaded, since the placement checked next is
    // already there without a call to Animate.
    g_vrMode = 1;
    ZRSingleObjectView view(nullptr, nullptr);
    view.SetPos(100, 50);
    view.SetSize(200, 160);
    view.SetModelSpec("f:view3d_m");
    ASSERT_TRUE(view.m_model);
    // The position is the rectangle's centre in pixels with y negated: 100 + 200 / 2 and -(50 +
    // 160 / 2). The scale makes the radius fill half the height: 80 / 2 = 40.
    EXPECT_EQ(view.m_model->position, gvector(200, -130, 0));
    EXPECT_EQ(view.m_model->scale, gvector(40, 40, 40));
    EXPECT_TRUE(view.m_model->flags & 4);
    view.m_angle = 0.25f;
    view.Animate(0);
    // In this mode the zoom works on the scale instead of the distance: 2 × 0.25 = half of 40, so
    // 20, and the full size is reached at angle 0.5.
    EXPECT_FLOAT_EQ(view.m_model->scale.x, 2 * 0.25f * 160 / 2 / 2);
    gvector out;
    view.SetObjectRotation(quaternion());
    view.ProjectToScreen(gvector(1, 1, 0), &out);
    // With the scale at 20 the point (1, 1, 0) lands at 220, 110. There is no perspective, and y
    // is turned back to grow downwards.
    EXPECT_FLOAT_EQ(out.x, 200 + view.m_model->scale.x);
    EXPECT_FLOAT_EQ(out.y, 130 - view.m_model->scale.y);
}

// GLM's constructor takes w first, whereas quaternion is written with w last.
glm::quat Glm(const quaternion& q) { return glm::quat(q.w, q.x, q.y, q.z); }

TEST_F(View3DTest, TrackballTurnsWithTheLeftButtonOnly)
{
    MapMesh("view3d_m", 1);
    ZRSingleObjectView view(nullptr, nullptr);
    view.SetPos(100, 50);
    view.SetSize(200, 100);
    view.SetModelSpec("f:view3d_m");
    ASSERT_TRUE(view.m_model);
    ZRAttrValue m{};
    // Mode 2 spins without the zoom, so m_current holds a spin orientation after the first step,
    // and the drags below have something to keep or change.
    m.i = 2;
    view.SetAttr(0, &m);
    view.Animate(0.1f);
    const quaternion before = view.m_current;

    // A right-button drag: turning (the spin no longer sets the orientation), no capture, no turn.
    EXPECT_EQ(view.OnMouseButton(1 | 16, 0, 150, 80), 1);
    EXPECT_TRUE(view.m_turning);
    EXPECT_EQ(CmdTarget::GetCapture(), nullptr);
    EXPECT_EQ(view.OnMouseMove(16, 250, 120), 1);
    EXPECT_EQ(view.m_current, before);
    const float angle = view.m_angle;
    view.Animate(0.1f);
    EXPECT_EQ(view.m_model->orientation, before);
    EXPECT_GT(view.m_angle, angle);  // the angle goes on
    EXPECT_EQ(view.OnMouseButton(16, 0, 250, 120), 1);
    EXPECT_FALSE(view.m_turning);

    // A left drag from (150, 80) to (230, 60).
    const quaternion start = view.m_current;
    EXPECT_EQ(view.OnMouseButton(1 | 8, 0, 150, 80), 1);
    EXPECT_EQ(CmdTarget::GetCapture(), &view);
    // The orientation at the press is kept, and the drag's turn is applied to it rather than added
    // up from move to move.
    EXPECT_EQ(view.m_dragstart, start);
    gvector a;
    // The pointer is mapped to -1..1 within the view, with y upwards. 150 lies 50 pixels in,
    // giving -0.5, and 80 lies 30 down, giving 0.4. The second point works out as (0.3, 0.8).
    MapPointToSphere(a, 2 * 50.0f / 200 - 1, 1 - 2 * 30.0f / 100);
    EXPECT_EQ(view.m_trackstart, a);
    EXPECT_EQ(view.OnMouseMove(8, 230, 60), 1);
    gvector b;
    MapPointToSphere(b, 2 * 130.0f / 200 - 1, 1 - 2 * 10.0f / 100);
    EXPECT_EQ(view.m_trackcurrent, b);
    // (a × b, a · b) normalised is the turn by twice the angle between the points.
    const glm::vec3 ga(a.x, a.y, a.z), gb(b.x, b.y, b.z);
    // Both vectors are normalised first, so their dot product is the cosine that acos needs. A
    // quaternion whose w is that cosine turns by twice the angle, hence the factor 2 in the next
    // step.
    const float between = std::acos(glm::dot(glm::normalize(ga), glm::normalize(gb)));
    const glm::quat turn = glm::angleAxis(2 * between, glm::normalize(glm::cross(ga, gb)));
    // The turn stands on the right of the starting orientation; the other order would give a
    // different result unless both share an axis.
    const glm::quat expected = Glm(start) * turn;
    const glm::quat got = Glm(view.m_current);
    // q and -q are the same rotation, so the absolute value checks the turn itself. The
    // comparisons of w and x after it also settle the sign.
    EXPECT_NEAR(std::fabs(glm::dot(got, expected)), 1, 1e-5);
    EXPECT_NEAR(got.w, expected.w, 1e-4);
    EXPECT_NEAR(got.x, expected.x, 1e-4);
    // While turning, the model takes the dragged orientation.
    view.Animate(0.1f);
    EXPECT_EQ(view.m_model->orientation, view.m_current);
    // Release: the capture goes, the spin sets the orientation again.
    EXPECT_EQ(view.OnMouseButton(8, 0, 230, 60), 1);
    EXPECT_EQ(CmdTarget::GetCapture(), nullptr);
    // Taken before the step, because Animate sets the orientation from the old angle and only then
    // moves it on.
    const float spin = view.m_angle;
    view.Animate(0.1f);
    EXPECT_NEAR(view.m_model->orientation.w, std::cos(spin), 1e-6);
    EXPECT_EQ(view.m_current, view.m_model->orientation);
    // A move without a held button does nothing; a disabled view takes no input.
    EXPECT_EQ(view.OnMouseMove(0, 10, 10), 0);
    view.SetDisabled(1);
    // The return value 0 says the press was not taken, and no turn begins even though the same
    // press started one above.
    EXPECT_EQ(view.OnMouseButton(1 | 8, 0, 150, 80), 0);
    EXPECT_FALSE(view.m_turning);
}

}  // namespace
