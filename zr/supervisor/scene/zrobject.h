// Scene objects: ZRObject (posting into the supervisor's object lists, the update list),
// ZRSimpleObject (a caller's primitives), ZR3DObject (a place in the world, motion and a tree
// of children), ZRLight and ZRCamera. The virtual operations keep their contract order.
#pragma once

#include <cstdint>
#include <vector>

#include "zr/math/gvector.h"
#include "zr/math/quaternion.h"
#include "zr/supervisor/scene/frustum.h"

class ZRGL;
class GameClock;
class ZRMeshObject;
struct ZRObjectNode;
struct ZRPrimitive;
struct ZROPrimitive;

// The clock that scene objects take their motion from (null: GameClock::Now()).
void ZRSetSceneClock(const GameClock* clock);
// The scene clock's current time in milliseconds.
int32_t ZRSceneTime();

// False as soon as the sphere lies wholly outside a plane (a plane it touches keeps it in).
bool SphereInFrustum(const ZRFrustum* frustum, const gvector* centre, float radius);
// SphereInFrustum, and when inside the distance from centre to point (at least 0.001); 0
// when outside.
float SphereFrustumDistance(const ZRFrustum* frustum, const gvector* centre, const gvector* point, float radius);
// The sphere against the supervisor's view frustum: 0 outside, else the distance to the
// supervisor's camera (at least 0.001).
float CameraDistanceIfVisible(const gvector* centre, float radius);

class ZRObject {
public:
    ZRObject() = default;
    ZRObject(const ZRObject&) = delete;
    ZRObject& operator=(const ZRObject&) = delete;

    virtual ~ZRObject();
    virtual ZRObject* Clone() = 0;
    virtual void Update(float dt);
    virtual void Animate(float dt) = 0;
    virtual void Draw(ZRGL* gl);
    virtual void Render(ZRGL* gl, int pass);
    virtual void Post(int list);
    virtual void Unpost(int list);

    // Puts the object in the supervisor's update list (once) and takes it out again.
    void EnableUpdates();
    void DisableUpdates();

    int32_t m_post = -1;
    ZRObjectNode* m_postlink = nullptr;
    int32_t m_enableupdates = 0;
    ZRObjectNode* m_updatelink = nullptr;
};

// Draws a caller's primitives (not owned): the opaque ones in pass 0, the translucent ones
// (material flag bit 0) in any other pass.
class ZRSimpleObject : public ZRObject {
public:
    ZRSimpleObject() = default;
    ZRObject* Clone() override { return new ZRSimpleObject; }
    void Animate(float) override {}
    void Render(ZRGL* gl, int pass) override;
    void AddPrimitive(ZRPrimitive* primitive);

    std::vector<ZRPrimitive*> m_opaque;
    std::vector<ZRPrimitive*> m_translucent;
};

// One render entry of a collected primitive list: the entry and its mesh object.
struct ZRCollectedPrimitive {
    const ZROPrimitive* primitive;
    ZRMeshObject* object;
};

class ZR3DObject : public ZRObject {
public:
    ZR3DObject() = default;
    // The base of every subclass Clone: the copy is unposted, without parent or sibling,
    // and gets copies of the source's children.
    ZR3DObject(const ZR3DObject& other);

    ~ZR3DObject() override;
    ZRObject* Clone() override { return nullptr; }
    // Own motion from the scene clock (dt is passed on to the children unchanged).
    void Update(float dt) override;
    void Animate(float dt) override;
    void Render(ZRGL* gl, int pass) override;
    virtual void CollectPrimitives(std::vector<ZRCollectedPrimitive>* out);
    virtual void UnpostPrimitives();

    void AddChild(ZR3DObject* child);
    void RemoveChild(ZR3DObject* child);
    // World position and orientation; either output may be null.
    void GetWorldTransform(gvector* pos, quaternion* orient) const;
    // The bounding sphere at the world position against a frustum.
    bool IsInFrustum(const ZRFrustum* frustum) const;
    // IsInFrustum, and when inside the distance to point (at least 0.001) in *distance;
    // outside: false and 0.
    bool FrustumDistance(const ZRFrustum* frustum, const gvector* point, float* distance) const;
    void RenderChildren(ZRGL* gl, int pass);

    int32_t visible = 1;
    gvector position{0, 0, 0};
    gvector scale{1, 1, 1};
    float radius = 0;
    quaternion orientation{0, 0, 0, 1};
    ZR3DObject* firstchild = nullptr;
    ZR3DObject* nextsibling = nullptr;
    ZR3DObject* parent = nullptr;
    uint32_t flags = 8;
    gvector velocity{0, 0, 0};
    gvector angularvelocity{0, 0, 0};
    int32_t lastupdate = 0;
    const char* name = nullptr;
    // Seconds into its animation at which the object started (a per-object phase).
    float animtimeoffset = 0;
};

// Light types.
enum : int32_t {
    ZRLIGHT_DRIVER = 0,  // directional, handed to the renderer driver
    ZRLIGHT_POINT = 1,
    ZRLIGHT_SPOT = 2,
};

struct SceneOctreeEntry;

class ZRLight : public ZR3DObject {
public:
    ZRLight();
    ZRLight(const ZRLight& other);
    ~ZRLight() override;
    ZRObject* Clone() override { return new ZRLight(*this); }
    void Render(ZRGL*, int) override {}
    // Any list number adds the light to the supervisor; Unpost removes it.
    void Post(int list) override;
    void Unpost(int list) override;

    // Copies type, colour, range, attenuation, the float after it and the cone angle, and
    // derives the two spot values from the angle.
    void CopyLightValues(const ZRLight& other);

    int32_t type = ZRLIGHT_DRIVER;
    float color[3] = {1, 1, 1};
    float range = 100;
    float attenuation[3] = {1, 0, 0};
    float extra = 0;
    float coneangle = 0;
    float invsincone = 0;  // 1 / sin(cone angle), 0 when the angle is not positive
    float cos2cone = 1;    // cos²(cone angle), 1 when the angle is not positive
    SceneOctreeEntry* octreeentry = nullptr;  // owned; refers back to the light
};

// The scene's camera object.
class ZRCamera : public ZR3DObject {
public:
    ZRCamera() = default;
    ZRCamera(const ZRCamera& other) = default;
    ZRObject* Clone() override { return new ZRCamera(*this); }
    void Render(ZRGL*, int) override {}
};
