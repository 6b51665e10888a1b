// The programming executive as this program writes it into executive memory: 16384 bytes of
// 16-bit little-endian cells, each with one byte in its low byte; eight cells describe two
// instructions (low byte, high byte, upper byte and pad of the first, then of the second). It is
// made at build time (executive_image.cmake) from a list of 2048 instruction words.
#pragma once

#include <cstdint>

extern const uint8_t kExecutiveImage[16384];
