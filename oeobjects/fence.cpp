/*
 * Stretches a posted textured line between two world points, one of them fixed in the anchor's
 * frame. The link to an anchor or a source is kept as a flag, an id and a counted pointer;
 * SetAnchor and SetSource fill these on the making node, ReadState on a receiving one. EnterWorld
 * makes the material and then the line, UpdateEnds moves the line, and LeaveWorld undoes both.
 * CreateBeamObject sets position, offset and links before adding the fence to the world, because
 * EnterWorld reads them.
 */
#include "oeobjects/fence.h"

#include <cmath>

#include "oe/objectdef.h"
#include "oe/objectengine.h"
#include "oe/paramtable.h"
#include "whxmnet/complaint.h"
#include "zr/collide/obbdistance.h"
#include "zr/encode/encodebuffer.h"
#include "zr/fx/fxlines.h"
#include "zr/kernel/zrlog.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrmaterial.h"

namespace {

constexpr uint32_t kBeamTextureFlags = 1;
// The search bound of the closest point on the source's mesh (squared distance).
constexpr float kSourceSearchBound = 1e30f;

bool FiniteVector(const gvector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

const char* BeamTextureOf(ParameterTable* params) { return params ? params->GetParameter("BeamTexture") : nullptr; }

ZRTexture* BeamTexture(const char* name)
{
    return g_supervisor && name && *name ? g_supervisor->GetTexture(name, kBeamTextureFlags) : nullptr;
}

}  // namespace

BeamFence::BeamFence(ParameterTable* params) : FixedObject(params), beamTexture(BeamTextureOf(params))
{
    shape.kind = kShapeNone;
}

BeamFence::BeamFence(const BeamFence& other)
    : FixedObject(other), beamTexture(other.beamTexture), endOffset(other.endOffset)
{
    shape.kind = kShapeNone;
    mass = 0.0f;
    invMass = 0.0f;
}

BeamFence::~BeamFence()
{
    delete m_line;
    m_line = nullptr;
    if (m_material && g_supervisor) g_supervisor->ReleaseMaterial(m_material);
    m_material = nullptr;
    Drop(m_anchor);
    Drop(m_source);
}

void BeamFence::Drop(Object*& held)
{
    if (held) held->Release();
    held = nullptr;
}

// The new reference is taken before the old one is dropped, so finding the object already held
// cannot take its count to zero in between. A failed lookup still drops the old object.
void BeamFence::Find(Object*& held, uint32_t id)
{
    ObjectEngine* engine = GetObjectEngine();
    Object* found = engine ? engine->GetObjectByID(id) : nullptr;
    if (found) found->AddRef();
    Drop(held);
    held = found;
}

// The flag and id are stored even when the lookup finds nothing, which lets UpdateEnds look again
// for an anchor that this node does not know yet.
void BeamFence::Hold(bool with, uint32_t id, int32_t& flag, uint32_t& storedId, Object*& held)
{
    flag = with ? 1 : 0;
    storedId = with ? id : 0;
    if (with)
        Find(held, id);
    else
        Drop(held);
}

void BeamFence::SetAnchor(Object* anchor)
{
    if (anchor) anchor->AddRef();
    Drop(m_anchor);
    m_anchor = anchor;
    anchored = anchor ? 1 : 0;
    anchorId = anchor ? anchor->GetID() : 0;
}

void BeamFence::SetSource(Object* source)
{
    if (source) source->AddRef();
    Drop(m_source);
    m_source = source;
    hasSource = source ? 1 : 0;
    sourceId = source ? source->GetID() : 0;
}

void BeamFence::EnterWorld()
{
    StdObject::EnterWorld();
    if (g_supervisor) {
        m_material = g_supervisor->GetMaterial(nullptr);
        m_material->diffuse = gcolor(1.0f, 1.0f, 1.0f, 1.0f);
        m_material->flags = kBeamBlend;
        m_material->textures[0] = BeamTexture(beamTexture);
    }
    m_line = new ZRTexturedLine(m_material, position, endOffset, kBeamWidth);
    m_line->Post(0);
    if (anchored) UpdateEnds();
    reference.position = position;
}

void BeamFence::LeaveWorld()
{
    Drop(m_anchor);
    Drop(m_source);
    StdObject::LeaveWorld();
    // The line goes before the material it was built with, and is unposted before it is deleted; a
    // post of -1 means there is nothing to unpost.
    if (m_line) {
        if (m_line->m_post != -1) m_line->Unpost(m_line->m_post);
        delete m_line;
        m_line = nullptr;
    }
    if (m_material && g_supervisor) g_supervisor->ReleaseMaterial(m_material);
    m_material = nullptr;
}

void BeamFence::UpdateEnds()
{
    // A lookup runs when nothing is held or the id has changed. Without an anchor the line keeps
    // the ends it had, and the next tick tries again.
    if (!m_anchor || m_anchor->GetID() != anchorId) {
        Find(m_anchor, anchorId);
        if (!m_anchor) return;
    }
    if (!m_anchor->IsValid()) {
        Drop(m_anchor);
        return;
    }
    // The matrix rows are the anchor's axes in the world. With no rotation, an anchor at (5, 0, 0)
    // and an offset of (0, 0, 10) give a far end of (5, 0, 10).
    const float* r = m_anchor->GetRotationMatrix();
    worldEnd = m_anchor->position + gvector(r[0], r[1], r[2]) * endOffset.x + gvector(r[3], r[4], r[5]) * endOffset.y +
               gvector(r[6], r[7], r[8]) * endOffset.z;

    gvector start = position;
    if (m_source) {
        const int32_t kind = m_source->shape.kind;
        const OBBTree* tree = kind == kShapeOBBTree || kind == kShapeLine ? m_source->shape.tree : nullptr;
        start = m_source->position;
        OBBTreeClosestPoint(tree, m_source->position, m_source->GetRotationMatrix(), m_source->scale, worldEnd, &start,
                            kSourceSearchBound, nullptr);
    }
    if (!m_line) return;
    if (m_line->GetPointCount() == 2) {
        m_line->SetPoint(0, start);
        m_line->SetPoint(1, worldEnd);
    } else {
        m_line->SetEndpoints(start, worldEnd, m_line->GetPointCount());
    }
}

// An anchored fence skips the fixed object's tick, and with it the check that would take a still
// object out of the update set; it has to stay there to follow its anchor.
void BeamFence::UpdateLocal()
{
    if (anchored)
        UpdateEnds();
    else
        FixedObject::UpdateLocal();
}

void BeamFence::UpdateRemote()
{
    if (anchored)
        UpdateEnds();
    else
        FixedObject::UpdateRemote();
}

// ReadState takes the fields in this same order. A source is sent just when an anchor is held, so
// either early return ends the record.
void BeamFence::WriteState(EncodeBuffer& buf)
{
    time = OENow();
    buf.PutUInt32(static_cast<uint32_t>(time), enctbl::TIMER);
    buf.PutVector3f(position, enctbl::POSITION_E);
    buf.PutVector3f(endOffset, enctbl::POSITION_E);
    buf.PutBool(m_anchor != nullptr);
    if (!m_anchor) return;
    buf.PutUInt16(IDNode(m_anchor->GetID()), enctbl::UID);
    buf.PutUInt16(IDObject(m_anchor->GetID()), enctbl::OID);
    buf.PutBool(m_source != nullptr);
    if (!m_source) return;
    buf.PutUInt16(IDNode(m_source->GetID()), enctbl::UID);
    buf.PutUInt16(IDObject(m_source->GetID()), enctbl::OID);
}

void BeamFence::ReadState(EncodeBuffer& buf)
{
    // The whole record is taken from the buffer before anything is checked, so a refused state is
    // still read to its end and leaves position, offset and links as they were.
    const int32_t stateTime = static_cast<int32_t>(buf.GetUInt32(enctbl::TIMER));
    gvector where, offset;
    buf.GetVector3f(where, enctbl::POSITION_E);
    buf.GetVector3f(offset, enctbl::POSITION_E);
    const bool withAnchor = buf.GetBool();
    uint32_t anchorAt = 0, sourceAt = 0;
    bool withSource = false;
    if (withAnchor) {
        // The node is read in its own statement because C++ does not fix the order in which
        // arguments are evaluated, and the node comes first in the record.
        const uint16_t node = buf.GetUInt16(enctbl::UID);
        anchorAt = MakeID(node, buf.GetUInt16(enctbl::OID));
        withSource = buf.GetBool();
        if (withSource) {
            const uint16_t sourceNode = buf.GetUInt16(enctbl::UID);
            sourceAt = MakeID(sourceNode, buf.GetUInt16(enctbl::OID));
        }
    }
    // The finite test is needed beside the bound: a comparison with NaN is false, so NaN would
    // pass the bound alone.
    m_stateRejected = !FiniteVector(where) || !FiniteVector(offset) || std::fabs(where.x) > kWorldBound ||
                      std::fabs(where.y) > kWorldBound || std::fabs(where.z) > kWorldBound;
    if (m_stateRejected) {
        LogComplaint("weird: beam fence %d:%d state with a number that is not finite or out of the world, ignored\n",
                  nodeid, objectid);
        return;
    }
    time = stateTime;
    position = where;
    endOffset = offset;
    InvalidateCaches();
    hasState = true;
    Hold(withAnchor, anchorAt, anchored, anchorId, m_anchor);
    Hold(withSource, sourceAt, hasSource, sourceId, m_source);
}

void BeamFence::ReadParameters(ParameterTable* params)
{
    FixedObject::ReadParameters(params);
    beamTexture = BeamTextureOf(params);
    if (!m_material) return;
    // The new texture is fetched before the old one is released, so a definition that names the
    // same one does not give it up in between.
    ZRTexture* old = m_material->textures[0];
    m_material->textures[0] = BeamTexture(beamTexture);
    if (old && g_supervisor) g_supervisor->ReleaseTexture(old);
}

BeamFence* CreateBeamObject(ObjectManager& manager, const char* name, const gvector& position,
                            const gvector& endOffset, Object* anchor, Object* source)
{
    ObjectEngine* engine = GetObjectEngine();
    if (!name || !engine) return nullptr;
    const uint32_t type = manager.ObjectNameToType(name);
    if (type == kNoTypeId) return nullptr;
    uint32_t id = 0;
    if (!engine->AssignObjectID(id)) return nullptr;
    _object record;
    record.position = position;
    record.SetID(id);
    record.type = type;
    Object* object = manager.CreateObject(&record);
    if (!object) return nullptr;
    auto* fence = dynamic_cast<BeamFence*>(object);
    if (!fence) {
        LogPrintf("CreateBeamObject: \"%s\" is not a beam fence definition, nothing made\n", name);
        object->Release();
        return nullptr;
    }
    fence->position = position;
    fence->endOffset = endOffset;
    if (anchor) fence->SetAnchor(anchor);
    if (source) fence->SetSource(source);
    fence->AddToWorld(true);
    return fence;
}
