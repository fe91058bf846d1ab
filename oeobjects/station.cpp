/*
 * Builds effects from tagged mesh nodes, keeps a hull count and shows more of those effects as the
 * hull drops. Construction and ReadParameters read the maximum and then fill m_effects;
 * UpdateDamageEffects later attaches or detaches them by comparing each index with the level
 * derived from m_damage. The hull changes through Do and through ReadState, which also takes the
 * colour from the network. The station owns the effects, but they hang on the base class's scene
 * object, so they must be taken down before that object is replaced.
 */
#include "oeobjects/station.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "oe/objectengine.h"
#include "oe/paramtable.h"
#include "whxmnet/complaint.h"
#include "zr/encode/encodebuffer.h"
#include "zr/fx/fxevent.h"
#include "zr/kernel/zrlog.h"
#include "zr/supervisor/core/srgb.h"
#include "zr/supervisor/mesh/meshobject.h"
#include "zr/supervisor/mesh/zrmesh.h"

namespace {

constexpr const char* kEntrySeparators = " ;\n\r\t";
constexpr const char* kValueSeparators = " \n\r\t";

bool IsTagKey(const char* token)
{
    static const char* const keys[] = {"Type", "Index", "Scale", "Size", "Velocity", "AngularVelocity", "Name"};
    for (const char* k : keys)
        if (std::strcmp(token, k) == 0) return true;
    return false;
}

uint32_t ReadDecimal(ParameterTable* params, const char* key)
{
    const char* text = params ? params->GetParameter(key) : nullptr;
    return text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : 0;
}

bool Finite3(const gvector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// "Type = 5 ; Index = 3 ; Name = Smoke" gives type 5, index 3 and name Smoke, with scale left at
// 1. The blanks matter: "Type=5" would be a single token and match no key.
StationEffectTag ParseStationEffectTag(const char* tag)
{
    StationEffectTag out;
    if (!tag) return out;
    char text[1024];
    std::strncpy(text, tag, sizeof text - 1);
    text[sizeof text - 1] = 0;
    char* save = nullptr;
    for (char* token = strtok_r(text, kEntrySeparators, &save); token;
         token = strtok_r(nullptr, kEntrySeparators, &save)) {
        if (!IsTagKey(token)) {
            // Not a key: the rest of the entry goes.
            strtok_r(nullptr, ";", &save);
            continue;
        }
        const char* equals = strtok_r(nullptr, kValueSeparators, &save);
        if (!equals) break;
        if (equals[0] != '=') continue;
        const char* value = strtok_r(nullptr, kValueSeparators, &save);
        if (!value) break;
        if (std::strcmp(token, "Type") == 0) {
            out.type = std::atoi(value);
        } else if (std::strcmp(token, "Index") == 0) {
            // A negative number becomes 0, which shows the effect just at level 0. Without an
            // Index the -1 default stays, and as levels run from 0 to 7 such an effect is never
            // attached.
            out.index = std::max(0, std::atoi(value));
        } else if (std::strcmp(token, "Scale") == 0 || std::strcmp(token, "Size") == 0) {
            out.scale = static_cast<float>(std::atof(value));
        } else if (std::strcmp(token, "Name") == 0) {
            out.name.assign(value, strnlen(value, 255));
        }
        // "Velocity" and "AngularVelocity" are read over and not used.
    }
    return out;
}

// The level is a rounded-down tenth, with everything from 0.7 up merged: 650 of 1000 gives 6, 50
// of 1000 gives 0. A zero maximum answers 7 before the division.
int32_t StationDamageLevel(uint32_t current, uint32_t max)
{
    if (max == 0) return 7;
    const double r = double(current) / double(max);
    return r >= 0.7 ? 7 : static_cast<int32_t>(r * 10.0);
}

StationObject::StationObject(ParameterTable* params) : FixedObject(params)
{
    ReadHitPoints(params);
    m_damage.hull = m_damage.hullMax;
    BuildDamageEffects();
}

StationObject::StationObject(const StationObject& other) : FixedObject(other), m_damage(other.m_damage)
{
    m_effects.reserve(other.m_effects.size());
    for (const DamageEffect& e : other.m_effects) {
        auto* copy = static_cast<FXEvent*>(e.effect->Clone());
        if (copy) m_effects.push_back({copy, e.index, false});
    }
}

StationObject::~StationObject() { DestroyDamageEffects(); }

void StationObject::ReadHitPoints(ParameterTable* params)
{
    m_damage.hullMax = ReadDecimal(params, "HitPoints");
}

// Appends to m_effects, so the list must be empty on entry; ReadParameters clears it first. Only
// the first LOD's mesh is searched.
void StationObject::BuildDamageEffects()
{
    ZRMeshObject* scene = GetSceneObject();
    if (m_damage.hullMax == 0 || !scene || scene->m_lods.empty()) return;
    const ZRMesh* mesh = scene->m_lods.front().mesh;
    if (!mesh || !mesh->m_nodes || mesh->m_nodes->empty()) return;
    for (const ZRMeshNode& node : *mesh->m_nodes) {
        if (node.type != 0 || !node.extra || node.extrabytes == 0) continue;
        const std::string tag = ZRMeshNodeTag(node);
        if (tag.empty() || std::isdigit(static_cast<unsigned char>(tag[0]))) continue;
        const StationEffectTag t = ParseStationEffectTag(tag.c_str());
        if (t.type != 5) continue;
        auto* effect = new FXEvent(t.name.c_str(), t.scale, 0.0f);
        effect->position = node.position;
        effect->orientation = node.orientation;
        effect->SetIntensity(1.0f);
        m_effects.push_back({effect, t.index, false});
    }
}

// Attached effects are removed from the scene object before they are deleted, so it is not left
// with a pointer to freed memory.
void StationObject::DestroyDamageEffects()
{
    ZRMeshObject* scene = GetSceneObject();
    for (DamageEffect& e : m_effects) {
        if (e.attached && scene) scene->RemoveChild(e.effect);
        delete e.effect;
    }
    m_effects.clear();
}

// Touches just the effects whose state has to change, so repeated calls at one level do nothing.
// An effect of index 3 is detached at 450 of 1000 (level 4) and attached at 350 (level 3).
void StationObject::UpdateDamageEffects()
{
    if (m_damage.hullMax == 0) return;
    ZRMeshObject* scene = GetSceneObject();
    if (!scene) return;
    const int32_t level = StationDamageLevel(m_damage.hull, m_damage.hullMax);
    for (DamageEffect& e : m_effects) {
        if (e.index < level && e.attached) {
            scene->RemoveChild(e.effect);
            e.attached = false;
        } else if (e.index >= level && !e.attached) {
            scene->AddChild(e.effect);
            e.attached = true;
        }
    }
}

void StationObject::ReadParameters(ParameterTable* params)
{
    // The effects go before the base class reads its keys, because the scene object they hang on
    // can be deleted and rebuilt there.
    DestroyDamageEffects();
    FixedObject::ReadParameters(params);
    ReadHitPoints(params);
    // A re-read keeps the present damage: the hull is only cut down to a smaller new maximum,
    // never refilled.
    m_damage.hull = std::min(m_damage.hull, m_damage.hullMax);
    BuildDamageEffects();
}

// Each component loses its fraction and its sign before the sum: with sign 1, (10.9, -5.2, 0)
// takes 15 off the hull. 64-bit sums keep the subtraction from wrapping an unsigned count.
void StationObject::ApplyDamage(const DamageRecord& record)
{
    if (m_damage.hullMax == 0) return;
    const int64_t amount = int64_t(std::fabs(std::trunc(double(record.vector.x)))) +
                           int64_t(std::fabs(std::trunc(double(record.vector.y)))) +
                           int64_t(std::fabs(std::trunc(double(record.vector.z))));
    if (amount > int64_t(m_damage.hull)) {
        m_damage.hull = 0;
        return;
    }
    // A repair never lifts the hit points above the maximum.
    const int64_t next = int64_t(m_damage.hull) - int64_t(record.sign) * amount;
    m_damage.hull = static_cast<uint32_t>(std::clamp<int64_t>(next, 0, m_damage.hullMax));
}

void StationObject::SetColor(const float* rgba)
{
    ZRMeshObject* scene = GetSceneObject();
    if (!scene) return;
    SRGBToLinear(rgba, scene->m_color);
    auto& value = scene->m_fxvalues["Color"];
    std::copy(scene->m_color, scene->m_color + 4, value.begin());
}

int32_t StationObject::BaseDo(uint32_t code, ...)
{
    va_list args;
    va_start(args, code);
    const int32_t r = FixedObject::Do(code, args);
    va_end(args);
    return r;
}

int32_t StationObject::Do(uint32_t code, va_list args)
{
    switch (code) {
    case 6:
    case 7:
    case 10:
    case 58:
    case 79:
    case 80:
        break;
    default:
        return FixedObject::Do(code, args);
    }
    // Every command here takes one pointer.
    va_list copy;
    va_copy(copy, args);
    void* arg = va_arg(copy, void*);
    va_end(copy);
    switch (code) {
    case 6:
        if (arg) *static_cast<uint32_t*>(arg) = m_damage.hullMax;
        return BaseDo(code, arg);
    case 7:
        if (arg) *static_cast<ShipDamageBlock**>(arg) = &m_damage;
        return BaseDo(code, arg);
    case 10:
        if (arg) ApplyDamage(*static_cast<const DamageRecord*>(arg));
        return BaseDo(code, arg);
    case 58:
        if (arg) {
            // Just the current hull is taken; the maximum in the passed block is ignored in favour
            // of this station's own.
            m_damage.hull = static_cast<const ShipDamageBlock*>(arg)->hull;
            if (valid) {
                if (ObjectEngine* oe = GetObjectEngine()) oe->QueueUpdate(this);
            }
            UpdateDamageEffects();
        }
        return BaseDo(code, arg);
    case 79:
        if (arg) SetColor(static_cast<const float*>(arg));
        return 1;
    case 80:
        if (arg) {
            if (ZRMeshObject* scene = GetSceneObject()) LinearToSRGB(scene->m_color, static_cast<float*>(arg));
        }
        return 1;
    default:
        return 0;
    }
}

// The order and presence of the fields must match ReadState. The colour goes out without alpha,
// and the hull as a part of 255, rounded down: 50 of 200 is sent as 63.
void StationObject::WriteState(EncodeBuffer& buf)
{
    FixedObject::WriteState(buf);
    float rgba[4] = {0, 0, 0, 1};
    if (ZRMeshObject* scene = GetSceneObject()) LinearToSRGB(scene->m_color, rgba);
    buf.PutVector3f(gvector(rgba[0], rgba[1], rgba[2]), enctbl::FLOAT1_E);
    if (m_damage.hullMax != 0)
        buf.PutUInt8(static_cast<uint8_t>(uint64_t(m_damage.hull) * 255 / m_damage.hullMax), enctbl::NONE);
}

void StationObject::ReadState(EncodeBuffer& buf)
{
    _object_position s;
    ReadMotion(buf, s);
    gvector color;
    buf.GetVector3f(color, enctbl::FLOAT1_E);
    // The byte exists only when the maximum is not 0, so both ends need HitPoints that agree on
    // that. It is read before the finite check, so a rejected state still consumes its fields.
    const uint32_t byte = m_damage.hullMax != 0 ? buf.GetUInt8(enctbl::NONE) : 0;
    if (!IsStateFinite(s) || !Finite3(color)) {
        LogComplaint("weird: station %d:%d state with a number that is not finite, ignored\n", nodeid, objectid);
        m_stateRejected = !hasState;
        return;
    }
    ApplyState(s);
    if (m_stateRejected) return;
    const float rgba[4] = {color.x, color.y, color.z, 1.0f};
    SetColor(rgba);
    if (m_damage.hullMax != 0) {
        // Rounds down again, so a trip can lose a little: 63 at a maximum of 200 comes back as 49,
        // not 50. 0 and 255 give exactly zero and the maximum.
        m_damage.hull = static_cast<uint32_t>(uint64_t(byte) * m_damage.hullMax / 255);
        UpdateDamageEffects();
    }
}
