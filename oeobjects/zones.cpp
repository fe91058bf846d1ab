#include "oeobjects/zones.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "oe/paramtable.h"

namespace {

bool ParsesAsOne(const char* text)
{
    if (!text || *text < '0' || *text > '9')
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long v = strtoul(text, &end, 10);
    return errno == 0 && *end == 0 && v == 1;
}

}  // namespace

GenericZoneObject::GenericZoneObject(ParameterTable* params)
{
    const char* size = params ? params->GetParameter("size") : nullptr;
    m_sphere = ParsesAsOne(params ? params->GetParameter("issphere") : nullptr);
    SetSize(size ? gvector(size) : gvector(5.0f, 5.0f, 5.0f));
    proximity = true;
    mass = 0.0f;
    invMass = 0.0f;
}

GenericZoneObject::GenericZoneObject(const GenericZoneObject& other)
    : OEObject(other), m_baseHalf(other.m_baseHalf), m_half(other.m_baseHalf), m_sphere(other.m_sphere)
{
}

GenericZoneObject::~GenericZoneObject()
{
    for (Object* o : m_inside)
        o->Release();
}

void GenericZoneObject::SetSize(const gvector& size)
{
    m_baseHalf = gvector(size.x * 0.5f, size.y * 0.5f, size.z * 0.5f);
    m_half = m_baseHalf;
    if (m_sphere)
        shape.radius = std::max(m_half.x, std::max(m_half.y, m_half.z));
    else
        shape.radius = std::sqrt(m_half.x * m_half.x + m_half.y * m_half.y + m_half.z * m_half.z);
    shape.radius2 = shape.radius * shape.radius;
}

int32_t GenericZoneObject::Do(uint32_t code, va_list args)
{
    switch (code) {
    case 28: {
        va_list copy;
        va_copy(copy, args);
        const float* v = va_arg(copy, const float*);
        va_end(copy);
        if (!v)
            return 0;
        SetSize(gvector(v[0], v[1], v[2]));
        return 1;
    }
    case 29: {
        va_list copy;
        va_copy(copy, args);
        float* v = va_arg(copy, float*);
        va_end(copy);
        if (!v)
            return 0;
        v[0] = m_baseHalf.x * 2.0f;
        v[1] = m_baseHalf.y * 2.0f;
        v[2] = m_baseHalf.z * 2.0f;
        return 1;
    }
    default:
        return OEObject::Do(code, args);
    }
}

GenericZoneObjectCreator::GenericZoneObjectCreator()
{
    classType = kLuaZoneClassType;
    genericType = 0;
}

void GenericZoneObjectCreator::BuildPrototype()
{
    if (prototype)
        return;
    parameters.SetParameter("NoOG", "1");
    parameters.SetParameter("Name", " ");
    parameters.SetParameter("UnSelectable", "true");
    GenericZoneObject* zone = new GenericZoneObject(&parameters);
    zone->AddRef();
    prototype = zone;
}

void RegisterLuaZoneDef(ObjectManager& manager)
{
    manager.RegisterObjectDef("lua_zone", new GenericZoneObjectCreator, kLuaZoneTypeId);
}
