// The engine's RGBA colour of four floats.
#pragma once

struct gcolor {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;

    constexpr gcolor() = default;
    constexpr gcolor(float ar, float ag, float ab, float aa) : r(ar), g(ag), b(ab), a(aa) {}
    // Reads "r g b a" like the gvector text form; missing values stay 1; no clamping.
    explicit gcolor(const char* text);
};

constexpr bool operator==(const gcolor& p, const gcolor& q)
{
    return p.r == q.r && p.g == q.g && p.b == q.b && p.a == q.a;
}
