/*
 * Implements a marker object whose data consists of icons, a radius and an owned name string.
 * Values come from the definition, from Do codes or from a received state; WriteState and
 * ReadState must keep the same field order and encodings. The name is a private heap copy handled
 * by SetName and freed by the destructor.
 */
#include "oeobjects/navpoint.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "oeobjects/defkeys.h"
#include "oeobjects/docommand.h"
#include "whxmnet/complaint.h"
#include "zr/encode/encodebuffer.h"
#include "zr/kernel/zrlog.h"

namespace {

// Clears the mass block: no mass, inverse mass, centre of mass or inertia.
void ClearMass(Object& o)
{
    o.mass = 0.0f;
    o.invMass = 0.0f;
    o.comOffset = gvector();
    for (float& v : o.bodyInvInertia) v = 0.0f;
}

}  // namespace

NavPointObject::NavPointObject(ParameterTable* params)
{
    shape.kind = kShapeNone;
    dynamic = false;
    ClearMass(*this);
    ReadKeys(params);
}

// The name is left null rather than copied, since two objects holding the same buffer would both
// free it.
NavPointObject::NavPointObject(const NavPointObject& other)
    : OEObject(other), radarBlip(other.radarBlip), hudIcon(other.hudIcon), radius(other.radius)
{
    mass = other.mass;
    invMass = other.invMass;
    comOffset = other.comOffset;
    std::memcpy(bodyInvInertia, other.bodyInvInertia, sizeof bodyInvInertia);
}

NavPointObject::~NavPointObject() { std::free(m_name); }

void NavPointObject::ReadKeys(ParameterTable* params)
{
    radarBlip = static_cast<int32_t>(ReadDefLong(params, "RadarBlip", -1));
    hudIcon = static_cast<int32_t>(ReadDefLong(params, "HUDicon", 0));
    radius = ReadDefFloat(params, "radius", 0.0f);
}

void NavPointObject::ReadParameters(ParameterTable* params)
{
    OEObject::ReadParameters(params);
    ReadKeys(params);
}

void NavPointObject::SetName(const char* name)
{
    if (!name) {
        std::free(m_name);
        m_name = nullptr;
        return;
    }
    if (m_name && std::strcmp(m_name, name) == 0) return;
    const size_t length = std::strlen(name);
    // The stored name's length serves as the buffer's capacity. Replacing "Station" by "Dock"
    // reuses the buffer, but going back to "Station" allocates, as 7 exceeds 4.
    if (m_name && length <= std::strlen(m_name)) {
        std::memcpy(m_name, name, length + 1);
        return;
    }
    char* copy = static_cast<char*>(std::malloc(length + 1));
    // The old name is freed only after the new copy exists, so a failed allocation leaves it in
    // place.
    if (!copy) return;
    std::memcpy(copy, name, length + 1);
    std::free(m_name);
    m_name = copy;
}

int32_t NavPointObject::Do(uint32_t code, va_list args)
{
    switch (code) {
    case 4:
        SetName(va_arg(args, const char*));
        return 1;
    case 5: {
        auto** out = va_arg(args, const char**);
        // Hands out the internal buffer: the pointer holds only until the name changes or the
        // object is destroyed.
        if (out) *out = m_name ? m_name : "";
        return 1;
    }
    case 84:
        return AnswerValue(args, radarBlip);
    case 85:
        return TakeValue(args, radarBlip);
    case 88:
        return AnswerValue(args, hudIcon);
    case 89:
        return TakeValue(args, hudIcon);
    case 90:
        return AnswerValue(args, radius);
    case 91:
        return TakeValue(args, radius);
    case 121:
        return AnswerValue(args, kJumpPreventionRange);
    default:
        // Goes straight to Object, passing over any handling in the classes between.
        return Object::Do(code, args);
    }
}

void NavPointObject::WriteState(EncodeBuffer& buf)
{
    WHXMObject::WriteState(buf);
    buf.PutInt32(radarBlip, enctbl::NONE);
    buf.PutUInt32(static_cast<uint32_t>(hudIcon), enctbl::NONE);
    buf.PutFloat32(enctbl::FLOAT1_E, radius);
    buf.PutString(m_name ? m_name : "", enctbl::ASCII);
}

void NavPointObject::ReadState(EncodeBuffer& buf)
{
    WHXMObject::ReadState(buf);
    const bool motionRefused = StateRejected();
    // The fields are read into locals even after a refused motion state, and assigned only once
    // the checks pass, so blip, icon, radius and name change together or not at all.
    const int32_t blip = buf.GetInt32(enctbl::NONE);
    const int32_t icon = static_cast<int32_t>(buf.GetUInt32(enctbl::NONE));
    const float r = buf.GetFloat32(enctbl::FLOAT1_E);
    char name[kMaxNameLength + 1];
    buf.GetString(name, sizeof name, enctbl::ASCII);
    if (motionRefused || !std::isfinite(r)) {
        m_stateRejected = true;
        LogComplaint("weird: navigation point %d:%d state with a number that is not finite or out of the world, "
                  "ignored\n", nodeid, objectid);
        return;
    }
    radarBlip = blip;
    hudIcon = icon;
    radius = r;
    // An empty name on the wire stands for no name, so it becomes null again here.
    if (std::strcmp(name, m_name ? m_name : "") != 0) SetName(name[0] ? name : nullptr);
}
