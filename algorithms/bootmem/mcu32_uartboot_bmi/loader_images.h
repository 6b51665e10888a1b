// The two RAM loaders (loader/loader.c, built for the target by the cross compiler): A checks
// each programmed page against what it was sent, B does not.
#pragma once

#include <array>
#include <cstdint>

extern const std::array<uint8_t, 1924> RamLoaderA;
extern const std::array<uint8_t, 1904> RamLoaderB;
