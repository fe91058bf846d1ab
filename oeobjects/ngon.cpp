/*
 * Moves the n-gon's outline between its network state and the polygon effect that shows it.
 * ReadState decodes a whole state into locals, checks it and only then replaces the vertices,
 * colour and polygon points; WriteState sends the same fields in the same order, so the two must
 * change together. EnterWorld and LeaveWorld post and unpost the polygon.
 */
#include "oeobjects/ngon.h"

#include <algorithm>
#include <cmath>

#include "oe/objectengine.h"
#include "whxmnet/complaint.h"
#include "zr/encode/encodebuffer.h"
#include "zr/kernel/zrlog.h"

namespace {

bool Finite3(const gvector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// m_bit counts down from 7 within the current byte: with m_ptr 2 and m_bit 4 the position is 2 × 8
// + 3 = 19, so a 40-bit buffer has 21 bits left.
int BitsLeft(const EncodeBuffer& b) { return b.GetBitLength() - (b.m_ptr * 8 + (7 - b.m_bit)); }

// The byte of a colour channel: the integer part of value × 255, low 8 bits.
uint8_t ColorByte(float value) { return static_cast<uint8_t>(static_cast<int64_t>(value * 255.0f)); }

}  // namespace

NGon::NGon(ParameterTable* params) : FixedObject(params) { NoShape(); }

NGon::NGon(const NGon& other) : FixedObject(other)
{
    std::copy(other.m_color, other.m_color + 4, m_color);
    NoShape();
    mass = 0.0f;
    invMass = 0.0f;
}

NGon::~NGon() = default;

// Runs after the base constructor in both constructors, so it overrides any shape or parent set
// there.
void NGon::NoShape()
{
    shape.kind = 0;
    shape.tree = nullptr;
    parent = nullptr;
}

void NGon::EnterWorld()
{
    FixedObject::EnterWorld();
    if (m_polygon.m_post == -1) m_polygon.Post(0);
}

void NGon::LeaveWorld()
{
    FixedObject::LeaveWorld();
    if (m_polygon.m_post != -1) m_polygon.Unpost(m_polygon.m_post);
}

void NGon::WriteState(EncodeBuffer& buf)
{
    const int32_t now = OENow();
    time = now;
    buf.PutUInt32(static_cast<uint32_t>(now), enctbl::TIMER);
    buf.PutVector3f(m_vertices.empty() ? position : m_vertices[0], enctbl::POSITION_E);
    for (float c : m_color) buf.PutUInt8(ColorByte(c), enctbl::NONE);
    // The cap keeps the count equal to the vertices really sent; 70000 would otherwise wrap to
    // 4464.
    const uint16_t count = static_cast<uint16_t>(std::min<size_t>(m_vertices.size(), 0xffff));
    buf.PutUInt16(count, enctbl::NONE);
    for (uint16_t i = 1; i < count; i++) buf.PutVector3f(m_vertices[i], enctbl::POSITION_E);
}

void NGon::ReadState(EncodeBuffer& buf)
{
    const int32_t stateTime = static_cast<int32_t>(buf.GetUInt32(enctbl::TIMER));
    gvector first;
    buf.GetVector3f(first, enctbl::POSITION_E);
    float color[4];
    for (float& c : color) c = buf.GetUInt8(enctbl::NONE) / 255.0f;
    const uint16_t count = buf.GetUInt16(enctbl::NONE);
    // Room for at least vertex 0; a count of 0 or 1 carries no others, and reading stops at
    // the end of the data.
    std::vector<gvector> vertices;
    vertices.reserve(std::max<uint16_t>(count, 1));
    vertices.push_back(first);
    for (uint16_t i = 1; i < count && BitsLeft(buf) > 0; i++) {
        gvector v;
        buf.GetVector3f(v, enctbl::POSITION_E);
        vertices.push_back(v);
    }
    for (const gvector& v : vertices) {
        if (!Finite3(v)) {
            LogComplaint("weird: n-gon %d:%d state with a number that is not finite, ignored\n", nodeid, objectid);
            // An n-gon that already has a state keeps it and is not marked as rejected.
            m_stateRejected = !hasState;
            return;
        }
    }
    m_stateRejected = false;
    time = stateTime;
    position = first;
    std::copy(color, color + 4, m_color);
    m_vertices = std::move(vertices);
    std::vector<gvector>& points = m_polygon.Points();
    points.clear();
    m_polygon.m_closed = 0;
    m_polygon.m_built = 0;
    // Copied from m_vertices because the local vector has just been moved from.
    points.insert(points.end(), m_vertices.begin(), m_vertices.end());
    m_polygon.SetColor(m_color[0], m_color[1], m_color[2], m_color[3]);
}
