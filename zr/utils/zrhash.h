// The engine's 32-bit hash of byte strings (identifiers, item type ids, version keys).
#pragma once

// lookup2 in every step, except that a and b start at 0xa5be5705; c starts at initval.
// Reentrant; the same bytes and initval always give the same value.
unsigned HashBytes(const void* data, unsigned length, unsigned initval);
