#pragma once
// Four-part versions ("2.1.4.15"). Packed, each part is 16 bits of one 64-bit
// number, the first part highest; as two words, low = part2 << 16 | part3 and
// high = part0 << 16 | part1 (the split of a file version).

#include <cstdint>

// Blanks are dropped and "," reads as "."; exactly four decimal parts, each
// taken modulo 65,536. 1 with packed[0] = low word and packed[1] = high word,
// or 0 when the text does not parse (or packed is null).
int ParseVersionPacked(const wchar_t* text, unsigned* packed);
// parts := part0 .. part3; a null output does nothing.
void UnpackVersion(unsigned low, unsigned high, unsigned parts[4]);
// 0, or -1 with all four parts 0 when the text does not parse.
int ParseVersion(const wchar_t* text, unsigned parts[4]);
// ((p0 * 65536 + p1) * 65536 + p2) * 65536 + p3, parts not masked.
uint64_t PackVersion(unsigned part0, unsigned part1, unsigned part2, unsigned part3);
// -1, 0 or 1 as the packed a is below, equal to or above the packed b.
int CompareVersions(const unsigned a[4], const unsigned b[4]);
