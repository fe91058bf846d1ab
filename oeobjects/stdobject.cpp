/*
 * Gives a game object its visible scene object, its collision shape, its mass and its explosion,
 * driven by a parameter table. ReadKeys sets these up for construction and for a re-definition; a
 * copy instead clones the scene object and shares the collision tree, except that a line shape
 * gets a tree of its own. On entering the world the scene object is posted or hung on the
 * parent's, FollowBody then passes the body's motion to it on updates, and leaving takes it out
 * again. Do exposes much of this state as numbered commands.
 */
#include "oeobjects/stdobject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "commonlua/luacall.h"
#include "oe/eventbaseclient.h"
#include "oe/objectdef.h"
#include "oe/objectengine.h"
#include "oe/octree.h"
#include "oe/readobb.h"
#include "oe/paramtable.h"
#include "oeobjects/makeprimfromobb.h"
#include "zr/encode/encodebuffer.h"
#include "zr/fx/fxevent.h"
#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/mesh/meshcache.h"
#include "zr/supervisor/mesh/meshobject.h"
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

float LargestFactor(const gvector& s) { return std::max(std::fabs(s.x), std::max(std::fabs(s.y), std::fabs(s.z))); }

// A word flag: any value other than exactly "false" turns it on.
bool WordOn(ParameterTable* params, const char* key)
{
    const char* text = params ? params->GetParameter(key) : nullptr;
    return text && std::strcmp(text, "false") != 0;
}

// The announcement of an explosion object: kind 17 to every node.
constexpr uint8_t kExplosionEventKind = 17;
constexpr uint32_t kEventTargetEveryone = 0xc0000000u;
// Initial length of the swept line (and its bounding radius).
constexpr float kLineRadius = 25.0f;

void SetMotionFlag(ZRMeshObject* scene, uint32_t flag, bool on)
{
    if (on)
        scene->flags |= flag;
    else
        scene->flags &= ~flag;
}

}  // namespace

// Builds a two-point collision line as a tree of one node and one degenerate face, corners 0 and 2
// being the same vertex. All parts lie in one allocation, so a single ZRfree of the tree releases
// them and none may be freed alone.
OBBTree* MakeLineTree()
{
    // One block: the tree, its node, its face and its two vertices.
    const size_t size = sizeof(OBBTree) + sizeof(OBBNode) + sizeof(OBBFace) + 6 * sizeof(float);
    auto* block = static_cast<unsigned char*>(ZRmalloc(size));
    std::memset(block, 0, size);
    auto* tree = new (block) OBBTree;
    auto* node = new (block + sizeof(OBBTree)) OBBNode;
    auto* face = new (block + sizeof(OBBTree) + sizeof(OBBNode)) OBBFace;
    auto* vertices = reinterpret_cast<float*>(block + sizeof(OBBTree) + sizeof(OBBNode) + sizeof(OBBFace));
    std::memset(node, 0, sizeof *node);
    for (int k = 0; k < 3; ++k) {
        node->axis[k][k] = 1.0f;
        node->extent[k] = 0.01f;
    }
    node->a = nullptr;
    node->b = face;
    node->volume = 0.0f;
    face->corners[0] = vertices;
    face->corners[1] = vertices + 3;
    face->corners[2] = vertices;
    face->normal[0] = 0.0f;
    face->normal[1] = 1.0f;
    face->normal[2] = 0.0f;
    tree->numnodes = 1;
    tree->numfaces = 1;
    tree->numverts = 2;
    tree->nodes = node;
    tree->faces = face;
    tree->vertices = vertices;
    tree->radius = kLineRadius;
    tree->radius2 = kLineRadius * kLineRadius;
    tree->volume = 0.0f;
    return tree;
}

StdObject::StdObject(ParameterTable* params) : StdSndObject(params)
{
    ReadKeys(params, false);
}

StdObject::StdObject(const StdObject& other)
    : StdSndObject(other), explosionType(other.explosionType), randSeed(other.randSeed),
      fixedAnimation(other.fixedAnimation), radarBlip(other.radarBlip), selectable(other.selectable),
      occludeRadar(other.occludeRadar), jumpPreventionRange(other.jumpPreventionRange),
      keepAfterExploding(other.keepAfterExploding), skinIndex(other.skinIndex), meshAddType(other.meshAddType),
      noCollisionTree(other.noCollisionTree), m_hasMaterialSuffix(other.m_hasMaterialSuffix)
{
    // A line tree is rewritten as its object moves, so two objects cannot share one. Construction
    // from parameters makes no line tree; a copy gets its own here.
    if (other.shape.kind == kShapeLine) {
        m_lineTree = MakeLineTree();
        shape.radius = kLineRadius;
        shape.radius2 = kLineRadius * kLineRadius;
        shape.tree = m_lineTree;
        shape.meshscale = other.shape.meshscale;
        shape.kind = kShapeLine;
    } else {
        shape = other.shape;  // the tree is shared, not owned
    }
    std::memcpy(bodyInvInertia, other.bodyInvInertia, sizeof bodyInvInertia);
    comOffset = other.comOffset;
    if (other.m_sceneObject) m_sceneObject = static_cast<ZRMeshObject*>(other.m_sceneObject->Clone());
}

StdObject::~StdObject()
{
    // The line tree is freed because it is this object's own. A tree that LoadOBBTree put into
    // shape.tree is left alone, as copies share it.
    ZRfree(m_lineTree);
    m_lineTree = nullptr;
    if (m_sceneObject) {
        if (m_sceneObject->parent) m_sceneObject->parent->RemoveChild(m_sceneObject);
        delete m_sceneObject;  // unposts itself when still posted
        m_sceneObject = nullptr;
    }
}

// Runs for the constructor (reload false) and for ReadParameters (reload true). The order counts:
// the old scene object goes before the new one loads, the scale is known before the shape uses it,
// and the shape is settled before the centre of mass is chosen.
void StdObject::ReadKeys(ParameterTable* params, bool reload)
{
    const char* explosion = params ? params->GetParameter("Explosion") : nullptr;
    const ObjectManager* types = GetGameClassHooks().names;
    explosionType = types ? types->ObjectNameToType(explosion ? explosion : "StdExplosion") : kNoTypeId;
    radarBlip = static_cast<int32_t>(ReadLong(params, "RadarBlip", -1));
    const char* unselectable = params ? params->GetParameter("UnSelectable") : nullptr;
    selectable = (unselectable && std::strcmp(unselectable, "true") == 0) ? 0 : 1;
    occludeRadar = static_cast<int32_t>(ReadLong(params, "OccludeRadar", 3));
    jumpPreventionRange = ReadFloat(params, "JumpPreventionRange", 3000.0f);

    const char* meshName = params ? params->GetParameter("MeshName") : nullptr;
    meshAddType = static_cast<uint32_t>(ReadUnsigned(params, "MeshAddType", 0));
    // MeshFile is looked up only under a MeshName, so a non-null meshFile also proves that params
    // is not null; the Scale block below relies on it.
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
    const char* materials = params ? params->GetParameter("ReplacementMaterialSuffix") : nullptr;
    m_hasMaterialSuffix = materials != nullptr;
    if (m_sceneObject && materials) m_sceneObject->SetMaterials(materials);
    if (meshFile) {
        if (const char* text = params->GetParameter("Scale")) {
            float s[3] = {1.0f, 1.0f, 1.0f};
            // One number scales all axes, two leave z at 1: "2" gives (2, 2, 2) and "2 3" gives
            // (2, 3, 1). Text with no leading number leaves scale unchanged.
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
    // The effects the mesh's node tags name start as children of the scene object.
    AttachMeshNodeEffects(m_sceneObject);
    if (m_sceneObject) {
        m_sceneObject->position = position;
        m_sceneObject->orientation = orientation;
        float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        if (const char* text = params->GetParameter("SecondaryColor"))
            std::sscanf(text, "%f %f %f %f", &color[0], &color[1], &color[2], &color[3]);
        std::memcpy(m_sceneObject->m_color, color, sizeof color);
    }

    // The collision shape.
    noCollisionTree = params && params->GetParameter("NoOG") != nullptr;
    if (WordOn(params, "UseOBBLine")) {
        shape.kind = kShapeLine;
        shape.radius = kLineRadius;
        shape.radius2 = kLineRadius * kLineRadius;
        shape.tree = m_lineTree;  // a copy's own segment, kept over a re-definition
    } else {
        shape.kind = kShapeNone;
        shape.tree = nullptr;
        if (meshName && (meshAddType == 5 || !noCollisionTree)) {
            OBBTree* tree = LoadOBBTree(meshName, false);
            if (!tree) {
                LogPrintMsg(94, meshName);
            } else {
                // Must come before m_obbtree is set below, since it can replace the scene object
                // that receives the tree.
                if (GetCollisionMeshDisplay()) ShowCollisionMesh(tree);
                shape.tree = tree;
                shape.kind = kShapeOBBTree;
                shape.meshscale = scale;
                // The tree is unscaled, so its radius grows by the largest axis factor: radius 10
                // at scale (1, 3, 2) gives 30, enough to enclose the stretched mesh.
                shape.radius = tree->radius * LargestFactor(scale);
                shape.radius2 = shape.radius * shape.radius;
                if (WordOn(params, "UseOBBSphere")) shape.kind = kShapeSphere;
                if (m_sceneObject) {
                    m_sceneObject->m_obbtree = shape.kind == kShapeSphere ? nullptr : tree;
                    if (meshAddType == 5) {
                        shape.meshscale = m_sceneObject->scale;
                        shape.radius *= LargestFactor(m_sceneObject->scale);
                        shape.radius2 = shape.radius * shape.radius;
                        shape.kind = kShapeNone;
                    }
                }
            }
        }
    }

    dynamic = ReadLong(params, "Rigid", 0) == 0;
    randSeed = static_cast<uint32_t>(ReadUnsigned(params, "RandSeed", 0));

    // Mass and centre of mass.
    const float m = ReadFloat(params, "Mass", 0.0f);
    minMass = m;
    gvector com;
    // A box tree or line supplies its own centre of mass; a sphere, an object without a tree or a
    // tree whose volume is -1 falls back to the CoM key.
    if ((shape.kind == kShapeOBBTree || shape.kind == kShapeLine) && shape.tree && shape.tree->volume != -1.0f)
        com = shape.tree->centerOfMass;
    else if (const char* text = params ? params->GetParameter("CoM") : nullptr)
        std::sscanf(text, "%f %f %f", &com.x, &com.y, &com.z);
    comOffset = gvector(com.x * scale.x, com.y * scale.y, com.z * scale.z);
    SetMass(m);

    // The old scene object was taken out above, so an object already in the world has to put the
    // new one in place itself.
    if (reload && valid) PlaceSceneObject();
}

// Swaps the visible mesh for one made from the collision tree, taking over position, orientation,
// colour and name. If that mesh object cannot be made, the old scene object stays.
void StdObject::ShowCollisionMesh(OBBTree* tree)
{
    ZRMeshObject* shown = CreateMeshObject(MakePrimFromOBB(tree), nullptr, nullptr);
    if (!shown) return;
    if (m_sceneObject) {
        shown->position = m_sceneObject->position;
        shown->orientation = m_sceneObject->orientation;
        std::memcpy(shown->m_color, m_sceneObject->m_color, sizeof shown->m_color);
        shown->name = m_sceneObject->name;
        delete m_sceneObject;
    }
    m_sceneObject = shown;
    m_sceneObject->scale = scale;
    m_sceneObject->flags |= kScaledFlag;
}

void StdObject::ReadParameters(ParameterTable* params)
{
    StdSndObject::ReadParameters(params);
    ReadKeys(params, true);
}

// Spreads animation starts between 0 and 5. Without a RandSeed the seed comes from the ids (node
// 3, object 17 gives 785), so the offset is the same wherever the ids are the same. The third draw
// counts; a draw of 1073741824 gives 2.5.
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

// Poses the scene object, starts its animation at the offset and adds it to the scene. With a
// parent the pose is the attachment's, relative to that parent; otherwise it is prevPosition and
// prevOrientation, the same pair FollowBody uses.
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
    // Motion is cleared here and set again further down, so the object is at rest while Update and
    // Animate run with the offset; otherwise the offset could also count as travel time.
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
    m_sceneObject->animtimeoffset = offset;
    UpdateSweptLine();
}

// Gives an object without a mesh an empty scene object, so the result is never null. It is owned
// like a loaded one, but it is not posted or attached here.
ZRMeshObject* StdObject::EnsureSceneObject()
{
    if (!m_sceneObject) m_sceneObject = new ZRMeshObject(nullptr, nullptr, nullptr);
    return m_sceneObject;
}

// Stretches the line over the step just made, from the object's origin back along negative z. A
// step of (3, 0, 4) gives length 5, centre z -2.5 and end z -5. It needs a saved previous position
// and a line tree, and otherwise leaves the shape as it is.
void StdObject::UpdateSweptLine()
{
    if (shape.kind != kShapeLine || !prevSaved || !m_lineTree) return;
    const gvector step = position - prevPosition;
    const float d = std::sqrt(step.x * step.x + step.y * step.y + step.z * step.z);
    OBBNode& node = m_lineTree->nodes[0];
    node.extent[2] = d;  // the full length
    node.center[2] = -d / 2.0f;
    m_lineTree->vertices[2] = -d;
    m_lineTree->radius = d;
    m_lineTree->radius2 = d * d;
    shape.radius = d;
    shape.radius2 = d * d;
}

// Points the line ahead, along positive z, where UpdateSweptLine points it back. The length lasts
// until the next UpdateSweptLine that has a saved previous position.
void StdObject::SetLineLength(float length)
{
    if (shape.kind != kShapeLine || !m_lineTree) return;
    OBBNode& node = m_lineTree->nodes[0];
    node.extent[2] = length;
    node.center[2] = length / 2.0f;
    m_lineTree->vertices[2] = length;
    m_lineTree->radius = length;
    m_lineTree->radius2 = length * length;
    shape.radius = length;
    shape.radius2 = length * length;
}

void StdObject::EnterWorld()
{
    StdSndObject::EnterWorld();
    PlaceSceneObject();
}

// Undoes the posting or attaching of PlaceSceneObject without deleting anything, so the object can
// enter the world again. An m_post of -1 means not posted.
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
    StdSndObject::LeaveWorld();
}

// Copies the body's pose and motion to the scene object. An object of this node uses the prev
// velocities, one of another node the current ones; with no engine the object counts as own.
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
    StdSndObject::UpdateLocal();
    FollowBody();
    UpdateSweptLine();
}

void StdObject::UpdateRemote()
{
    StdSndObject::UpdateRemote();
    FollowBody();
    UpdateSweptLine();
}

// Sends the explosion under a newly allocated object id and returns that id's object part, or 0
// when there is no type, sender, engine or id to be had. It neither reads nor sets exploded, so
// command 16 can send it repeatedly.
uint32_t StdObject::AnnounceExplosion(uint32_t value)
{
    EventBaseClient* sender = GetEventClient();
    ObjectEngine* engine = GetObjectEngine();
    if (explosionType == kNoTypeId || !sender || !engine) return 0;
    uint32_t id = 0;
    if (!engine->AllocateObjectID(id, nodeid)) return 0;
    EventBuf event(32);
    // Receivers depend on this field order: kind, node, new object id, type, position,
    // orientation, value.
    event.BeginWrite();
    event.PutUInt8(kExplosionEventKind, 2);
    event.PutUInt16(nodeid, 7);
    event.PutUInt16(IDObject(id), 8);
    event.PutUInt16(static_cast<uint16_t>(explosionType), 10);
    event.PutVector3f(position, 22);
    event.PutUnitQuatQ4f(19, 7, orientation);
    event.PutUInt32(value, 0);
    event.EndWrite();
    event.BeginRead();  // receivers read it from its start
    sender->SendGameEvent(&event, kEventTargetEveryone);
    return IDObject(id);
}

// Announces at most once until command 15 clears exploded. Only the node that owns the object
// announces it; elsewhere the call just changes local state. Unlike in FollowBody, a missing
// engine counts as not own. The result is the explosion object's id, or 0 when nothing was sent.
uint32_t StdObject::Explode(uint32_t value)
{
    const ObjectEngine* engine = GetObjectEngine();
    const bool own = engine && engine->IsLocalNode(nodeid);
    // Kept objects stay in the world with their collision shape and genericType; only the exploded
    // mark changes.
    if (keepAfterExploding) {
        if (exploded) return 0;
        exploded = 1;
        return own ? AnnounceExplosion(value) : 0;
    }
    // No longer a collider, and no longer counted as a ship.
    shape.kind = kShapeNone;
    genericType = 0;
    if (exploded) return 0;
    exploded = 1;
    if (!own) return 0;
    // Announced before the removal, while position and orientation are still those of the object
    // in the world.
    const uint32_t id = AnnounceExplosion(value);
    if (IsValid()) RemoveFromWorld();
    return id;
}

int32_t StdObject::Do(uint32_t code, va_list args)
{
    switch (code) {
    case 1: {
        void* flag = va_arg(args, void*);
        if (m_sceneObject) m_sceneObject->visible = flag ? 1 : 0;
        return 1;
    }
    case 14:
        Explode(0);
        return 1;
    case 15:
        exploded = 0;
        return 1;
    case 16:
        AnnounceExplosion(0);
        return 1;
    case 57: {
        auto** out = va_arg(args, ZRMeshObject**);
        if (out) *out = m_sceneObject;
        return 1;
    }
    case 84: {
        auto* out = va_arg(args, int32_t*);
        // -1 is the default for an absent RadarBlip; it is answered with 0, and the caller's
        // variable is left untouched.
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
    case 101: {
        auto* in = va_arg(args, int32_t*);
        if (in) keepAfterExploding = *in;
        return 1;
    }
    case 102: {
        auto* out = va_arg(args, int32_t*);
        if (out) *out = keepAfterExploding;
        return 1;
    }
    case 103: {
        auto* out = va_arg(args, int32_t*);
        if (out) *out = exploded;
        return 1;
    }
    case 116: {
        auto* in = va_arg(args, int32_t*);
        // Null selects index 0. A ReplacementMaterialSuffix outranks any skin, and otherwise the
        // index is stored even when there is no scene object or no skin name for it.
        const int32_t index = in ? *in : 0;
        if (m_hasMaterialSuffix || index == skinIndex) return 1;
        skinIndex = index;
        if (m_sceneObject) {
            if (const char* skin = GetShipSkinName(index)) m_sceneObject->SetMaterials(skin);
        }
        return 1;
    }
    case 117: {
        auto* out = va_arg(args, int32_t*);
        if (out) *out = skinIndex;
        return 1;
    }
    case 104: {
        auto* out = va_arg(args, int32_t*);
        if (out) *out = occludeRadar;
        return 1;
    }
    case 121: {
        auto* out = va_arg(args, uint32_t*);
        // The float's bits are copied, not converted, so the caller has to read the result back as
        // a float.
        if (out) std::memcpy(out, &jumpPreventionRange, sizeof *out);
        return 1;
    }
    default:
        return StdSndObject::Do(code, args);
    }
}
