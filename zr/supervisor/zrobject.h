// Scene objects: ZRObject, ZR3DObject (a place in the world and a tree of children) and
// ZRLight. The virtual operations keep their contract order. What exists so far: the
// records, the object tree and its world transform, and posting as far as the list number;
// filing into the supervisor's object lists and the update list come with those lists.
#pragma once

#include <cstdint>

#include "zr/math/gvector.h"
#include "zr/math/quaternion.h"

class ZRGL;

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

    int32_t m_post = -1;
    void* m_postlink = nullptr;
    int32_t m_enableupdates = 0;
    void* m_updatelink = nullptr;
};

class ZR3DObject : public ZRObject {
public:
    ZR3DObject() = default;
    // The base of every subclass Clone: the copy is unposted, without parent or sibling,
    // and gets copies of the source's children.
    ZR3DObject(const ZR3DObject& other);

    ~ZR3DObject() override;
    ZRObject* Clone() override { return nullptr; }
    void Animate(float dt) override;
    void Render(ZRGL* gl, int pass) override;
    virtual void CollectPrimitives(void* out);
    virtual void UnpostPrimitives();

    void AddChild(ZR3DObject* child);
    void RemoveChild(ZR3DObject* child);
    // World position and orientation; either output may be null.
    void GetWorldTransform(gvector* pos, quaternion* orient) const;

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
};

// Light types.
enum : int32_t {
    ZRLIGHT_DRIVER = 0,  // directional, handed to the renderer driver
    ZRLIGHT_POINT = 1,
    ZRLIGHT_SPOT = 2,
};

class ZRLight : public ZR3DObject {
public:
    ZRLight() = default;
    ZRLight(const ZRLight& other);
    ZRObject* Clone() override { return new ZRLight(*this); }
    void Render(ZRGL*, int) override {}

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
    void* octreeentry = nullptr;
};
