// The engine's three-float vector.
#pragma once

#include <cmath>

struct gvector {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr gvector() = default;
    constexpr gvector(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
    // Reads "x y z": x from the start of the text, each further value from the character
    // after the next blank. Reading stops at the first value without a preceding blank;
    // a null text leaves (0, 0, 0).
    explicit gvector(const char* text);

    constexpr gvector& operator+=(const gvector& o) { x += o.x; y += o.y; z += o.z; return *this; }
    constexpr gvector& operator-=(const gvector& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    constexpr gvector& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
};

constexpr gvector operator+(const gvector& a, const gvector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr gvector operator-(const gvector& a, const gvector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr gvector operator-(const gvector& a) { return {-a.x, -a.y, -a.z}; }
constexpr gvector operator*(const gvector& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
constexpr gvector operator*(float s, const gvector& a) { return {a.x * s, a.y * s, a.z * s}; }
constexpr bool operator==(const gvector& a, const gvector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

constexpr float DotProduct(const gvector& a, const gvector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr gvector CrossProduct(const gvector& a, const gvector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
constexpr float LengthSquared(const gvector& a) { return DotProduct(a, a); }
inline float Length(const gvector& a) { return std::sqrt(LengthSquared(a)); }

// The engine's normalisation: a vector whose squared length is below 1e-6 becomes the zero
// vector; otherwise every component is multiplied by 1/sqrt(squared length).
inline gvector Normalize(const gvector& a)
{
    float d = LengthSquared(a);
    if (d < 1e-6f) return {0.0f, 0.0f, 0.0f};
    float k = 1.0f / std::sqrt(d);
    return {a.x * k, a.y * k, a.z * k};
}
