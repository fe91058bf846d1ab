// The vertex effects of materials: parameter lookup and the per-draw values.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "zr/math/matrix.h"
#include "zr/supervisor/effects/effectclasses.h"
#include "zr/supervisor/effects/shadowstate.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/effects/tangents.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/scene/zrobject.h"
#include "zr/supervisor/mesh/zrprimitive.h"

// Finds which shader parameters a vertex program has, sets them for each draw, and packs mesh
// arrays into driver buffers. BindParameters runs after the program is made and records each name
// it finds as a handle plus a bit in parammask. Apply then gathers matrices, lights, fog and
// material values and sends just those whose bit is set and whose handle is still valid. Buffer
// creation is a separate path that needs no bound parameters, but its vertex layout depends on the
// effect class and, for tangents, on a program being present. The time counter below is shared by
// all effects.
float g_vpeffecttime = 0.0f;

namespace {

// The order must match the Param values from 0 to MODELINVTRANS, because BindParameters uses one
// index for both.
const char* const kPlainNames[] = {
    "ModelViewProj_matrix", "ModelView_matrix", "View_matrix", "Proj_matrix",
    "ModelViewProj_matrix_Right", "ModelView_matrix_Right", "stereoInfo", "Model_matrix",
    "ModelInverseTranspose_matrix"};

// Scales v to unit length in place: (0, 3, 4) has l2 = 25 and s = 0.2, giving (0, 0.6, 0.8).
// Anything shorter than about 0.001 becomes the zero vector, which avoids dividing by almost
// nothing.
void Normalised(gvector& v)
{
    const float l2 = v.x * v.x + v.y * v.y + v.z * v.z;
    if (l2 < 1e-6f) {
        v = gvector{0, 0, 0};
        return;
    }
    const float s = 1.0f / std::sqrt(l2);
    v = gvector{v.x * s, v.y * s, v.z * s};
}

}  // namespace

void ZRBaseVPEffect::BindParameters(ZRGL* gl)
{
    (void)gl;
    // Reset before the program check, so an effect without a program ends up with no parameters
    // and one instance, whatever an earlier bind left.
    numinstances = 1;
    parammask = 0;
    if (!program)
        return;
    // A failed lookup leaves the bit as it was, so a name can be tried in several spellings. The 1
    // is widened before the shift because more than 32 parameters are looked up.
    auto look = [&](Param p, const char* name) {
        if (program->GetBindByName(name, &handles[p]))
            parammask |= uint64_t(1) << p;
    };
    for (int i = 0; i <= MODELINVTRANS; i++)
        look(Param(i), kPlainNames[i]);
    // A program with one of these single matrices keeps numinstances at 1, even if it also has the
    // arrays. Otherwise the array size is found by trying even sizes upwards: a program declaring
    // Model_matrix_array[8] misses at 2, 4 and 6, matches at 8 and gets numinstances = 8. The
    // inverse transpose is looked up before the break so that it is bound at the same size.
    if (Has(MODEL) || Has(MODELINVTRANS) || Has(MODELVIEWPROJ) || Has(MODELVIEW)) {
        look(MODEL_ARRAY, "Model_matrix_array[32]");
        look(MODELINVTRANS_ARRAY, "ModelInverseTranspose_matrix_array[32]");
    } else {
        char name[64];
        for (int n = 2; n <= 32; n += 2) {
            std::snprintf(name, sizeof name, "Model_matrix_array[%d]", n);
            look(MODEL_ARRAY, name);
            std::snprintf(name, sizeof name, "ModelInverseTranspose_matrix_array[%d]", n);
            look(MODELINVTRANS_ARRAY, name);
            if (Has(MODEL_ARRAY)) {
                numinstances = n;
                break;
            }
        }
    }
    look(VIEW0TOLIGHT, "View0ToLight_matrix");
    look(VIEW1TOLIGHT, "View1ToLight_matrix");
    look(VIEW2TOLIGHT, "View2ToLight_matrix");
    look(VIEW3TOLIGHT, "View3ToLight_matrix");
    look(LIGHT0VECO, "light0VecO");
    look(LIGHT0VEC, "light0Vec");
    // Both spellings share one slot; the second is tried only after a miss, so it cannot overwrite
    // a handle already found.
    if (!Has(LIGHT0VEC))
        look(LIGHT0VEC, "light0VecV");
    look(LIGHT0VECW, "light0VecW");
    look(LIGHT0COLOR, "light0color");
    look(LIGHT1VECO, "light1VecO");
    look(LIGHT1VECV, "light1VecV");
    look(LIGHT1VECW, "light1VecW");
    look(LIGHT1COLOR, "light1color");
    look(DIFFUSEMATERIAL, "diffuseMaterial");
    look(SPECULARMATERIAL, "specularMaterial");
    look(ILLUMMATERIAL, "illumMaterial");
    look(AMBIENTCOLOR, "ambientcolor");
    look(EYEPOSO, "eyePosO");
    look(EYEPOSW, "eyePosW");
    look(TIME, "time");
    look(FOGINFO, "foginfo");
    look(FOGCOLOR, "fogcolor");
    look(REFRACTIONSOURCESCALE, "refractionSourceScale");
}

// Clearing the mask makes Valid fail for every parameter, so Apply sends nothing until
// BindParameters has run again.
void ZRBaseVPEffect::UnbindParameters(ZRGL*)
{
    if (program)
        for (auto& h : handles)
            program->FreeBindIter(&h);
    parammask = 0;
}

// The mask is tested first, so the handle and the program are touched only for a parameter that
// was found.
bool ZRBaseVPEffect::Valid(ZRGL* gl, Param p)
{
    return Has(p) && program->IsBindValid(&handles[p], gl);
}

// Instance 0 sends the full set of values. A higher instance writes just its own element of the
// two matrix arrays and returns, so the shared values come from the call for instance 0.
void ZRBaseVPEffect::Apply(ZRGL* gl, ZRMaterial* material, unsigned instance)
{
    if (!program || !gl)
        return;
    zrmatrix model;
    gl->GetModelMatrix(model);
    zrmatrix inv, invtrans;
    identitymat(inv);
    // The inversion is skipped when nothing needs it. invtrans is filled only here, and both
    // places that send it check a parameter that makes wantinv true.
    const bool wantinv = Has(MODELINVTRANS_ARRAY) || Has(MODELINVTRANS);
    if (wantinv) {
        InvertMatrix(inv, model);
        TransposeMatrix(invtrans, inv);
    }
    const int element = int(instance);
    if (Valid(gl, MODEL_ARRAY))
        program->SetMatrix(&handles[MODEL_ARRAY], &model[0][0], gl, element);
    if (Valid(gl, MODELINVTRANS_ARRAY))
        program->SetMatrix(&handles[MODELINVTRANS_ARRAY], &invtrans[0][0], gl, element);
    if (instance != 0)
        return;
    if (Valid(gl, MODEL))
        program->SetMatrix(&handles[MODEL], &model[0][0], gl, 0);
    if (Valid(gl, MODELINVTRANS))
        program->SetMatrix(&handles[MODELINVTRANS], &invtrans[0][0], gl, 0);
    if (material) {
        // Only an illumination of exactly 1 sends black as diffuse, as the whole colour then goes
        // out through ILLUMMATERIAL. At 0.25, a diffuse red of 0.8 is sent unchanged here and as
        // 0.2 there.
        if (Valid(gl, DIFFUSEMATERIAL)) {
            const float black[4] = {0, 0, 0, 1};
            program->SetVector4(&handles[DIFFUSEMATERIAL],
                                material->illumination == 1.0f ? black : &material->diffuse.r, gl, 0);
        }
        if (Valid(gl, ILLUMMATERIAL)) {
            const float k = material->illumination;
            const float v[3] = {material->diffuse.r * k, material->diffuse.g * k, material->diffuse.b * k};
            program->SetVector3(&handles[ILLUMMATERIAL], v, gl, 0);
        }
        if (Valid(gl, SPECULARMATERIAL)) {
            // The specular power travels in the alpha slot, so one four-float vector carries both.
            // The material is changed only for the length of the call and must get its own alpha
            // back.
            const float keep = material->specular.a;
            material->specular.a = material->specularpower;
            program->SetVector4(&handles[SPECULARMATERIAL], &material->specular.r, gl, 0);
            material->specular.a = keep;
        }
    }
    zrmatrix view0, proj0, view1, proj1, mv, mvp, tmp;
    gl->GetViewMatrix(ZRGL_EYE_MAIN, view0);
    gl->GetProjectionMatrix(ZRGL_EYE_MAIN, proj0);
    if (Valid(gl, VIEW))
        program->SetMatrix(&handles[VIEW], &view0[0][0], gl, 0);
    if (Valid(gl, PROJ))
        program->SetMatrix(&handles[PROJ], &proj0[0][0], gl, 0);
    // The product is projection * view * model, so the model matrix acts on a vertex first.
    if (Valid(gl, MODELVIEWPROJ)) {
        multmat(proj0, view0, tmp);
        multmat(tmp, model, mvp);
        program->SetMatrix(&handles[MODELVIEWPROJ], &mvp[0][0], gl, 0);
    }
    // The second eye's matrices are fetched only if a parameter uses them; the later blocks test
    // right again before reading them.
    const bool right = Valid(gl, MODELVIEWPROJ_RIGHT) || Valid(gl, MODELVIEW_RIGHT);
    if (right) {
        gl->GetViewMatrix(ZRGL_EYE_LEFT, view1);
        gl->GetProjectionMatrix(ZRGL_EYE_LEFT, proj1);
    }
    if (right && Valid(gl, MODELVIEWPROJ_RIGHT)) {
        multmat(proj1, view1, tmp);
        multmat(tmp, model, mvp);
        program->SetMatrix(&handles[MODELVIEWPROJ_RIGHT], &mvp[0][0], gl, 0);
    }
    if (Valid(gl, MODELVIEW)) {
        multmat(view0, model, mv);
        program->SetMatrix(&handles[MODELVIEW], &mv[0][0], gl, 0);
    }
    if (right && Valid(gl, MODELVIEW_RIGHT)) {
        multmat(view1, model, mv);
        program->SetMatrix(&handles[MODELVIEW_RIGHT], &mv[0][0], gl, 0);
    }
    if (Valid(gl, STEREOINFO)) {
        const float on[2] = {0.5f, 0.5f}, off[2] = {0.0f, 1.0f};
        program->SetVector2(&handles[STEREOINFO], gl->IsEnabled(ZRGL_STEREOEYE) ? on : off, gl, 0);
    }
    // The loop needs the four VIEWnTOLIGHT values to be consecutive and in the order of the
    // matrices array.
    if (g_shadowState.set)  // the shadow pass's four view-to-light matrices
        for (int k = 0; k < 4; k++)
            if (Valid(gl, Param(VIEW0TOLIGHT + k)))
                program->SetMatrix(&handles[VIEW0TOLIGHT + k], &g_shadowState.set->matrices[k][0][0], gl, 0);
    // Both lights run through the same code with different parameters. A missing light counts as
    // position (0, 1, 0) with black colour, so the program still gets defined values.
    for (int l = 0; l < 2; l++) {
        const Param o = l ? LIGHT1VECO : LIGHT0VECO, v = l ? LIGHT1VECV : LIGHT0VEC;
        const Param w = l ? LIGHT1VECW : LIGHT0VECW, c = l ? LIGHT1COLOR : LIGHT0COLOR;
        if (!Has(o) && !Has(v) && !Has(w) && !Has(c))
            continue;
        ZRLight* light = gl->GetLight(l);
        const gvector pos = light ? light->position : gvector{0, 1, 0};
        // The model's translation is not taken off here and the result is normalised, so the
        // program receives a direction rather than a point.
        if (Valid(gl, o)) {
            gvector r;
            multmat2r(model, pos, r);
            Normalised(r);
            program->SetVector3(&handles[o], &r.x, gl, 0);
        }
        if (Valid(gl, v)) {
            gvector r;
            multmat2(view0, pos, r);
            program->SetVector3(&handles[v], &r.x, gl, 0);
        }
        if (Valid(gl, w))
            program->SetVector3(&handles[w], &pos.x, gl, 0);
        if (Valid(gl, c)) {
            const float zero[3] = {0, 0, 0};
            program->SetVector3(&handles[c], light ? light->color : zero, gl, 0);
        }
    }
    if (Valid(gl, AMBIENTCOLOR)) {
        float a[3];
        gl->GetAmbientLight(a[0], a[1], a[2]);
        program->SetVector3(&handles[AMBIENTCOLOR], a, gl, 0);
    }
    if (Valid(gl, EYEPOSO) || Valid(gl, EYEPOSW)) {
        gvector eye{0, 0, 0}, dir{0, 0, 1}, up{0, 1, 0};
        gl->GetCameraInfo(ZRGL_RenderEyeTypes(2), &eye, &dir, &up);
        if (Valid(gl, EYEPOSO)) {
            // The model's translation is in the fourth column and comes off before multmat2r: an
            // eye at (5, 2, 0) and a model at (1, 2, 0) give rel = (4, 0, 0).
            const gvector rel{eye.x - model[0][3], eye.y - model[1][3], eye.z - model[2][3]};
            gvector r;
            multmat2r(model, rel, r);
            program->SetVector3(&handles[EYEPOSO], &r.x, gl, 0);
        }
        if (Valid(gl, EYEPOSW))
            program->SetVector3(&handles[EYEPOSW], &eye.x, gl, 0);
    }
    // This clock counts draws, not seconds: each instance 0 call with a valid TIME adds 0.001,
    // whichever effect makes it.
    if (Valid(gl, TIME)) {
        g_vpeffecttime += 0.001f;
        program->SetVector1(&handles[TIME], &g_vpeffecttime, gl, 0);
    }
    if (Valid(gl, FOGINFO) && g_supervisor) {
        const float s = g_supervisor->GetFogStart(), e = g_supervisor->GetFogEnd();
        // The last component is the reciprocal of the fog range: 10 to 60 gives 1 / 50 = 0.02.
        const float f[4] = {g_supervisor->GetFogDensity(), s, e, 1.0f / (e - s)};
        program->SetVector4(&handles[FOGINFO], f, gl, 0);
    }
    if (Valid(gl, FOGCOLOR)) {
        gcolor c;
        gl->GetFogColor(c);
        program->SetVector4(&handles[FOGCOLOR], &c.r, gl, 0);
    }
    // "refractionSourceScale" waits for the head-mounted display's render scale.
}

// ---- Mesh buffers ---------------------------------------------------------------------------

namespace {

// Writes position, normal and the texture set(s) of every vertex into a stride-byte layout
// (texture set 1 at byte 32 when twoSets). Absent arrays leave zeros.
void WriteVertices(const ZRPrimitive* p, float* out, size_t stride, bool twoSets)
{
    const size_t n = size_t(p->numitems), fl = stride / 4;
    for (size_t i = 0; i < n; i++) {
        float* v = out + i * fl;
        // Clearing the whole vertex covers absent arrays and also any fields beyond the texture
        // sets, which the tangent layout relies on.
        for (size_t k = 0; k < fl; k++)
            v[k] = 0;
        if (p->positions)
            for (int k = 0; k < 3; k++)
                v[k] = p->positions[i * 3 + k];
        if (p->normals)
            for (int k = 0; k < 3; k++)
                v[3 + k] = p->normals[i * 3 + k];
        if (p->texcoords) {
            v[6] = p->texcoords[i * 2];
            v[7] = p->texcoords[i * 2 + 1];
            // The second set follows the whole first set in texcoords, so the array must hold 2 *
            // n pairs. With n = 100, vertex 5 takes its second pair from floats 210 and 211.
            if (twoSets) {
                v[8] = p->texcoords[(n + i) * 2];
                v[9] = p->texcoords[(n + i) * 2 + 1];
            }
        }
    }
}

// Indices are 16 bits wide, so 36 of them take 72 bytes. A negative count is treated as 0, and a
// count without an index array gives a buffer of zeros.
void FillIndexBuffer(ZRGL* gl, ZROPrimitive* entry)
{
    const ZRPrimitive* p = entry->primitive;
    const int32_t count = p->data.trianglearray.numindices > 0 ? p->data.trianglearray.numindices : 0;
    entry->ib = gl->CreateIndexBuffer(unsigned(count) * 2, 2, 0);
    void* out = nullptr;
    if (entry->ib && count > 0 && entry->ib->Lock(0, unsigned(count) * 2, &out, 0) && out) {
        if (p->indices)
            std::memcpy(out, p->indices, size_t(count) * 2);
        else
            std::memset(out, 0, size_t(count) * 2);
        entry->ib->Unlock();
    }
}

bool HasSecondSet(const ZRPrimitive* p) { return (p->flags & ZRPRIM_TWOTEXSETS) != 0; }

// The result is 1 on every path, so it says nothing about success; entry->vb and entry->ib show
// what was made.
int CreatePlainBuffers(ZRGL* gl, ZROPrimitive* entry)
{
    if (!gl || !entry || !entry->primitive)
        return 1;
    const ZRPrimitive* p = entry->primitive;
    const bool two = HasSecondSet(p);
    // Position, normal and one texture set are 8 floats, or 32 bytes; a second set adds 8 bytes.
    // WriteVertices depends on these sizes.
    const unsigned stride = two ? 40 : 32;
    entry->vb = gl->CreateVertexBuffer(unsigned(p->numitems), stride, two ? 0x212 : 0x112, 0);
    void* out = nullptr;
    if (entry->vb && p->numitems > 0 && entry->vb->Lock(0, unsigned(p->numitems) * stride, &out, 0) && out) {
        WriteVertices(p, static_cast<float*>(out), stride, two);
        entry->vb->Unlock();
    }
    FillIndexBuffer(gl, entry);
    return 1;
}

}  // namespace

int ZRVPEffect::CreateBuffers(ZRGL* gl, ZROPrimitive* entry) { return CreatePlainBuffers(gl, entry); }

// Without a program this falls back to the plain layout. With one, each vertex gains two
// three-float vectors at its end, so 32 bytes grow to 56 and 40 to 64.
int ZRdot3Effect::CreateBuffers(ZRGL* gl, ZROPrimitive* entry)
{
    if (!program)
        return CreatePlainBuffers(gl, entry);
    if (!gl || !entry || !entry->primitive)
        return 1;
    const ZRPrimitive* p = entry->primitive;
    const bool two = HasSecondSet(p);
    const unsigned stride = two ? 64 : 56;
    entry->vb = gl->CreateVertexBuffer(unsigned(p->numitems), stride, two ? 0x500412 : 0x140312, 0);
    void* out = nullptr;
    if (entry->vb && p->numitems > 0 && entry->vb->Lock(0, unsigned(p->numitems) * stride, &out, 0) && out) {
        float* v = static_cast<float*>(out);
        WriteVertices(p, v, stride, two);  // the tangent and bitangent start at zero
        // Windows of a strip only for an indexed strip without flag bits in the one-set layout.
        const bool strip = !two && p->TypeWord() == 7;
        // Runs after WriteVertices and before Unlock, since it works on the vertices in the locked
        // memory. Byte 24 is where the first texture set starts, and 32 or 40 is the first byte
        // after the texture sets.
        ComputeTangents(v, size_t(p->numitems), stride, 24, two ? 40 : 32, p->indices,
                        p->indices ? size_t(std::max(p->data.trianglearray.numindices, 0)) : 0, strip);
        entry->vb->Unlock();
    }
    FillIndexBuffer(gl, entry);
    return 1;
}
