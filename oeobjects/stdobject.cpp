#include "oeobjects/stdobject.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "oe/objectengine.h"
#include "oe/paramtable.h"
#include "zr/supervisor/meshcache.h"
#include "zr/supervisor/meshobject.h"
#include "zr/utils/zrrandom.h"

namespace {

// Scene-object flags: moving, rotating, scaled.
constexpr uint32_t kMovingFlag = 1;
constexpr uint32_t kRotatingFlag = 2;
constexpr uint32_t kScaledFlag = 4;

// A number is taken when at least one character converts; otherwise (or for an absent key)
// the default stays.
long ReadLong(ParameterTable* params, const char* key, long fallback)
{
    const char* text = params ? params->GetParameter(key) : nullptr;
    if (!text) return fallback;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    return end != text ? v : fallback;
}

unsigned long ReadUnsigned(ParameterTable* params, const char* key, unsigned long fallback)
{
    const char* text = params ? params->GetParameter(key) : nullptr;
    if (!text) return fallback;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 10);
    return end != text ? v : fallback;
}

float ReadFloat(ParameterTable* params, const char* key, float fallback)
{
    const char* text = params ? params->GetParameter(key) : nullptr;
    if (!text) return fallback;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    return end != text ? static_cast<float>(v) : fallback;
}

bool IsZero(const gvector& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

void SetMotionFlag(ZRMeshObject* scene, uint32_t flag, bool on)
{
    if (on)
        scene->flags |= flag;
    else
        scene->flags &= ~flag;
}

}  // namespace

StdObject::StdObject(ParameterTable* params)
{
    ReadKeys(params, false);
}

StdObject::StdObject(const StdObject& other)
    : OEObject(other), randSeed(other.randSeed), fixedAnimation(other.fixedAnimation), radarBlip(other.radarBlip),
      selectable(other.selectable), occludeRadar(other.occludeRadar),
      jumpPreventionRange(other.jumpPreventionRange), meshAddType(other.meshAddType),
      noCollisionTree(other.noCollisionTree)
{
    if (other.m_sceneObject) m_sceneObject = static_cast<ZRMeshObject*>(other.m_sceneObject->Clone());
}

StdObject::~StdObject()
{
    if (m_sceneObject) {
        if (m_sceneObject->parent) m_sceneObject->parent->RemoveChild(m_sceneObject);
        delete m_sceneObject;  // unposts itself when still posted
        m_sceneObject = nullptr;
    }
}

void StdObject::ReadKeys(ParameterTable* params, bool reload)
{
    radarBlip = static_cast<int32_t>(ReadLong(params, "RadarBlip", -1));
    const char* unselectable = params ? params->GetParameter("UnSelectable") : nullptr;
    selectable = (unselectable && std::strcmp(unselectable, "true") == 0) ? 0 : 1;
    occludeRadar = static_cast<int32_t>(ReadLong(params, "OccludeRadar", 3));
    jumpPreventionRange = ReadFloat(params, "JumpPreventionRange", 3000.0f);

    const char* meshName = params ? params->GetParameter("MeshName") : nullptr;
    meshAddType = static_cast<uint32_t>(ReadUnsigned(params, "MeshAddType", 0));
    const char* meshFile = meshName ? params->GetParameter("MeshFile") : nullptr;
    const int useLOD = static_cast<int>(ReadLong(params, "UseLOD", 0));

    if (reload && m_sceneObject) {
        if (m_sceneObject->parent)
            m_sceneObject->parent->RemoveChild(m_sceneObject);
        else if (m_sceneObject->m_post != -1 && !parent)
            m_sceneObject->Unpost(m_sceneObject->m_post);  // the list it was posted under
        delete m_sceneObject;
        m_sceneObject = nullptr;
    }

    // The scene object.
    if (meshName && meshFile) m_sceneObject = LoadMeshObject(meshName, meshFile, useLOD);
    if (m_sceneObject) {
        if (const char* materials = params->GetParameter("ReplacementMaterialSuffix"))
            m_sceneObject->SetMaterials(materials);
    }
    if (meshFile) {
        if (const char* text = params->GetParameter("Scale")) {
            float s[3] = {1.0f, 1.0f, 1.0f};
            const int n = std::sscanf(text, "%f %f %f", &s[0], &s[1], &s[2]);
            if (n >= 1) {
                if (n == 1) s[1] = s[2] = s[0];
                if (n == 2) s[2] = 1.0f;
                scale = gvector(s[0], s[1], s[2]);
                if (m_sceneObject) {
                    m_sceneObject->scale = scale;
                    m_sceneObject->flags |= kScaledFlag;
                }
            }
        }
    }
    if (m_sceneObject) {
        m_sceneObject->position = position;
        m_sceneObject->orientation = orientation;
        float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        if (const char* text = params->GetParameter("SecondaryColor"))
            std::sscanf(text, "%f %f %f %f", &color[0], &color[1], &color[2], &color[3]);
        std::memcpy(m_sceneObject->m_color, color, sizeof color);
    }

    // The collision shape: none here ("NoOG" only records that no collision tree is wanted).
    noCollisionTree = params && params->GetParameter("NoOG") != nullptr;

    dynamic = ReadLong(params, "Rigid", 0) == 0;
    randSeed = static_cast<uint32_t>(ReadUnsigned(params, "RandSeed", 0));

    // Mass and centre of mass.
    const float m = ReadFloat(params, "Mass", 0.0f);
    minMass = m;
    gvector com;
    if (const char* text = params ? params->GetParameter("CoM") : nullptr)
        std::sscanf(text, "%f %f %f", &com.x, &com.y, &com.z);
    comOffset = gvector(com.x * scale.x, com.y * scale.y, com.z * scale.z);
    SetMass(m);

    if (reload && valid) PlaceSceneObject();
}

void StdObject::ReadParameters(ParameterTable* params)
{
    OEObject::ReadParameters(params);
    ReadKeys(params, true);
}

float StdObject::AnimationOffset() const
{
    if (fixedAnimation) return 0.0f;
    // The C library's sequence for the seed, from a generator of the object's own, so that
    // placing an object leaves every other user of rand() where it was.
    AdditiveRand draws(randSeed ? randSeed : static_cast<unsigned>(nodeid) * 256u + objectid);
    draws.Next();
    draws.Next();
    const int third = draws.Next();
    return static_cast<float>(third) * 5.0f / 2147483648.0f;
}

void StdObject::PlaceSceneObject()
{
    if (!m_sceneObject) return;
    if (parent) {
        m_sceneObject->position = attachOffset;
        m_sceneObject->orientation = relOrientation;
    } else {
        m_sceneObject->position = prevPosition;
        m_sceneObject->orientation = prevOrientation;
    }
    m_sceneObject->velocity = gvector();
    m_sceneObject->angularvelocity = gvector();
    m_sceneObject->flags &= ~(kMovingFlag | kRotatingFlag);

    const float offset = AnimationOffset();
    m_sceneObject->Update(offset);
    m_sceneObject->Animate(offset);
    m_sceneObject->lastupdate = OENow();

    if (parent) {
        ZRMeshObject* parentScene = nullptr;
        parent->DoCmd(57, &parentScene);
        if (parentScene) parentScene->AddChild(m_sceneObject);
        if (!dynamic) {
            m_sceneObject->angularvelocity = prevAngVelocity;
            SetMotionFlag(m_sceneObject, kRotatingFlag, !IsZero(prevAngVelocity));
        }
    } else {
        m_sceneObject->Post(static_cast<int>(meshAddType));
        m_sceneObject->velocity = prevVelocity;
        SetMotionFlag(m_sceneObject, kMovingFlag, !IsZero(prevVelocity));
        m_sceneObject->angularvelocity = prevAngVelocity;
        SetMotionFlag(m_sceneObject, kRotatingFlag, !IsZero(prevAngVelocity));
    }
}

void StdObject::EnterWorld()
{
    OEObject::EnterWorld();
    PlaceSceneObject();
}

void StdObject::TakeOutOfScene()
{
    if (!m_sceneObject) return;
    if (parent || m_sceneObject->parent) {
        if (m_sceneObject->parent) m_sceneObject->parent->RemoveChild(m_sceneObject);
    } else if (m_sceneObject->m_post != -1) {
        m_sceneObject->Unpost(m_sceneObject->m_post);
    }
}

void StdObject::LeaveWorld()
{
    TakeOutOfScene();
    OEObject::LeaveWorld();
}

void StdObject::FollowBody()
{
    if (!m_sceneObject) return;
    ObjectEngine* engine = GetObjectEngine();
    const bool own = engine ? engine->IsLocalNode(nodeid) : true;
    if (parent) {
        m_sceneObject->position = attachOffset;
        m_sceneObject->orientation = relOrientation;
        if (!dynamic) {
            m_sceneObject->angularvelocity = own ? prevAngVelocity : angvelocity;
            SetMotionFlag(m_sceneObject, kRotatingFlag, !IsZero(m_sceneObject->angularvelocity));
        }
        if (!parent->IsValid() && m_sceneObject->parent) m_sceneObject->parent->RemoveChild(m_sceneObject);
    } else {
        if (m_sceneObject->parent) m_sceneObject->parent->RemoveChild(m_sceneObject);
        m_sceneObject->position = prevPosition;
        m_sceneObject->orientation = prevOrientation;
        m_sceneObject->velocity = own ? prevVelocity : velocity;
        m_sceneObject->angularvelocity = own ? prevAngVelocity : angvelocity;
        SetMotionFlag(m_sceneObject, kMovingFlag, !IsZero(m_sceneObject->velocity));
        SetMotionFlag(m_sceneObject, kRotatingFlag, !IsZero(m_sceneObject->angularvelocity));
    }
    m_sceneObject->lastupdate = OENow();
}

void StdObject::UpdateLocal()
{
    OEObject::UpdateLocal();
    FollowBody();
}

void StdObject::UpdateRemote()
{
    OEObject::UpdateRemote();
    FollowBody();
}

int32_t StdObject::Do(uint32_t code, va_list args)
{
    switch (code) {
    case 1: {
        void* flag = va_arg(args, void*);
        if (m_sceneObject) m_sceneObject->visible = flag ? 1 : 0;
        return 1;
    }
    case 57: {
        auto** out = va_arg(args, ZRMeshObject**);
        if (out) *out = m_sceneObject;
        return 1;
    }
    case 84: {
        auto* out = va_arg(args, int32_t*);
        if (radarBlip == -1) return 0;
        if (out) *out = radarBlip;
        return 1;
    }
    case 85: {
        auto* in = va_arg(args, int32_t*);
        if (in) radarBlip = *in;
        return 1;
    }
    case 86: {
        auto* out = va_arg(args, int32_t*);
        if (out) *out = selectable;
        return 1;
    }
    case 87: {
        auto* in = va_arg(args, int32_t*);
        if (in) selectable = *in;
        return 1;
    }
    case 104: {
        auto* out = va_arg(args, int32_t*);
        if (out) *out = occludeRadar;
        return 1;
    }
    case 121: {
        auto* out = va_arg(args, uint32_t*);
        if (out) std::memcpy(out, &jumpPreventionRange, sizeof *out);
        return 1;
    }
    default:
        return OEObject::Do(code, args);
    }
}
