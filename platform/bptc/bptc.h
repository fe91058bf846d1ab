// BPTC texture blocks (BC7: 8-bit RGBA; BC6H: half-float RGB, unsigned or signed): each call
// decodes one 16-byte block into its 4x4 texels, row by row.
#pragma once

#include <cstdint>

// Bit m of a mode mask allows block mode m (BC7: 0-7; BC6H: 0-13 in the order of the block
// description: the two 2-bit modes first, then the 5-bit mode codes 2, 6, 10, 14, 18, 22, 26,
// 30, 3, 7, 11, 15). Every mode allowed:
constexpr uint32_t BPTC_ALL_MODES = 0xFFFFFFFFu;

// BC7 block -> 16 texels of 4 bytes R, G, B, A. Answers false for a reserved or disallowed
// mode, whose texels are then all 0 (transparent black). Flags are reserved (pass 0).
bool detexDecompressBlockBPTC(const uint8_t* bitstring, uint32_t mode_mask, uint32_t flags,
                              uint8_t* pixel_buffer);
// BC6H block (unsigned, resp. signed half floats) -> 16 texels of four 16-bit half floats
// R, G, B, X (X is 1.0). A reserved or disallowed mode answers false and gives R = G = B = 0.
bool detexDecompressBlockBPTC_FLOAT(const uint8_t* bitstring, uint32_t mode_mask, uint32_t flags,
                                    uint8_t* pixel_buffer);
bool detexDecompressBlockBPTC_SIGNED_FLOAT(const uint8_t* bitstring, uint32_t mode_mask,
                                           uint32_t flags, uint8_t* pixel_buffer);

namespace bptc {
// The partition tables shared by both block kinds: the subset (0-2) of texel i of partition
// p, for 2 and 3 subsets, and the anchor texels of subsets 1 and 2.
int Subset(int subsets, int partition, int texel);
int Anchor(int subsets, int partition, int subset);
}  // namespace bptc
