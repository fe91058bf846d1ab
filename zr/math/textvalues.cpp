// Text forms of gvector, quaternion and gcolor.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "zr/math/gcolor.h"
#include "zr/math/gvector.h"
#include "zr/math/quaternion.h"

namespace {

// Reads up to count values: the first from the start of the text, each further one from
// the character after the next blank (so a run of blanks repeats the following number once
// per blank, as atof skips leading white space). Returns how many values were read.
int ReadValues(const char* text, float* out, int count)
{
    if (!text) return 0;
    const char* p = text;
    int n = 0;
    while (n < count) {
        if (n > 0) {
            p = std::strchr(p, ' ');
            if (!p) break;
            ++p;
        }
        out[n++] = static_cast<float>(std::atof(p));
    }
    return n;
}

}  // namespace

gvector::gvector(const char* text)
{
    float v[3] = {0.0f, 0.0f, 0.0f};
    ReadValues(text, v, 3);
    x = v[0];
    y = v[1];
    z = v[2];
}

quaternion::quaternion(const char* text)
{
    float v[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    int n = ReadValues(text, v, 4);
    if (n == 4) {
        float k = 1.0f / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
        for (float& c : v) c *= k;
    }
    x = v[0];
    y = v[1];
    z = v[2];
    w = v[3];
}

gcolor::gcolor(const char* text)
{
    float v[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    ReadValues(text, v, 4);
    r = v[0];
    g = v[1];
    b = v[2];
    a = v[3];
}
