// The drawn objects of a sector background that sit around the viewer: a star field, a
// six-faced sky box, planets and nebulae (textured spheres), flat planet rings and distant
// meshes. Their positions are relative to the camera, so they never come closer. Each posts
// itself into the supervisor's object list 3 (the sky box also into list -2 on request).
#pragma once

#include <cstdint>
#include <set>

#include "zr/math/quaternion.h"
#include "zr/supervisor/mesh/zrmesh.h"
#include "zr/supervisor/scene/zrobject.h"

struct ZRMaterial;
struct ZRTexture;
class FXInfoList;

// The material flags of a sky box face for a blend type (0 none, 1 modulate, 2 add,
// 3 premultiplied): 12, 53, 23, 8213.
uint32_t SkyBoxBlendFlags(int blend);

// The star size and brightness of one random draw r in [0, 1): size = s × 3 of
// s = 1 / (pow(r × 9000 + 10, 0.45) × 0.25), stars below 0.2 kept at 0.2 and dimmed.
void StarSizeAndBrightness(float s, float* size, float* brightness);

// A mesh whose primitives draw from driver buffers of 24-byte vertices (position, packed
// colour, texture coordinates) that it makes itself.
class StarMesh : public ZRMesh {
public:
    void Render(ZRGL* gl, int pass) override;
    void CreateBuffers() override;
    static void CreatePrimitiveBuffers(ZROPrimitive* entry);
};

// Makes an entry's driver buffers from its primitive: vertices of the given size and format
// holding the position, the colour packed into four bytes (blue first when the renderer's
// packed-colour switch 24 is on) and, with texCoords, one texture-coordinate pair; the 16-bit
// indices copied. Without a renderer the entry gets no buffers.
void CreatePackedColourBuffers(ZROPrimitive* entry, unsigned vertexBytes, unsigned format, bool texCoords);

class StarField : public ZRObject {
public:
    // Star counts the 16-bit indices can address (4 vertices a star).
    static constexpr int kMaxStars = 16384;

    StarField(const char* fileName, int starCount, int seed, float radius);
    ~StarField() override;

    ZRObject* Clone() override { return nullptr; }
    void Update(float) override {}
    void Animate(float dt) override;
    void Draw(ZRGL*) override {}
    void Render(ZRGL* gl, int pass) override;
    void Post(int list) override;
    void Unpost(int list) override;

    int Build(const char* fileName);
    void ReleaseMesh();

    StarMesh* mesh = nullptr;
    float* positions = nullptr;
    float* colors = nullptr;
    float* texcoords = nullptr;
    uint16_t* indices = nullptr;
    int starCount = 0;
    float radius = 0;
    char* fileName = nullptr;
    int seed = 0;
    bool built = false;
    ZRMaterial* material = nullptr;
    ZRPrimitive* primitive = nullptr;

private:
    void StarQuad(int k, const gvector& p, float size, float brightness);
    void MeshName(char* out, size_t size) const;
};

class SkyBox : public ZRObject {
public:
    SkyBox(const char* listName, int blend, int flipCheck, float halfSize);
    ~SkyBox() override;

    ZRObject* Clone() override { return nullptr; }
    void Update(float) override {}
    void Animate(float dt) override;
    void Draw(ZRGL* gl) override;
    void Render(ZRGL* gl, int pass) override;
    void Post(int list) override;
    void Unpost(int list) override;

    void SetSize(float halfSize);
    void SetColor(const float rgba[4]);
    void SetTextureList(const char* listName);
    void SetFaceTextures(ZRTexture* textures[6]);
    void SetTextures(FXInfoList* list);
    void UnloadTextures();

    ZRMesh* mesh = nullptr;
    ZRPrimitive* faces[6] = {};
    bool ownsMaterials = false;  // the faces' materials were made without a supervisor
    float halfSize = 0;
    char* listName = nullptr;
    int blend = 0;
    quaternion orientation{0, 0, 0, 1};
    uint8_t flipCheck = 0;

private:
    void BuildFaces();
    void SetFaceTexture(int face, ZRTexture* texture);
};

// What planets, rings and distant meshes share: a place relative to the camera, an
// orientation that turns with the game clock, posting into list 3.
class BackgroundBody : public ZRObject {
public:
    ZRObject* Clone() override { return nullptr; }
    void Update(float) override {}
    // One integration step of the orientation by the angular velocity times dt.
    void Animate(float dt) override;
    void Draw(ZRGL*) override {}
    // Catches the orientation up with the whole game time, then posts into list 3.
    void Post(int list) override;
    void Unpost(int list) override;

    gvector position{0, 0, 0};
    quaternion orientation{0, 0, 0, 1};
    gvector angVel{0, 0, 0};
};

// A textured sphere (planet or nebula); with invert it is mirrored and seen from inside.
class Planet : public BackgroundBody {
public:
    Planet(const char* image, const char* illumImage, const float colour[3], int rings, int segments, float radius,
           bool invert, bool doubleUV, int blendType);
    ~Planet() override;

    void Render(ZRGL* gl, int pass) override;

    ZRPrimitive* primitive = nullptr;
    ZRMesh* mesh = nullptr;
    float radius = 0;

protected:
    Planet() = default;
    // Adds the primitive to a new mesh (with the effect material when there is one), makes
    // its buffers and registers it under the object's address.
    void FinishMesh(FXMaterial* fx);
    // Draws the mesh at the camera-relative position when the sphere of that radius is seen.
    bool RenderMesh(ZRGL* gl, int pass, float frustumRadius);
};

// A flat ring in the plane y = 0 between radius1 (inside) and radius2 (outside).
class PlanetRing : public Planet {
public:
    PlanetRing(const char* image, const float colour[3], int segments, float radius2, float radius1);
    void Render(ZRGL* gl, int pass) override;

    float radius2 = 0;
    float radius1 = 0;
};

// A distant mesh from the mesh manager.
class BGMesh : public BackgroundBody {
public:
    BGMesh(const char* meshName, const char* meshFile);
    ~BGMesh() override;

    void Render(ZRGL* gl, int pass) override;

    ZRMesh* mesh = nullptr;
};

// The textures planets have used, unloaded together when the sector changes far enough.
extern std::set<ZRTexture*> PlanetTextureCache;
void FlushPlanetTextureCache();
