// Test data that looks like a real image: the same size and seed give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

std::vector<uint8_t> RandomBytes(size_t n, unsigned seed);
