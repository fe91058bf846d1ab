/*
 * Models a beam as a line from its position along its forward axis; the one length sets its reach,
 * its shape radius and part of its network state. SetState places the beam and trims the length,
 * and EnterWorld builds the shape and the drawn line from it. OnCollision only stores the nearest
 * contact. UpdateLocal and UpdateRemote run the weapon's step and then UpdateHit, which redraws,
 * fades and spends that contact.
 */
#include "oeobjects/beamer.h"

#include <cmath>
#include <cstdlib>

#include "oe/objectdef.h"
#include "oe/objectengine.h"
#include "oe/paramtable.h"
#include "oeobjects/defkeys.h"
#include "oeobjects/segmenttest.h"
#include "whxmnet/complaint.h"
#include "zr/encode/encodebuffer.h"
#include "zr/fx/fxlines.h"
#include "zr/kernel/zrlog.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrmaterial.h"

namespace {

constexpr uint32_t kNoType = 0xffff;
constexpr uint32_t kTextureFlags = 1;
constexpr uint32_t kLineMaterialFlags = 7;
constexpr float kLineWidth = 1.0f;

bool IsLocal(uint16_t node)
{
    const ObjectEngine* engine = GetObjectEngine();
    return engine && engine->IsLocalNode(node);
}

quaternion AlongZ(const gvector& direction)
{
    quaternion q;
    ShortestArcQuaternion(q, gvector(0.0f, 0.0f, 1.0f), direction);
    return q;
}

gvector ForwardOf(Object* o)
{
    const float* r = o->GetRotationMatrix();
    return gvector(r[6], r[7], r[8]);
}

ZRTexture* LoadTexture(const char* name)
{
    return g_supervisor && name && *name ? g_supervisor->GetTexture(name, kTextureFlags) : nullptr;
}

}  // namespace

Beamer::Beamer(ParameterTable* params) : StdWeapon(params)
{
    proximity = true;
    deadReckoning = false;
    ReadBeamKeys(params, false);
}

Beamer::Beamer(const Beamer& other)
    : StdWeapon(other), length(other.length), beamTexture(other.beamTexture)
{
    explosionType = other.explosionType;
    mass = 0.0f;
    invMass = 0.0f;
}

Beamer::~Beamer()
{
    DropLine();
    if (m_hitObject) m_hitObject->Release();
}

void Beamer::ReadBeamKeys(ParameterTable* params, bool keepLength)
{
    // On a reload an absent or unreadable "Length" leaves the current length, which may already be
    // trimmed; at construction it gives 500.
    length = ReadDefFloat(params, "Length", keepLength ? length : kDefaultLength);
    const char* explosion = params ? params->GetParameter("Explosion") : nullptr;
    const ObjectManager* types = GetGameClassHooks().names;
    explosionType = types ? types->ObjectNameToType(explosion ? explosion : kDefaultExplosion) : kNoType;
    beamTexture = params ? params->GetParameter("BeamTexture") : nullptr;
}

void Beamer::ReadParameters(ParameterTable* params)
{
    StdWeapon::ReadParameters(params);
    ReadBeamKeys(params, true);
    if (m_material) {
        ZRTexture* old = m_material->textures[0];
        // The new texture is fetched before the old one is released, so a reload that names the
        // same texture never lets go of it in between.
        m_material->textures[0] = LoadTexture(beamTexture);
        if (old && g_supervisor) g_supervisor->ReleaseTexture(old);
    }
}

void Beamer::SetState(const _object* s)
{
    StdWeapon::SetState(s);
    if (!IsLocal(nodeid)) return;
    // The caches are dropped before the forward axis is read, so the search follows the
    // orientation just set. d2 is a squared distance: 10000 gives a length of 100 + 2 = 102. With
    // nothing in the path the length stays.
    InvalidateCaches();
    float d2 = 0.0f;
    if (FindFirstObjectOnSegment(nullptr, position, position + ForwardOf(this) * length, &d2, kSegmentRadius))
        length = std::sqrt(d2) + kOvershoot;
}

void Beamer::EnterWorld()
{
    shape.radius = length;
    shape.radius2 = length * length;
    StdWeapon::EnterWorld();
    const gvector end = position + ForwardOf(this) * length;
    if (g_supervisor) {
        m_material = g_supervisor->GetMaterial(nullptr);
        m_material->diffuse = gcolor(1.0f, 1.0f, 1.0f, 1.0f);
        m_material->flags = kLineMaterialFlags;
        m_material->textures[0] = LoadTexture(beamTexture);
    }
    m_line = new ZRTexturedLine(m_material, position, end, kLineWidth);
    m_line->Post(0);
    initialLife = lifetime;
    SetLineLength(length);
}

void Beamer::DropLine()
{
    if (m_line) {
        // A post of -1 means the line is not posted. Both pointers end null, so LeaveWorld and the
        // destructor can each come here.
        if (m_line->m_post != -1) m_line->Unpost(m_line->m_post);
        delete m_line;
        m_line = nullptr;
    }
    if (m_material && g_supervisor) g_supervisor->ReleaseMaterial(m_material);
    m_material = nullptr;
}

void Beamer::LeaveWorld()
{
    StdWeapon::LeaveWorld();
    DropLine();
}

void Beamer::OnCollision(Object* other, gvector&, gvector&, gvector& normal, gvector& point)
{
    if (!other || !IsLocal(nodeid) || other->nodeid == nodeid) return;
    hitFlag = 1;
    if (const ObjectEngine* engine = GetObjectEngine()) hitTime = engine->GetTime();
    const float d2 = LengthSquared(point - position);
    // Squared distances are compared: with 100 kept, a contact at 144 is dropped and one at 64
    // replaces it.
    if (nearest2 != -1.0f && nearest2 < d2) return;
    nearest2 = d2;
    hitPoint = point;
    hitNormal = normal;
    // Added before the old reference is released, so a second contact with the same object cannot
    // drop its last reference.
    other->AddRef();
    if (m_hitObject) m_hitObject->Release();
    m_hitObject = other;
}

void Beamer::UpdateHit()
{
    SetLineLength(length);
    // A lifetime of 0.5 out of 2 gives an alpha of 0.25; a zero or negative value gives 0 and
    // avoids the division.
    if (m_material) m_material->diffuse.a = lifetime > 0.0f && initialLife > 0.0f ? lifetime / initialLife : 0.0f;
    if (!m_hitObject) return;
    shape.kind = kShapeNone;
    ObjectEngine* engine = GetObjectEngine();
    ObjectManager* objects = GetShipServices().objects;
    if (explosionType != kNoType && engine && objects) {
        _object state;
        uint32_t id = 0;
        if (engine->AllocateObjectID(id, nodeid)) {
            state.SetID(id);
            state.type = explosionType;
            state.position = hitPoint;
            state.orientation = AlongZ(IsLocal(nodeid) ? -hitNormal : hitNormal);
            state.time = OENow();
            if (Object* explosion = objects->CreateObject(&state)) {
                explosion->AddToWorld(false);
                explosion->Release();
            }
        }
    }
    Object* hit = m_hitObject;
    m_hitObject = nullptr;
    // The lifetime is put back after the weapon's hit, so the beam goes on fading at its own pace
    // whatever that call does to it.
    const float life = lifetime;
    gvector impact, second;
    StdWeapon::OnCollision(hit, impact, second, hitNormal, hitPoint);
    lifetime = life;
    hit->Release();
}

void Beamer::UpdateLocal()
{
    StdWeapon::UpdateLocal();
    UpdateHit();
}

void Beamer::UpdateRemote()
{
    StdWeapon::UpdateRemote();
    UpdateHit();
}

void Beamer::WriteState(EncodeBuffer& buf)
{
    StdWeapon::WriteState(buf);
    buf.PutFloat32(enctbl::FLOAT1_E, length);
}

void Beamer::ReadState(EncodeBuffer& buf)
{
    // The whole record is checked before any of it is applied.
    const int32_t ptr = buf.m_ptr, bit = buf.m_bit;
    // A trial read: ReadMotion and the float must consume exactly what StdWeapon::ReadState and
    // the float consume below. On refusal the buffer stays past this record, otherwise it is
    // rewound and read again.
    _object_position s;
    ReadMotion(buf, s);
    const float received = buf.GetFloat32(enctbl::FLOAT1_E);
    if (!IsStateFinite(s) || !std::isfinite(received)) {
        LogComplaint("weird: beam %d:%d state with a number that is not finite, ignored\n", nodeid, objectid);
        m_stateRejected = !hasState;
        return;
    }
    buf.m_ptr = ptr;
    buf.m_bit = bit;
    StdWeapon::ReadState(buf);
    length = buf.GetFloat32(enctbl::FLOAT1_E);
}
