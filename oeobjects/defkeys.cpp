/*
 * Turns a definition's text values into numbers, and falls back to the caller's default when the
 * text does not start with one.
 */
#include "oeobjects/defkeys.h"

#include <cstdlib>

#include "oe/paramtable.h"

long ReadDefLong(ParameterTable* params, const char* key, long fallback)
{
    const char* text = params ? params->GetParameter(key) : nullptr;
    if (!text) return fallback;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // "12km" gives 12; "fast" gives the fallback, since end then still equals text.
    return end != text ? v : fallback;
}

unsigned long ReadDefUnsigned(ParameterTable* params, const char* key, unsigned long fallback)
{
    const char* text = params ? params->GetParameter(key) : nullptr;
    if (!text) return fallback;
    char* end = nullptr;
    // strtoul accepts a minus sign and wraps: "-1" gives the largest unsigned long.
    const unsigned long v = std::strtoul(text, &end, 10);
    return end != text ? v : fallback;
}

float ReadDefFloat(ParameterTable* params, const char* key, float fallback)
{
    const char* text = params ? params->GetParameter(key) : nullptr;
    if (!text) return fallback;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    return end != text ? static_cast<float>(v) : fallback;
}
