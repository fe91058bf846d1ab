// Test helpers of the effect classes: a program that declares a chosen set of parameters
// (arrays under their exact sizes) and records what is set, and a renderer with set matrices,
// lights and state.
#pragma once

#include <string>
#include <vector>

#include "zr/math/matrix.h"
#include "zr/supervisor/tests/plugins/recordingrenderer.h"
#include "zr/supervisor/scene/zrobject.h"

// Declares the names given; a handle holds the index of its name.
class DeclaringProgram : public ZRGLEffect {
public:
    explicit DeclaringProgram(std::vector<std::string> names) : declared(std::move(names)) {}
    // One recorded call: the name as declared, with any array suffix, the element index the effect
    // passed, and the floats sent.
    struct Set {
        std::string name;
        int element;
        std::vector<float> v;
    };
    // The handle's data[0] picks the name, so the handle must have been filled by a successful
    // GetBindByName. The values are copied, so a caller may pass a temporary buffer.
    int Record(ZRGLBindIter* b, const float* v, int n, int element)
    {
        sets.push_back({declared[b->data[0]], element, std::vector<float>(v, v + n)});
        return 1;
    }
    // The byte count becomes a float count: 8 light entries of 4 floats arrive as 128 bytes and
    // are recorded as 32 values.
    int SetData(ZRGLBindIter* b, const void* d, unsigned bytes, ZRGL*, int e) override
    {
        return Record(b, static_cast<const float*>(d), int(bytes / 4), e);
    }
    int SetIData(ZRGLBindIter*, const void*, unsigned, ZRGL*, int) override { return 0; }
    int SetVector4(ZRGLBindIter* b, const float* v, ZRGL*, int e) override { return Record(b, v, 4, e); }
    int SetVector3(ZRGLBindIter* b, const float* v, ZRGL*, int e) override { return Record(b, v, 3, e); }
    int SetVector2(ZRGLBindIter* b, const float* v, ZRGL*, int e) override { return Record(b, v, 2, e); }
    int SetVector1(ZRGLBindIter* b, const float* v, ZRGL*, int e) override { return Record(b, v, 1, e); }
    int SetMatrix(ZRGLBindIter* b, const float* m, ZRGL*, int e) override { return Record(b, m, 16, e); }
    int SetTexture(ZRGLBindIter* b, const ZRGLTexture* t, int unit, ZRGL*) override
    {
        const float v[2] = {float(unit), t ? 1.0f : 0.0f};  // the unit, and whether a texture came
        return Record(b, v, 2, 0);
    }
    int SetConstantBuffer(ZRGLBindIter*, ZRGLCB*, ZRGL*) override { return 0; }
    // The whole string is compared, size suffix included, so "A[8]" does not answer a request for
    // "A" or "A[16]". A miss clears data[1], which IsBindValid reports as not bound.
    int GetBindByName(const char* name, ZRGLBindIter* b) override
    {
        for (size_t i = 0; i < declared.size(); i++)
            if (declared[i] == name) {
                b->data[0] = uint32_t(i);
                b->data[1] = 1;
                return 1;
            }
        b->data[1] = 0;
        return 0;
    }
    // Counts every call, including those for handles that never matched a name.
    void FreeBindIter(ZRGLBindIter* b) override { b->data[1] = 0; freed++; }
    int IsBindValid(ZRGLBindIter* b, ZRGL*) override { return b->data[1]; }
    const char* GetProgramName() override { return "test"; }
    void DumpShaderCode(const char*) override {}

    // The pointers lead into sets, so they hold only until the next Record or clear; results kept
    // longer must be copied.
    std::vector<const Set*> Find(const std::string& name) const
    {
        std::vector<const Set*> out;
        for (auto& s : sets)
            if (s.name == name)
                out.push_back(&s);
        return out;
    }

    std::vector<std::string> declared;
    // In call order, which some tests rely on when they read sets[0].
    std::vector<Set> sets;
    int freed = 0;
};

class MatrixRenderer : public RecordingRenderer {
public:
    MatrixRenderer() : RecordingRenderer(nullptr, nullptr)
    {
        identitymat(model);
        // The four numbers have unit length (0.64 + 0.36 = 1). The translation is written
        // afterwards into the last column, the fourth element of each of the first three rows.
        rotatemat(model, 0.8f, 0.6f, 0.0f, 0.0f);
        model[0][3] = 5;
        model[1][3] = -2;
        model[2][3] = 1;
        identitymat(view);
        rotatemat(view, 0.6f, 0.0f, 0.8f, 0.0f);
        view[2][3] = -10;
        identitymat(proj);
        proj[0][0] = 1.5f;
        proj[1][1] = 2.0f;
        // The last row becomes (0, 0, -1, 0), so w = -z as in a perspective projection.
        proj[3][2] = -1;
        proj[3][3] = 0;
    }
    void GetModelMatrix(zrmatrix& out) override { copymat(model, out); }
    void GetViewMatrix(ZRGL_RenderEyeTypes, zrmatrix& out) override { copymat(view, out); }
    void GetProjectionMatrix(ZRGL_RenderEyeTypes, zrmatrix& out) override { copymat(proj, out); }
    ZRLight* GetLight(int i) override { return i == 0 ? light0 : nullptr; }
    // The channels differ from one another so that a swapped order shows up in the comparisons;
    // the fog colour does the same.
    void GetAmbientLight(float& r, float& g, float& b) const override { r = 0.1f, g = 0.2f, b = 0.3f; }
    void GetFogColor(gcolor& c) const override { c = {0.4f, 0.5f, 0.6f, 1.0f}; }
    // Only the first vector is written; the other two outputs keep what the caller had in them.
    void GetCameraInfo(ZRGL_RenderEyeTypes, gvector* p, gvector*, gvector*) override { *p = {7, 8, 9}; }
    // Three states can be set through the fields below; any other id reads as 0.
    int IsEnabled(ZRGL_ENABLE id) override
    {
        return id == ZRGL_STEREOEYE ? stereo : id == ZRGL_WRITEMODE ? writemode : id == ZRGL_RENDERPASS ? renderpass : 0;
    }
    void GetRenderTargetSize(float& w, float& h) override { w = 640, h = 400; }

    zrmatrix model, view, proj;
    // Null until a test sets it, which gives the effects the case of having no light 0. The
    // renderer does not own it.
    ZRLight* light0 = nullptr;
    int stereo = 0;
    int writemode = 0;
    int renderpass = 0;
};

