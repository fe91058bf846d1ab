// Quantised floats, vectors, unit vectors and rotations.
//
// The writers and readers are EncodeBuffer members (PutFloatQ / GetFloatQ, PutUnitVectorQ3f /
// GetUnitVectorQ3f, PutVectorQ3f / GetVectorQ3f, PutUnitQuatQ4f / GetUnitQuatQ4f). The functions
// here compute, without writing anything, exactly the value the reader will get, so that the
// sender's own copy of a value equals the receiver's bit for bit.
#pragma once

#include <cstdint>

#include "zr/encode/encodebuffer.h"

// Unsigned form (isSigned 0): the sign is dropped and the mantissa rounded half up to bits
// (1-23) bits. Signed form: the sign is kept and counts as the first of bits (1-24).
// Writes the transmitted float's bit pattern to *out.
void QuantizeFloat(uint32_t* out, int bits, int isSigned, float value);
float QuantizeFloat(int bits, int isSigned, float value);

// A unit direction with bits (1-8) per integer.
void QuantizeUnitVector(float* ox, float* oy, float* oz, int bits, float x, float y, float z);
// A vector as a quantised length (lbits mantissa bits) times a quantised direction (dbits).
void QuantizeVector(float* ox, float* oy, float* oz, int lbits, int dbits, float x, float y, float z);
// A unit rotation with bits (1-8) per integer.
void QuantizeUnitQuat(float* ox, float* oy, float* oz, float* ow, int bits, float x, float y, float z, float w);
