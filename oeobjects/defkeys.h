// Definition numbers as the game classes read them: base 10 (strtol, strtoul) or strtod; a
// value counts when at least one character converts, otherwise (and for an absent key or
// table) the default stays.
#pragma once

class ParameterTable;

long ReadDefLong(ParameterTable* params, const char* key, long fallback);
unsigned long ReadDefUnsigned(ParameterTable* params, const char* key, unsigned long fallback);
float ReadDefFloat(ParameterTable* params, const char* key, float fallback);
