/*
 * Builds and draws what surrounds the viewer: star quads, a textured cube, spheres, flat rings and
 * loaded meshes. Each Render resets the matrix and translates it to the camera position, plus a
 * body's own offset, so the objects keep their distance however far the viewer travels. Geometry
 * and a material are made first and then handed to a mesh, which owns the primitive from there on.
 * The star field builds on demand and can be dropped and rebuilt; the other objects build in their
 * constructors. Textures used by planets are also gathered in one global set, so they can be
 * unloaded together.
 */
#include "backgrounds/skyobjects.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "zr/archive/media.h"
#include "zr/display/gimage.h"
#include "zr/fx/fxinfo.h"
#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/math/vecmath.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/supervisor/core/zrgl_enums.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/meshcache.h"
#include "zr/utils/zrrandom.h"

// Being a set, it holds a texture shared by several planets once, so a flush unloads it once.
std::set<ZRTexture*> PlanetTextureCache;

namespace {

constexpr uint32_t kFaceTextureFlags = 0xe8000110u;
constexpr uint32_t kAlphaFaceTextureFlags = 0xe8000010u;
constexpr uint32_t kPlanetTextureFlags = 257;
constexpr unsigned kStarVertexFormat = 322;  // position, packed colour, one texture set
// 12 bytes of position, 4 of colour and 8 of texture coordinates; it must agree with the offsets
// written in CreatePackedColourBuffers.
constexpr unsigned kStarVertexBytes = 24;

// Null without a supervisor, so callers test the result before using it.
ZRGL* Driver() { return g_supervisor ? g_supervisor->GetVideoDriver() : nullptr; }

// A null driver gives false for whatever value is asked.
bool RenderPassIs(ZRGL* gl, int value) { return gl && gl->IsEnabled(ZRGL_RENDERPASS) == value; }

// Falls back to the origin without a driver.
gvector CameraPosition(ZRGL* gl)
{
    gvector p{0, 0, 0};
    if (gl)
        gl->GetCameraInfo(ZRGL_RenderEyeTypes(2), &p, nullptr, nullptr);
    return p;
}

// A vector shorter than 0.001 (squared length below 1e-6) gives the zero vector instead of a
// division by almost nothing. StarQuad depends on this for stars placed at the centre.
gvector Normalised(const gvector& v)
{
    const float l2 = v.x * v.x + v.y * v.y + v.z * v.z;
    if (l2 < 1e-6f)
        return gvector{0, 0, 0};
    const float l = std::sqrt(l2);
    return gvector{v.x / l, v.y / l, v.z / l};
}

gvector Cross(const gvector& a, const gvector& b)
{
    return gvector{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Truncates rather than rounds and does not clamp, so the input has to lie in 0..1: 1.0 gives 255
// and 0.5 gives 127.
uint8_t ColourByte(float c) { return uint8_t(int(c * 255.0f)); }

// Whether an image name is kept out of the planet texture cache (shared by many sectors).
bool KeptOutOfPlanetCache(const char* image)
{
    // The match is exact, including case and path; a null image name counts as not listed.
    static const char* const kShared[] = {"textures/b_nebula_blue_02_02c.gtx", "textures/b_nebula_blue_01_03c.gtx",
                                          "textures/b_starmask_02.gtx", "b_planet_terran_01", "b_planet_ice_02"};
    for (const char* s : kShared)
        if (image && !std::strcmp(image, s))
            return true;
    return false;
}

// The owner's address serves as the mesh's registry name. It is unique while the owner lives, and
// UnregisterByAddress must be given the same pointer to form the same text.
void RegisterByAddress(ZRMesh* mesh, const void* owner)
{
    char name[32];
    std::snprintf(name, sizeof name, "%p", owner);
    RegisterMesh(mesh, name);
}

void UnregisterByAddress(const void* owner)
{
    char name[32];
    std::snprintf(name, sizeof name, "%p", owner);
    UnregisterMesh(name);
}

}  // namespace

// The three blended values are odd and 12 is even. Planet::Render reads that lowest bit to tell
// translucent materials from opaque ones, so a new value has to keep to this. Any unknown blend
// type counts as unblended.
uint32_t SkyBoxBlendFlags(int blend)
{
    switch (blend) {
    case 1:
        return 53;
    case 2:
        return 23;
    case 3:
        return 8213;
    default:
        return 12;
    }
}

// Below 0.2 a star stops shrinking and fades instead. For s = 0.05 the brightness is 0.05 / 0.2 =
// 0.25 and the size stays 0.2 × 3 = 0.6; for s = 1 the size is 3 at full brightness.
void StarSizeAndBrightness(float s, float* size, float* brightness)
{
    float b = 1;
    if (s <= 0.2f) {
        b = std::fmin(s, 1.0f) / 0.2f;
        s = 0.2f;
    }
    *size = s * 3;
    *brightness = b;
}

// ---- StarMesh ------------------------------------------------------------------------------

void StarMesh::Render(ZRGL* gl, int pass)
{
    // Pass 0 draws the opaque entries, any other pass the translucent ones.
    for (ZROPrimitive* e : pass == 0 ? m_opaque : m_translucent)
        gl->RenderPrimitive(e->vb, e->ib, e->primitive, 1);
}

// Walks both lists, so an entry gets its buffers whichever list AddPrimitive filed it in. It must
// therefore run after the primitives are added.
void StarMesh::CreateBuffers()
{
    for (ZROPrimitive* e : m_translucent)
        CreatePrimitiveBuffers(e);
    for (ZROPrimitive* e : m_opaque)
        CreatePrimitiveBuffers(e);
}

void StarMesh::CreatePrimitiveBuffers(ZROPrimitive* e)
{
    CreatePackedColourBuffers(e, kStarVertexBytes, kStarVertexFormat, true);
}

// Expects an entry without buffers, because the two pointers are overwritten and not released. A
// missing primitive or one without vertices leaves both null.
void CreatePackedColourBuffers(ZROPrimitive* e, unsigned vertexBytes, unsigned format, bool texCoords)
{
    e->vb = nullptr;
    e->ib = nullptr;
    ZRGL* gl = Driver();
    ZRPrimitive* p = e->primitive;
    if (!gl || !p || p->numitems <= 0)
        return;
    const unsigned n = unsigned(p->numitems);
    ZRGLVB* vb = gl->CreateVertexBuffer(n, vertexBytes, format, 0);
    void* out = nullptr;
    if (vb && vb->Lock(0, 0, &out, 0) && out) {
        // Colour (1, 0.5, 0, 1) is stored as 255, 127, 0, 255, or as 0, 127, 255, 255 when the
        // driver wants blue first. Only red and blue change places.
        const bool bgra = gl->IsEnabled(ZRGL_PACKEDBGRA) != 0;
        auto* bytes = static_cast<uint8_t*>(out);
        for (unsigned i = 0; i < n; ++i) {
            uint8_t* v = bytes + size_t(i) * vertexBytes;
            // The fixed offsets are 0 for the position, 12 for the colour and 16 for the texture
            // pair, so vertexBytes must be at least 16, or 24 with texCoords.
            std::memcpy(v, p->positions + 3 * i, 12);
            const float* c = p->colors + 4 * i;
            const uint8_t r = ColourByte(c[0]), g = ColourByte(c[1]), b = ColourByte(c[2]), a = ColourByte(c[3]);
            v[12] = bgra ? b : r;
            v[13] = g;
            v[14] = bgra ? r : b;
            v[15] = a;
            if (texCoords)
                std::memcpy(v + 16, p->texcoords + 2 * i, 8);
        }
        vb->Unlock();
    }
    e->vb = vb;
    const int count = p->data.trianglearray.numindices;
    // Each index takes 2 bytes. A primitive without indices gets no index buffer.
    ZRGLIB* ib = count > 0 ? gl->CreateIndexBuffer(unsigned(count) * 2, 2, 0) : nullptr;
    out = nullptr;
    if (ib && ib->Lock(0, 0, &out, 0) && out) {
        std::memcpy(out, p->indices, size_t(count) * 2);
        ib->Unlock();
    }
    e->ib = ib;
}

// ---- StarField -----------------------------------------------------------------------------

StarField::StarField(const char* file, int count, int seedValue, float r)
{
    // At 4 vertices a star, 16384 stars use 65536 vertices, whose last index, 65535, is the
    // largest a uint16_t can hold. One star more would wrap around to the first vertices.
    if (count < 0 || count > kMaxStars) {
        const int clamped = count < 0 ? 0 : kMaxStars;
        LogPrintf("background: a star field of %d stars is clamped to %d\n", count, clamped);
        count = clamped;
    }
    starCount = count;
    seed = seedValue;
    radius = r;
    // The field keeps its own copy of the name, because Build may run long after the constructor
    // and run again after a release.
    fileName = file ? ZRstrdup(file) : nullptr;
}

StarField::~StarField()
{
    ReleaseMesh();
    ZRfree(fileName);
}

// The name contains the mesh pointer, so registering and unregistering must both happen while mesh
// holds the same value.
void StarField::MeshName(char* out, size_t size) const { std::snprintf(out, size, "Stars:%p", (void*)mesh); }

// Writes the four vertices of star k as a square around p that faces the centre. The direction n
// points outwards, and t1 and t2 are perpendicular to it and to each other, spanning the square.
void StarField::StarQuad(int k, const gvector& p, float z, float b)
{
    const gvector n = Normalised(p);
    // Near +Y the cross product of n with the Y axis would shrink towards zero and give no usable
    // tangent, so the X axis takes over there.
    const gvector a = n.y > 0.9f ? gvector{1, 0, 0} : gvector{0, 1, 0};
    const gvector t1 = Normalised(Cross(a, n));
    const gvector t2 = Normalised(Cross(n, t1));
    // Half the edge length. Scaling by the radius keeps the apparent size of stars on the sphere
    // the same for any radius: size 0.6 gives 76.5 at radius 15000 and 38.25 at radius 7500.
    const float h = z * 255.0f * (radius / 15000.0f) * 0.5f;
    // The corners run round the square, which the index pattern 0, 1, 2 and 0, 2, 3 in Build
    // relies on. The uv table follows the same order.
    const float s1[4] = {-h, -h, h, h};
    const float s2[4] = {-h, h, h, -h};
    static const float uv[8] = {0, 1, 0, 0, 1, 0, 1, 1};
    for (int c = 0; c < 4; ++c) {
        float* v = positions + (4 * k + c) * 3;
        v[0] = p.x + s1[c] * t1.x + s2[c] * t2.x;
        v[1] = p.y + s1[c] * t1.y + s2[c] * t2.y;
        v[2] = p.z + s1[c] * t1.z + s2[c] * t2.z;
        float* col = colors + (4 * k + c) * 4;
        // Brightness goes into the colour as grey, while alpha stays 1.
        col[0] = col[1] = col[2] = b;
        col[3] = 1;
        texcoords[(4 * k + c) * 2] = uv[2 * c];
        texcoords[(4 * k + c) * 2 + 1] = uv[2 * c + 1];
    }
}

// Makes the mesh, material, arrays and primitive, and always returns 0. An existing mesh ends the
// call at once, so Animate, Render and Post can call it without checking for a double build.
int StarField::Build(const char* file)
{
    if (mesh)
        return 0;
    mesh = new StarMesh;
    built = true;
    if (!material && g_supervisor) {
        material = g_supervisor->GetMaterial(nullptr);
        material->diffuse = gcolor(1, 1, 1, 1);
        material->textures[0] = g_supervisor->GetTexture("textures/x_star_01.jpg", kFaceTextureFlags);
        material->illumination = 1.0f;
        material->flags = 23;
    }
    const size_t vertices = size_t(starCount) * 4;
    // The positions pointer stands for all four arrays: they are allocated together here and
    // cleared together in ReleaseMesh. The extra byte keeps each request above zero when there are
    // no stars.
    if (!positions) {
        positions = static_cast<float*>(ZRmalloc(vertices * 3 * sizeof(float) + 1));
        colors = static_cast<float*>(ZRmalloc(vertices * 4 * sizeof(float) + 1));
        texcoords = static_cast<float*>(ZRmalloc(vertices * 2 * sizeof(float) + 1));
        indices = static_cast<uint16_t*>(ZRmalloc(size_t(starCount) * 6 * sizeof(uint16_t) + 1));
        for (int k = 0; k < starCount; ++k) {
            const uint16_t v = uint16_t(4 * k);
            // Star 1 starts at vertex 4 and gets the triangles 4, 5, 6 and 4, 6, 7.
            const uint16_t idx[6] = {v, uint16_t(v + 1), uint16_t(v + 2), v, uint16_t(v + 2), uint16_t(v + 3)};
            std::memcpy(indices + 6 * k, idx, sizeof idx);
        }
    }
    MediaFile* f = file ? MediaOpen(file, "rb", nullptr) : nullptr;
    if (!f) {
        // Without a file, or when it cannot be opened, the stars are drawn at random. The
        // generator is seeded once, and each star then takes its size number before its position;
        // changing that order would change the sky a seed gives.
        RandomSeed(unsigned(seed));
        for (int k = 0; k < starCount; ++k) {
            const float r = RandomFloat01();
            float size, b;
            // For r = 0 this is about 1.42, a size of about 4.3 at full brightness. Above r of
            // roughly 0.085 it drops below 0.2, so most stars share the smallest size and differ
            // in brightness, down to about a third.
            StarSizeAndBrightness(1.0f / (std::pow(r * 9000.0f + 10.0f, 0.45f) * 0.25f), &size, &b);
            gvector p;
            RandomVectorOnSphereMT(p, radius, -1, 1);
            StarQuad(k, p, size, b);
        }
    } else {
        char line[256];
        for (int k = 0; k < starCount; ++k) {
            // A line holds six numbers: two that are read past, the value m that sets size and
            // brightness, then the position, which is used unscaled. m = 1 gives size 3 at
            // brightness 1; m = 5 gives 1 / 6.72 = 0.149, so size 0.6 at brightness 0.74.
            float skip0, skip1, m;
            gvector p{0, 0, 0};
            // These zeros stay in force when a line is missing or does not hold six numbers. The
            // position is reset in that case too, as sscanf may have filled part of it before
            // stopping.
            float size = 0, b = 0;
            // Stars past the file's end are dropped: a zero-sized quad at the centre.
            if (MediaGetLine(line, 255, f) &&
                std::sscanf(line, "%f %f %f %f %f %f", &skip0, &skip1, &m, &p.x, &p.y, &p.z) == 6)
                StarSizeAndBrightness(1.0f / std::pow(1.61f, m - 1.0f), &size, &b);
            else
                p = gvector{0, 0, 0};
            StarQuad(k, p, size, b);
        }
        MediaClose(f);
    }
    if (!primitive) {
        primitive = static_cast<ZRPrimitive*>(ZRmalloc(sizeof(ZRPrimitive)));
        std::memset(primitive, 0, sizeof(ZRPrimitive));
        primitive->material = material;
        primitive->type = ZRPRIM_TRIANGLES;
        // Counts vertices, not stars or triangles.
        primitive->numitems = int32_t(vertices);
        primitive->positions = positions;
        primitive->colors = colors;
        primitive->texcoords = texcoords;
        primitive->normals = nullptr;
        primitive->data.trianglearray.numindices = starCount * 6;
        primitive->indices = indices;
    }
    // The primitive has to be in the mesh before CreateBuffers, which only visits the mesh's
    // entries.
    mesh->AddPrimitive(primitive, nullptr, nullptr, nullptr, nullptr);
    mesh->CreateBuffers();
    char name[48];
    MeshName(name, sizeof name);
    RegisterMesh(mesh, name);
    return 0;
}

// Undoes Build. Who frees the arrays depends on whether a mesh has taken them over, so exactly one
// of the two branches may run.
void StarField::ReleaseMesh()
{
    if (mesh) {
        char name[48];
        // The name is formed before the mesh goes, as it is made from the pointer.
        MeshName(name, sizeof name);
        UnregisterMesh(name);
        // The mesh owns the primitive, its arrays and the material reference.
        mesh->Release();
        mesh = nullptr;
    } else {
        ZRfree(primitive);
        ZRfree(positions);
        ZRfree(colors);
        ZRfree(texcoords);
        ZRfree(indices);
        if (material && g_supervisor)
            g_supervisor->ReleaseMaterial(material);
    }
    // Clearing all of these stops a later call from reaching freed memory and lets Build allocate
    // afresh. With built false, the next Animate builds the field again.
    built = false;
    positions = colors = texcoords = nullptr;
    indices = nullptr;
    material = nullptr;
    primitive = nullptr;
}

void StarField::Animate(float)
{
    if (!built)
        Build(fileName);
}

// Draws nothing in render pass 1. A field that has no mesh yet is built for this one call and
// released again at the end, so drawing leaves it as it was found.
void StarField::Render(ZRGL* gl, int pass)
{
    if (!gl || RenderPassIs(gl, 1))
        return;
    const bool once = !mesh;
    if (once)
        Build(fileName);
    if (material && material->textures[0])
        material->textures[0]->GetHandle();
    const gvector c = CameraPosition(gl);
    // The identity drops whatever transform was current, leaving the camera translation as the
    // only one; PopMatrix brings the old one back.
    gl->PushMatrix();
    gl->IdentityMatrix();
    gl->TranslateMatrix(c);
    gl->SetMaterial(material);
    mesh->Render(gl, pass);
    gl->PopMatrix();
    if (once)
        ReleaseMesh();
}

// Posts into list 3 whatever list is asked for, with the mesh built beforehand so the first frame
// does not have to.
void StarField::Post(int)
{
    Build(fileName);
    ZRObject::Post(3);
}

// Leaves the list first, then drops the mesh.
void StarField::Unpost(int)
{
    ZRObject::Unpost(3);
    ReleaseMesh();
}

// ---- SkyBox --------------------------------------------------------------------------------

SkyBox::SkyBox(const char* list, int blendType, int flip, float size)
{
    // BuildFaces reads the mesh, blend, halfSize and flipCheck, so all four are set before it
    // runs. Textures come last because they go into the materials BuildFaces makes.
    mesh = new ZRMesh;
    blend = blendType;
    halfSize = size;
    flipCheck = uint8_t(flip);
    BuildFaces();
    if (list) {
        listName = ZRstrdup(list);
        SetTextures(g_fxInfoDatabase ? g_fxInfoDatabase->FindList(listName) : nullptr);
    }
}

SkyBox::~SkyBox()
{
    for (ZRPrimitive* f : faces) {
        if (!f)
            continue;
        if (ownsMaterials)
            delete f->material;  // made here, without a supervisor to hand them out
        else if (g_supervisor && f->material)
            g_supervisor->ReleaseMaterial(f->material);
        // Cleared so that the mesh, which frees the faces next, does not find a material that has
        // already been given back.
        f->material = nullptr;
    }
    if (mesh)
        mesh->Release();  // the mesh owns and frees the faces
    ZRfree(listName);
}

void SkyBox::BuildFaces()
{
    // a is the V coordinate of a face's lower edge and b that of its upper edge; swapping them
    // turns the image upside down.
    float a = 1, b = 0;
    if (flipCheck) {
        // Both OpenGL renderers (the "OpenGL 4" one and the reference one) sample a face's
        // image and a render target the same way up: only other renderers flip V.
        ZRGL* gl = Driver();
        ZRGLDispInfo* info = gl ? gl->GetDispInfo() : nullptr;
        // With flipCheck set, a missing driver or renderer name also takes the flipped layout.
        if (!(info && info->name && std::strstr(info->name, "OpenGL"))) {
            a = 0;
            b = 1;
        }
    }
    for (ZRPrimitive*& f : faces) {
        f = NewPrimitive(ZRPRIM_TRISTRIP, 4, 0, false);
        f->material = g_supervisor ? g_supervisor->GetMaterial(nullptr) : new ZRMaterial;
        // Remembers where the materials came from, since the destructor must delete its own but
        // hand the supervisor's back.
        ownsMaterials = g_supervisor == nullptr;
        const float uv[8] = {0, b, 1, b, 0, a, 1, a};
        std::memcpy(f->texcoords, uv, sizeof uv);
    }
    SetSize(halfSize);
    for (int i = 5; i >= 0; --i) {
        faces[i]->material->flags = SkyBoxBlendFlags(blend);
        mesh->AddPrimitive(faces[i], nullptr, nullptr, nullptr, nullptr);
    }
}

// Rewrites the corners of all six faces in place. Each row runs upper left, upper right, lower
// left, lower right in the strip order that BuildFaces' texture coordinates assume. With s = 10
// the +Z face starts at (-10, 10, 10) and ends at (10, -10, 10).
void SkyBox::SetSize(float s)
{
    halfSize = s;
    const float m = -s;
    const float corners[6][4][3] = {
        {{m, s, m}, {s, s, m}, {m, s, s}, {s, s, s}},  // +Y
        {{m, m, s}, {s, m, s}, {m, m, m}, {s, m, m}},  // -Y
        {{m, s, s}, {s, s, s}, {m, m, s}, {s, m, s}},  // +Z
        {{s, s, s}, {s, s, m}, {s, m, s}, {s, m, m}},  // +X
        {{s, s, m}, {m, s, m}, {s, m, m}, {m, m, m}},  // -Z
        {{m, s, m}, {m, s, s}, {m, m, m}, {m, m, s}},  // -X
    };
    for (int i = 0; i < 6; ++i)
        std::memcpy(faces[i]->positions, corners[i], sizeof corners[i]);
}

void SkyBox::SetColor(const float rgba[4])
{
    for (ZRPrimitive* f : faces)
        f->material->diffuse = gcolor(rgba[0], rgba[1], rgba[2], rgba[3]);
}

// Takes over the caller's reference to the new texture and gives back the face's reference to the
// old one. A null texture leaves the face bare.
void SkyBox::SetFaceTexture(int face, ZRTexture* texture)
{
    ZRMaterial* m = faces[face]->material;
    ZRTexture* old = m->textures[0];
    m->textures[0] = texture;
    if (old && g_supervisor)
        g_supervisor->ReleaseTexture(old);
}

// Needs at least six rows, in the face order of SetSize: +Y, -Y, +Z, +X, -Z, -X. The first row
// decides for all: with one column each row names a finished image, with two it names a colour
// image and an alpha image to be merged. A shorter list leaves the faces unchanged.
void SkyBox::SetTextures(FXInfoList* list)
{
    if (!list || list->GetRowCount() <= 5 || !g_supervisor)
        return;
    if (list->GetRow(0)->GetCount() < 2) {
        for (int i = 0; i < 6; ++i)
            SetFaceTexture(i, g_supervisor->GetTexture(list->GetRow(i)->GetString(0), kFaceTextureFlags));
        return;
    }
    for (int i = 0; i < 6; ++i) {
        FXInfoRow* row = list->GetRow(i);
        GImage colour, alpha;
        const char* colourName = row->GetString(0);
        const char* alphaName = row->GetString(1);
        // The alpha image is only loaded once the colour image has succeeded.
        const bool loaded = colourName && alphaName && colour.loadfile(colourName) == 0 && alpha.loadfile(alphaName) == 0;
        GImage combined;
        bool made = false;
        // Pixels are 1 << shift bytes apart whatever their depth (24-bit images keep 4 bytes
        // a pixel); an alpha image of 8-bit pixels gives its grey value, 16-bit pixels and
        // colour images of fewer than 4 bytes a pixel give the face no texture.
        const int alphaBytes = 1 << alpha.shift;
        const int colourBytes = 1 << colour.shift;
        if (loaded && colour.width == alpha.width && colour.height == alpha.height && colour.ptr && alpha.ptr &&
            alpha.format != GIMAGE_DDS && colour.format != GIMAGE_DDS && alphaBytes != 2 && colourBytes == 4) {
            const size_t pixels = size_t(colour.width) * size_t(colour.height);
            combined.width = colour.width;
            combined.height = colour.height;
            combined.bpp = 32;
            combined.shift = 2;
            combined.format = GIMAGE_8888;
            combined.ptr = ZRmalloc(pixels * 4);
            auto* out = static_cast<uint8_t*>(combined.ptr);
            const auto* in = static_cast<const uint8_t*>(colour.ptr);
            const auto* al = static_cast<const uint8_t*>(alpha.ptr);
            for (size_t p = 0; p < pixels; ++p) {
                const uint8_t* c = in + p * colourBytes;
                const uint8_t* a = al + p * alphaBytes;
                out[4 * p] = c[0];
                out[4 * p + 1] = c[1];
                out[4 * p + 2] = c[2];
                // A wider alpha pixel is reduced to the mean of its first three bytes: 30, 60, 90
                // gives 60.
                out[4 * p + 3] = alphaBytes == 1 ? a[0] : uint8_t((int(a[0]) + int(a[1]) + int(a[2])) / 3);
            }
            made = true;
        }
        // When no merged image was made, the old texture is still replaced, so a face does not
        // keep an image from an earlier list.
        SetFaceTexture(i, g_supervisor->CreateTexture(made ? &combined : nullptr, kAlphaFaceTextureFlags, nullptr,
                                                      nullptr));
    }
}

void SkyBox::SetFaceTextures(ZRTexture* textures[6])
{
    for (int i = 0; i < 6; ++i) {
        ZRMaterial* m = faces[i]->material;
        m->diffuse = gcolor(1, 1, 1, 1);
        m->flags = SkyBoxBlendFlags(blend);
        // The caller keeps its own references, so each face adds one. Adding it before
        // SetFaceTexture keeps the count above zero when the same texture is set again and its old
        // reference released.
        if (textures[i])
            textures[i]->m_refcount++;
        SetFaceTexture(i, textures[i]);
    }
}

// Unloads the images but leaves the texture pointers and their references on the faces.
void SkyBox::UnloadTextures()
{
    if (!g_supervisor)
        return;
    for (ZRPrimitive* f : faces)
        if (f->material->textures[0])
            g_supervisor->UnloadTexture(f->material->textures[0]);
}

// Asking for the current list again does nothing. Otherwise the old images are unloaded before the
// new list is read; a null name stops after the unloading.
void SkyBox::SetTextureList(const char* name)
{
    if (listName && name && !std::strcmp(listName, name))
        return;
    ZRfree(listName);
    listName = nullptr;
    UnloadTextures();
    if (name) {
        listName = ZRstrdup(name);
        SetTextures(g_fxInfoDatabase ? g_fxInfoDatabase->FindList(listName) : nullptr);
    }
}

// Brings the images back after they were unloaded. Face 0 is checked on behalf of all six, and
// without a list name there is nothing to reload from.
void SkyBox::Animate(float)
{
    ZRTexture* t = faces[0]->material->textures[0];
    if (t && !t->IsLoaded() && listName)
        SetTextures(g_fxInfoDatabase ? g_fxInfoDatabase->FindList(listName) : nullptr);
}

// Offers both passes; Render accepts the one that fits the blend type.
void SkyBox::Draw(ZRGL* gl)
{
    Render(gl, 0);
    Render(gl, 1);
}

void SkyBox::Render(ZRGL* gl, int pass)
{
    if (!gl)
        return;
    // An unblended box draws in pass 0 only and a blended one in the other passes only. For blend
    // 2 in pass 0 this compares false with true and returns.
    if ((blend == 0) != (pass == 0))
        return;
    // One face's colour is kept and later restored to all six, which relies on the faces sharing
    // one colour, as SetColor and SetFaceTextures leave them.
    const gcolor kept = faces[0]->material->diffuse;
    const bool glowPass = RenderPassIs(gl, 1);
    // In render pass 1 the faces are drawn black with their usual alpha, so the box contributes no
    // colour of its own there.
    if (glowPass)
        for (ZRPrimitive* f : faces)
            f->material->diffuse = gcolor(0, 0, 0, kept.a);
    const gvector c = CameraPosition(gl);
    gl->PushMatrix();
    gl->IdentityMatrix();
    gl->TranslateMatrix(c);
    gl->RotateMatrix(orientation);
    // Both mesh passes are drawn, so the faces appear whichever of the mesh's lists they are in.
    mesh->Render(gl, 0);
    mesh->Render(gl, 1);
    gl->PopMatrix();
    if (glowPass)
        for (ZRPrimitive* f : faces)
            f->material->diffuse = kept;
}

// List -2 is honoured, and any other request becomes list 3. Unpost maps the same way, so it must
// be given the list that was used for posting.
void SkyBox::Post(int list) { ZRObject::Post(list == -2 ? -2 : 3); }

void SkyBox::Unpost(int list) { ZRObject::Unpost(list == -2 ? -2 : 3); }

// ---- Planet, PlanetRing, BGMesh ---------------------------------------------------------------

namespace {

// Without a supervisor the material is a plain one with a colour and no textures. Alpha is always
// 1.
ZRMaterial* NewPlanetMaterial(const char* image, const char* illumImage, const float colour[3])
{
    ZRMaterial* m = g_supervisor ? g_supervisor->GetMaterial(nullptr) : new ZRMaterial;
    if (g_supervisor) {
        m->textures[0] = g_supervisor->GetTexture(image, kPlanetTextureFlags);
        if (illumImage)
            m->textures[3] = g_supervisor->GetTexture(illumImage, kPlanetTextureFlags);
    }
    m->diffuse = gcolor(colour[0], colour[1], colour[2], 1);
    return m;
}

// Null when the lookup hook is not set, the name is null or no effect material is found; the
// callers then make a plain material.
FXMaterial* NamedFXMaterial(const char* image) { return g_fxNamedMaterial && image ? g_fxNamedMaterial(image) : nullptr; }

}  // namespace

// Shapes the sphere, picks its material, then builds the mesh, in that order because FinishMesh
// passes on the finished primitive. When an effect material matches the image name, illumImage,
// colour and blendType have no effect.
Planet::Planet(const char* image, const char* illumImage, const float colour[3], int rings, int segments, float r,
               bool invert, bool doubleUV, int blendType)
{
    radius = r;
    primitive = static_cast<ZRPrimitive*>(ZRmalloc(sizeof(ZRPrimitive)));
    std::memset(primitive, 0, sizeof(ZRPrimitive));
    GenerateSpherePrimitive(segments, rings, true, true, false, primitive, r);
    for (int i = 0; i < primitive->numitems; ++i) {
        // Negating x mirrors the sphere, which reverses the winding of its triangles and so turns
        // the visible side inwards.
        if (invert)
            primitive->positions[3 * i] = -primitive->positions[3 * i];
        // U then runs to twice its former value, so the image repeats twice around the sphere.
        if (doubleUV)
            primitive->texcoords[2 * i] *= 2;
    }
    FXMaterial* fx = NamedFXMaterial(image);
    if (fx && g_fxMaterialRenderMaterial) {
        primitive->material = g_fxMaterialRenderMaterial(fx);
    } else {
        // A found effect material is dropped when the hook that gives its render material is
        // missing, so that FinishMesh does not pair it with the plain material.
        fx = nullptr;
        primitive->material = NewPlanetMaterial(image, illumImage, colour);
        if (blendType >= 1 && blendType <= 3) {
            primitive->material->illumination = 1.0f;
            primitive->material->flags = SkyBoxBlendFlags(blendType);
        }
    }
    FinishMesh(fx);
    ZRMaterial* m = primitive->material;
    for (int slot = 0; m && slot < kZRMaterialTextures; ++slot) {
        ZRTexture* t = m->textures[slot];
        if (!t)
            continue;
        if (!KeptOutOfPlanetCache(image))
            PlanetTextureCache.insert(t);
        t->GetHandle();
    }
}

void Planet::FinishMesh(FXMaterial* fx)
{
    mesh = new ZRMesh;
    mesh->AddPrimitive(primitive, nullptr, nullptr, nullptr, fx);
    mesh->CreateBuffers();
    RegisterByAddress(mesh, this);
}

// Also serves PlanetRing, which builds its mesh through the same FinishMesh. The name is withdrawn
// before the mesh is deleted, so the registry never holds a dead pointer.
Planet::~Planet()
{
    UnregisterByAddress(this);
    if (mesh) {
        mesh->ReleaseBuffers();
        delete mesh;
    }
}

// On true the matrix is still pushed and the caller must call PopMatrix; on false nothing was
// pushed. Without a supervisor there is no frustum to test and the mesh is drawn.
bool Planet::RenderMesh(ZRGL* gl, int pass, float frustumRadius)
{
    const gvector c = CameraPosition(gl);
    const gvector at{c.x + position.x, c.y + position.y, c.z + position.z};
    if (g_supervisor && !SphereInFrustum(g_supervisor->GetViewFrustum(), &at, frustumRadius))
        return false;
    gl->PushMatrix();
    gl->IdentityMatrix();
    gl->TranslateMatrix(at);
    gl->RotateMatrix(orientation);
    mesh->Render(gl, pass);
    return true;
}

void Planet::Render(ZRGL* gl, int pass)
{
    if (!gl || !mesh)
        return;
    const bool translucent = primitive->material && (primitive->material->flags & 1);
    // Opaque planets draw in pass 0, translucent ones in the other passes and not during render
    // pass 1. Blend type 2, for example, sets flags 23, which is odd, so it waits for the
    // translucent pass.
    if (pass == 0 ? translucent : (!translucent || RenderPassIs(gl, 1)))
        return;
    if (!RenderMesh(gl, pass, radius))
        return;
    // Unbinds the programs so that one set while drawing the mesh does not carry over to the next
    // object.
    gl->SetPixelProgram(nullptr);
    gl->SetVertexProgram(nullptr);
    gl->UseFullProgram(nullptr);
    gl->PopMatrix();
}

// Passes a rotation vector, the angular velocity times the elapsed time, to the quaternion.
void BackgroundBody::Animate(float dt)
{
    orientation.Integrate(gvector{angVel.x * dt, angVel.y * dt, angVel.z * dt});
}

void BackgroundBody::Post(int)
{
    // The factor 0.001 brings the scene time to the unit of angVel: a time of 90000 becomes 90,
    // and a rate of 0.01 then turns the body by 0.9.
    const float t = float(ZRSceneTime()) * 0.001f;
    orientation.Integrate(gvector{angVel.x * t, angVel.y * t, angVel.z * t});
    ZRObject::Post(3);
}

void BackgroundBody::Unpost(int) { ZRObject::Unpost(3); }

PlanetRing::PlanetRing(const char* image, const float colour[3], int segments, float r2, float r1)
{
    radius2 = r2;
    radius1 = r1;
    radius = r1;
    primitive = static_cast<ZRPrimitive*>(ZRmalloc(sizeof(ZRPrimitive)));
    std::memset(primitive, 0, sizeof(ZRPrimitive));
    // Fewer than 3 segments cannot enclose an area, so 3 is the least. The height of 0 makes the
    // cone a flat ring.
    GenerateConePrimitive(unsigned(segments < 3 ? 3 : segments), 1, false, false, primitive, r1, r2, 0);
    for (int i = 0; i < primitive->numitems; ++i) {
        float* v = primitive->positions + 3 * i;
        // Both values are copied first because each is written into the other's place. The point
        // (3, 4, 0) becomes (3, 0, -4), which lays the ring into the plane y = 0.
        const float y = v[1], z = v[2];
        v[1] = -z;
        v[2] = -y;
    }
    FXMaterial* fx = NamedFXMaterial(image);
    if (fx && g_fxMaterialRenderMaterial) {
        primitive->material = g_fxMaterialRenderMaterial(fx);
    } else {
        fx = nullptr;
        primitive->material = NewPlanetMaterial(image, nullptr, colour);
        primitive->material->flags = 37;
    }
    FinishMesh(fx);
}

// Hands either pass on to the mesh without testing the material, and draws nothing in render pass
// 1.
void PlanetRing::Render(ZRGL* gl, int pass)
{
    if (!gl || !mesh || RenderPassIs(gl, 1))
        return;
    if (!RenderMesh(gl, pass, radius1))
        return;
    gl->SetPixelProgram(nullptr);
    gl->SetVertexProgram(nullptr);
    gl->UseFullProgram(nullptr);
    gl->PopMatrix();
}

// Takes the name first and the file second, the reverse of LoadMesh.
BGMesh::BGMesh(const char* meshName, const char* meshFile)
{
    // A mesh that cannot be loaded leaves the object empty: it draws nothing.
    if (meshFile)
        mesh = LoadMesh(meshFile, meshName, nullptr);
}

// The mesh came from LoadMesh, so it is released here and not deleted as a planet's own mesh is.
BGMesh::~BGMesh()
{
    if (mesh)
        mesh->Release();
}

void BGMesh::Render(ZRGL* gl, int pass)
{
    if (!gl || !mesh)
        return;
    const gvector c = CameraPosition(gl);
    const gvector at{c.x + position.x, c.y + position.y, c.z + position.z};
    // The test comes before PushMatrix, so returning early leaves the matrix stack balanced.
    if (g_supervisor && !SphereInFrustum(g_supervisor->GetViewFrustum(), &at, mesh->m_radius))
        return;
    gl->PushMatrix();
    gl->IdentityMatrix();
    gl->TranslateMatrix(at);
    gl->RotateMatrix(orientation);
    mesh->Render(gl, pass);
    gl->PopMatrix();
}


// Clearing the set afterwards keeps a later flush from unloading the same textures again. Without
// a supervisor the set is only emptied.
void FlushPlanetTextureCache()
{
    if (g_supervisor)
        for (ZRTexture* t : PlanetTextureCache)
            g_supervisor->UnloadTexture(t);
    PlanetTextureCache.clear();
}
