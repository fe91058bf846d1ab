// FXMaterial: the effect system's material, read from one "FXMat" item of the effect
// database. It drives a renderer material with time-dependent colour, texture animation,
// texture-coordinate animation, shader programs with constants, per-object values and a
// separate program set for the glow pass; or it holds the passes of the first technique of
// its technique list that can be built.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zr/supervisor/core/zrgl.h"

class FXInfoItem;
class FXInfoEffect;
class ZREffect;
class ZREnvelope;
class ZRMeshObject;
struct ZRMaterial;
struct ZRTexture;

struct FXMaterial {
public:
    // Binding kinds of the per-object values (negative kinds are shader constants).
    enum : int32_t {
        kNone = 0,
        kInitialColor = 1,
        kPeakColor = 2,
        kFinalColor = 3,
        kFactorColor = 4,
        kIllumination = 5,
        kScroll = 6,
        kRotate = 7,
        kScale = 8,
        kInitialAlpha = 9,
        kPeakAlpha = 10,
        kFinalAlpha = 11,
        kScrollX = 12,
        kScaleX = 15,
    };
    static constexpr int32_t kPixelConstant = int32_t(0x80000000u);
    static constexpr int32_t kVertexConstant = int32_t(0xC0000000u);

    struct Binding {
        std::string value;            // the object's value name
        ZRGLEffect* program = nullptr;
        int32_t kind = 0;
        ZRGLBindIter handle{};
    };
    struct Constant {
        ZRGLEffect* program = nullptr;
        int32_t kind = 0;
        ZRGLBindIter handle{};
        float value[4] = {};
    };

    explicit FXMaterial(const FXInfoItem* item);
    virtual ~FXMaterial();
    FXMaterial(const FXMaterial&) = delete;
    FXMaterial& operator=(const FXMaterial&) = delete;
    // Materials are shared, never copied: the material itself.
    virtual FXMaterial* Clone() { return this; }

    bool LoadTechniques(const FXInfoItem* item);
    bool LoadPasses(const FXInfoEffect* technique, const FXInfoItem* base);
    bool Read(const FXInfoItem* item, const FXInfoItem* base);
    void LoadPrograms(const FXInfoItem* item, const FXInfoItem* base, ZRGLEffect* vertex, ZRGLEffect* pixel, int set);
    void Update(float t);
    void EvaluateColor(float t, float out[4]);
    void BindObjectTextures(ZRMeshObject* object, int renderPass, ZRGL* gl);
    void ApplyBinding(int32_t kind, ZRGLEffect* program, ZRGLBindIter* handle, const float v[4], ZRGL* gl);
    // The instance index is the pending count of the batch the draw joins (0: its first draw,
    // which also sets the renderer state).
    bool BeginPass(ZRGL* gl, int index, int renderPass, unsigned instance);
    void EndPass(ZRGL* gl, int renderPass);
    int GetProgramKind(int renderPass) const { return renderPass == 1 ? m_instances[1] : m_instances[0]; }
    bool Reload();
    void ReleasePasses();

    std::string m_name;
    ZRMaterial* m_material = nullptr;
    ZREffect* m_glowpixel = nullptr;
    ZREffect* m_glowvertex = nullptr;
    ZREffect* m_glowfull = nullptr;
    std::shared_ptr<ZREnvelope> m_envelope;
    std::vector<ZRTexture*> m_frames;
    float m_framerate = 1;
    float m_initial[4] = {1, 1, 1, 1};
    float m_peak[4] = {1, 1, 1, 1};
    float m_final[4] = {1, 1, 1, 1};
    float m_peaktime = 0;
    float m_finaltime = 1;
    float m_time = -1;
    uint8_t m_flags = 0;
    float m_scroll[3] = {};
    float m_scale[3] = {};
    float m_rotate = 0;
    float m_glow = 1;
    float m_alpharef = 0;
    float m_savedillum = 0;
    float m_saveddiffuse[4] = {};
    std::vector<FXMaterial*> m_passes;
    int m_activepass = 0;
    std::vector<Binding> m_bindings[2];
    std::vector<Constant> m_constants[2];
    int m_instances[2] = {1, 1};

private:
    FXMaterial() = default;
    const char* Param(const FXInfoItem* item, const FXInfoItem* base, const char* key, int32_t kind);
    void ReleaseFrames();
    FXMaterial* Begun();
};

// The renderer-side hooks of effect materials (the supervisor draws mesh entries that carry
// one); installed by the effect manager.
void InstallFXMaterialHooks();
