// The data of the link probe's block operations, as the tests on both links check it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The bytes the probe's DataOut sends (byte i is i * 7 + 1); the tests feed DataIn the same.
std::vector<uint8_t> Pattern(size_t n);

// The text DataIn answers a block with: "GOT <length> SUM <byte sum, 8 hex digits>".
std::string SumText(const std::vector<uint8_t>& block);
