/*
 * Feeds the shader parameters of the full-screen quad effects and fills the quad's vertex and
 * index buffers. BindParameters looks handles up by name and keeps them in ZRParam members, the
 * setters use them while a pass draws, and UnbindParameters gives them back. The setters test each
 * handle with Valid first, so a parameter the program lacks is skipped. The glow and lens warp
 * vertex effects also compute their fixed matrix at bind time, so SetSource only has to upload it.
 */
#include "zr/supervisor/effects/posteffects.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrprimitive.h"

// ---- Matrices ----

void OrthoMatrix(zrmatrix& out, float w, float h, float n, float f)
{
    identitymat(out);
    out[0][0] = 2.0f / w;
    out[1][1] = 2.0f / h;
    // Depth is (z - n) / (f - n): with n = 0.2 and f = 20, z = 5 gives 4.8 / 19.8, about 0.2424.
    // The offset sits in the fourth column.
    out[2][2] = 1.0f / (f - n);
    out[2][3] = n / (n - f);
}

namespace {
gvector Normalised(const gvector& v)
{
    const float sq = v.x * v.x + v.y * v.y + v.z * v.z;
    // Vectors shorter than about 0.001 become zero instead of being divided by a length near zero.
    if (sq < 1e-6f)
        return gvector(0, 0, 0);
    const float inv = 1.0f / std::sqrt(sq);
    return gvector(v.x * inv, v.y * inv, v.z * inv);
}
gvector Cross(const gvector& a, const gvector& b)
{
    return gvector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
float Dot(const gvector& a, const gvector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
}  // namespace

void LookAtMatrix(zrmatrix& out, const gvector& e, const gvector& t, const gvector& v)
{
    const gvector f = Normalised(gvector(t.x - e.x, t.y - e.y, t.z - e.z));
    const gvector r = Normalised(Cross(v, f));
    // Needs no normalising, since f and r are perpendicular unit vectors. If v is parallel to the
    // view direction, r and therefore u are zero.
    const gvector u = Cross(f, r);
    const float rows[4][4] = {{r.x, u.x, f.x, -Dot(r, e)},
                              {r.y, u.y, f.y, -Dot(u, e)},
                              {r.z, u.z, f.z, -Dot(f, e)},
                              {0, 0, 0, 1}};
    std::memcpy(out, rows, sizeof rows);
}

void FullScreenMatrix(zrmatrix& out)
{
    zrmatrix ortho, look, scale, ol;
    // Ortho scales x and y by 2 / 4 = 0.5 and the later scale by 2 cancels that. The eye at z = -5
    // puts the plane z = 0 at distance 5.
    OrthoMatrix(ortho, 4, 4, 0.2f, 20);
    LookAtMatrix(look, gvector(0, 0, -5), gvector(0, 0, 0), gvector(0, 1, 0));
    identitymat(scale);
    scalemat(scale, 2, 2, 1);
    multmat(ortho, look, ol);
    multmat(ol, scale, out);
}

// ---- Parameter handles ----

void ZRSourceEffect::Lookup(const char* name, ZRParam& param)
{
    // Cleared first, so without a program the handle is zeroed and found is false.
    param = ZRParam{};
    if (program)
        param.found = program->GetBindByName(name, &param.bind) != 0;
}

void ZRSourceEffect::Release(ZRParam& param)
{
    // The program must still be set here for the handle to be given back. The reset below makes a
    // second Release do nothing.
    if (param.found && program)
        program->FreeBindIter(&param.bind);
    param = ZRParam{};
}

bool ZRSourceEffect::Valid(ZRParam& param, ZRGL* r)
{
    // found is not consulted: the handle goes to the program, whose answer decides.
    return program && program->IsBindValid(&param.bind, r) != 0;
}

int ZRSourceEffect::AnnouncedCount(const ZRParam& param)
{
    // A first word of 9 means 8 entries. A word of 1 means none, for which NewParams returns null
    // and the loops do not run.
    if (param.found && param.bind.data[0] != 0)
        return int(param.bind.data[0]) - 1;
    return 4;
}

const ZRGLTexture* ZRSourceEffect::TextureMap(ZRMaterial* m)
{
    ZRTexture* map = m ? m->textures[0] : nullptr;
    return map ? map->GetHandle() : nullptr;
}

namespace {
// A letter, the digit '0' + i and an ending: T0, W3, T2_Offset.
void TapName(char* out, char letter, int i, const char* ending)
{
    out[0] = letter;
    out[1] = char('0' + i);
    std::strcpy(out + 2, ending);
}

ZRParam* NewParams(int count)
{
    if (count <= 0)
        return nullptr;
    return new ZRParam[size_t(count)];
}
}  // namespace

// Returns 1 on every path, even when there is nothing to fill or a lock fails, so the result does
// not tell whether the buffers were made; entry->vb and entry->ib hold what the driver returned.
int CreateQuadBuffers(ZRGL* r, ZROPrimitive* entry)
{
    ZRPrimitive* p = entry ? entry->primitive : nullptr;
    if (!r || !p)
        return 1;
    entry->vb = r->CreateVertexBuffer(unsigned(p->numitems), 24, 0x142, 0);
    void* out = nullptr;
    if (entry->vb && entry->vb->Lock(0, 0, &out, 0) && out) {
        auto* bytes = static_cast<unsigned char*>(out);
        const uint32_t white = 0xFFFFFFFFu;
        for (int i = 0; i < p->numitems; i++, bytes += 24) {
            // Each vertex takes 24 bytes: position at 0, colour at 12, texture pair at 16. Without
            // texture coordinates the pair is zeroed, so no unset buffer memory is left in it.
            std::memcpy(bytes, p->positions + 3 * i, 12);
            std::memcpy(bytes + 12, &white, 4);
            if (p->texcoords)
                std::memcpy(bytes + 16, p->texcoords + 2 * i, 8);
            else
                std::memset(bytes + 16, 0, 8);
        }
        entry->vb->Unlock();
    }
    // Only types 6 and 7 with a non-empty index list are indexed. Indices are 16 bits wide, so
    // four take 8 bytes; otherwise the buffer is requested with size 0 and not locked.
    const bool indexed = (p->type == 6 || p->type == 7) && p->indices && p->data.trianglearray.numindices > 0;
    const unsigned bytes = indexed ? unsigned(p->data.trianglearray.numindices) * 2 : 0;
    entry->ib = r->CreateIndexBuffer(bytes, 2, 0);
    // Cleared so that the pointer from the vertex lock cannot pass the test below.
    out = nullptr;
    if (entry->ib && bytes && entry->ib->Lock(0, bytes, &out, 0) && out) {
        std::memcpy(out, p->indices, bytes);
        entry->ib->Unlock();
    }
    return 1;
}

// ---- Glow ----

ZRGlowEffect::~ZRGlowEffect() { delete[] tapoffsets; }

void ZRGlowEffect::BindParameters(ZRGL*)
{
    Lookup("ModelViewProj_matrix", modelviewproj);
    Lookup("NumSamples", numsamples);
    // The count must be settled before the array is made, because the later loops and range checks
    // use it as the array's length.
    numtaps = AnnouncedCount(numsamples);
    delete[] tapoffsets;
    tapoffsets = NewParams(numtaps);
    char name[16];
    for (int i = 0; i < numtaps; i++) {
        TapName(name, 'T', i, "_Offset");
        Lookup(name, tapoffsets[i]);
    }
    FullScreenMatrix(fixedmatrix);
}

void ZRGlowEffect::UnbindParameters(ZRGL*)
{
    Release(modelviewproj);
    Release(numsamples);
    // Handles are released before their array is deleted. The null test lets this run again after
    // an earlier unbind.
    for (int i = 0; tapoffsets && i < numtaps; i++)
        Release(tapoffsets[i]);
    delete[] tapoffsets;
    tapoffsets = nullptr;
}

int ZRGlowEffect::CreateBuffers(ZRGL* r, ZROPrimitive* entry) { return CreateQuadBuffers(r, entry); }

void ZRGlowEffect::SetSource(ZRGL* r, ZRMaterial*)
{
    if (Valid(modelviewproj, r))
        program->SetMatrix(&modelviewproj.bind, &fixedmatrix[0][0], r, 0);
}

void ZRGlowEffect::SetTapOffset(ZRGL* r, int j, const float* v)
{
    // An index outside the announced count, or a call while unbound, is ignored.
    if (tapoffsets && j >= 0 && j < numtaps && Valid(tapoffsets[j], r))
        program->SetVector4(&tapoffsets[j].bind, v, r, 0);
}

// Frees only the arrays; the handles in them are given back by UnbindParameters, which has to run
// before.
ZRFPGlowEffect::~ZRFPGlowEffect()
{
    delete[] samplers;
    delete[] weights;
    delete[] offsets;
}

void ZRFPGlowEffect::BindParameters(ZRGL*)
{
    Lookup("NumSamples", numsamples);
    Lookup("NumSamplers", numsamplers);
    // Taps and samplers are counted separately: numtaps sizes both weights and offsets,
    // numsamplersused sizes samplers.
    numtaps = AnnouncedCount(numsamples);
    numsamplersused = AnnouncedCount(numsamplers);
    delete[] samplers;
    delete[] weights;
    delete[] offsets;
    samplers = NewParams(numsamplersused);
    weights = NewParams(numtaps);
    offsets = NewParams(numtaps);
    char name[16];
    for (int i = 0; i < numsamplersused; i++) {
        TapName(name, 'T', i, "");
        Lookup(name, samplers[i]);
    }
    for (int i = 0; i < numtaps; i++) {
        TapName(name, 'W', i, "");
        Lookup(name, weights[i]);
        // The offset names use a lower-case letter: o0, o1 and so on.
        TapName(name, 'o', i, "");
        Lookup(name, offsets[i]);
    }
}

void ZRFPGlowEffect::UnbindParameters(ZRGL*)
{
    Release(numsamples);
    Release(numsamplers);
    for (int i = 0; samplers && i < numsamplersused; i++)
        Release(samplers[i]);
    for (int i = 0; weights && offsets && i < numtaps; i++) {
        Release(weights[i]);
        Release(offsets[i]);
    }
    delete[] samplers;
    delete[] weights;
    delete[] offsets;
    // Null arrays mark the effect as unbound for the setters and for a repeated unbind.
    samplers = weights = offsets = nullptr;
}

void ZRFPGlowEffect::SetSource(ZRGL* r, ZRMaterial* m)
{
    const ZRGLTexture* texture = TextureMap(m);
    // Every sampler gets the same source texture, each with its own index i.
    for (int i = 0; samplers && i < numsamplersused; i++)
        if (Valid(samplers[i], r))
            program->SetTexture(&samplers[i].bind, texture, i, r);
}

void ZRFPGlowEffect::SetWeight(ZRGL* r, int j, const float* v)
{
    if (weights && j >= 0 && j < numtaps && Valid(weights[j], r))
        program->SetVector4(&weights[j].bind, v, r, 0);
}

void ZRFPGlowEffect::SetOffset(ZRGL* r, int j, const float* v)
{
    if (offsets && j >= 0 && j < numtaps && Valid(offsets[j], r))
        program->SetVector4(&offsets[j].bind, v, r, 0);
}

// ---- Shadow blur ----

void ZRFPShadowBlurEffect::BindParameters(ZRGL*)
{
    Lookup("BaseTexture", basetexture);
    Lookup("TexelSize", texelsize);
}

void ZRFPShadowBlurEffect::UnbindParameters(ZRGL*)
{
    Release(basetexture);
    Release(texelsize);
}

void ZRFPShadowBlurEffect::SetSource(ZRGL* r, ZRMaterial* m)
{
    if (Valid(basetexture, r))
        program->SetTexture(&basetexture.bind, TextureMap(m), 0, r);
}

void ZRFPShadowBlurEffect::SetTexelSize(ZRGL* r, float size)
{
    // One value fills all four components: a map 1024 wide gives 0.0009765625 in each.
    const float v[4] = {size, size, size, size};
    if (Valid(texelsize, r))
        program->SetVector4(&texelsize.bind, v, r, 0);
}

// ---- Lens warp ----

void ZROculusRiftEffect::BindParameters(ZRGL*)
{
    Lookup("ModelViewProj_matrix", modelviewproj);
    FullScreenMatrix(fixedmatrix);
}

void ZROculusRiftEffect::UnbindParameters(ZRGL*) { Release(modelviewproj); }

int ZROculusRiftEffect::CreateBuffers(ZRGL* r, ZROPrimitive* entry) { return CreateQuadBuffers(r, entry); }

void ZROculusRiftEffect::SetSource(ZRGL* r, ZRMaterial*)
{
    if (Valid(modelviewproj, r))
        program->SetMatrix(&modelviewproj.bind, &fixedmatrix[0][0], r, 0);
}

void ZRFPOculusRiftEffect::BindParameters(ZRGL*)
{
    Lookup("T0", t0);
    Lookup("LensCenter", lenscenter);
    Lookup("ScreenCenter", screencenter);
    Lookup("Scale", scale);
    Lookup("ScaleIn", scalein);
    Lookup("HmdWarpParam", hmdwarpparam);
    Lookup("ChromAbParam", chromabparam);
}

void ZRFPOculusRiftEffect::UnbindParameters(ZRGL*)
{
    // The list holds pointers so that Release clears the members themselves and not copies.
    for (ZRParam* p : {&t0, &lenscenter, &screencenter, &scale, &scalein, &hmdwarpparam, &chromabparam})
        Release(*p);
}

void ZRFPOculusRiftEffect::SetSource(ZRGL* r, ZRMaterial* m)
{
    if (Valid(t0, r))
        program->SetTexture(&t0.bind, TextureMap(m), 0, r);
}
