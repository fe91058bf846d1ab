// The full-screen quad effects: the glow blur, the shadow blur and the lens warp, each as a
// vertex and a fragment effect. A pass that draws a quad with one of them calls SetSource
// instead of Apply.
#pragma once

#include "zr/math/matrix.h"
#include "zr/supervisor/effects/zreffect.h"

struct ZRMaterial;
struct ZRTexture;

// One looked-up parameter of an effect's program.
struct ZRParam {
    ZRGLBindIter bind{};
    bool found = false;
};

// The quad effects' common part: the operation a full-screen pass calls.
class ZRSourceEffect : public ZREffect {
public:
    virtual void SetSource(ZRGL* r, ZRMaterial* m) = 0;

protected:
    // Looks the parameter up in the current program (nothing without one).
    void Lookup(const char* name, ZRParam& param);
    void Release(ZRParam& param);
    // True when the parameter may be set: a program and a handle the driver calls valid.
    bool Valid(ZRParam& param, ZRGL* r);
    // The count a program announces through a parameter: its handle's first word minus
    // one, 4 when it is missing or the word is zero.
    static int AnnouncedCount(const ZRParam& param);
    // The material's texture map as a driver texture, null when the slot is empty.
    static const ZRGLTexture* TextureMap(ZRMaterial* m);
};

// The fixed matrix of the full-screen vertex effects: ortho (4, 4, 0.2, 20) × look-at from
// (0, 0, −5) to the origin × scale (2, 2, 1). x and y pass through, z = 0 lands at depth
// 0.242424265.
void FullScreenMatrix(zrmatrix& out);
// Orthographic projection of width w, height h, near n, far f (depth 0 at n, 1 at f).
void OrthoMatrix(zrmatrix& out, float w, float h, float n, float f);
// The look-at matrix from eye e to target t with up v (see passmatrix rows in the glow code).
void LookAtMatrix(zrmatrix& out, const gvector& e, const gvector& t, const gvector& v);

struct ZRMaterial;
struct ZRPrimitive;
// A four-corner triangle strip of the post-process passes with the given material, flags and
// corner positions (texture coordinates (1, 1), (0, 1), (1, 0), (0, 0)), and its release.
ZRPrimitive* NewQuad(ZRMaterial* material, uint8_t flags, const float (&positions)[12]);
void FreeQuad(ZRPrimitive*& quad);

// Writes a quad's vertices in the 24-byte layout 0x142 (position, white, first texture pair).
int CreateQuadBuffers(ZRGL* r, ZROPrimitive* entry);

class ZRGlowEffect : public ZRSourceEffect {
public:
    ZRGlowEffect() { fvf = 0x142; }
    ~ZRGlowEffect() override;
    void BindParameters(ZRGL* r) override;
    void UnbindParameters(ZRGL* r) override;
    int CreateBuffers(ZRGL* r, ZROPrimitive* entry) override;
    void SetSource(ZRGL* r, ZRMaterial* m) override;
    // Sets the vertex tap offset j (element 0).
    void SetTapOffset(ZRGL* r, int j, const float* v);

    ZRParam modelviewproj, numsamples;
    int numtaps = 4;
    ZRParam* tapoffsets = nullptr;
    zrmatrix fixedmatrix{};
};

class ZRFPGlowEffect : public ZRSourceEffect {
public:
    ~ZRFPGlowEffect() override;
    void BindParameters(ZRGL* r) override;
    void UnbindParameters(ZRGL* r) override;
    void SetSource(ZRGL* r, ZRMaterial* m) override;
    void SetWeight(ZRGL* r, int j, const float* v);
    void SetOffset(ZRGL* r, int j, const float* v);

    ZRParam numsamples, numsamplers;
    int numtaps = 4;
    int numsamplersused = 4;
    ZRParam* samplers = nullptr;
    ZRParam* weights = nullptr;
    ZRParam* offsets = nullptr;
};

class ZRShadowBlurEffect : public ZRSourceEffect {
public:
    ZRShadowBlurEffect() { fvf = 0x142; }
    void BindParameters(ZRGL*) override {}
    void UnbindParameters(ZRGL*) override {}
    void SetSource(ZRGL*, ZRMaterial*) override {}
};

class ZRFPShadowBlurEffect : public ZRSourceEffect {
public:
    void BindParameters(ZRGL* r) override;
    void UnbindParameters(ZRGL* r) override;
    void SetSource(ZRGL* r, ZRMaterial* m) override;
    // The texel size of the map being blurred (1 / its width, in every component), when the
    // program has the parameter.
    void SetTexelSize(ZRGL* r, float size);

    ZRParam basetexture, texelsize;
};

class ZROculusRiftEffect : public ZRSourceEffect {
public:
    ZROculusRiftEffect() { fvf = 0x142; }
    void BindParameters(ZRGL* r) override;
    void UnbindParameters(ZRGL* r) override;
    int CreateBuffers(ZRGL* r, ZROPrimitive* entry) override;
    void SetSource(ZRGL* r, ZRMaterial* m) override;

    ZRParam modelviewproj;
    zrmatrix fixedmatrix{};
};

class ZRFPOculusRiftEffect : public ZRSourceEffect {
public:
    void BindParameters(ZRGL* r) override;
    void UnbindParameters(ZRGL* r) override;
    void SetSource(ZRGL* r, ZRMaterial* m) override;

    // T0, then the six distortion parameters, which the pass that needs them sets itself.
    ZRParam t0, lenscenter, screencenter, scale, scalein, hmdwarpparam, chromabparam;
};
