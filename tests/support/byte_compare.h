// Where two byte strings first differ, for the failure messages of tests that compare images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// "same", the first offset that differs with both bytes, or the two sizes.
std::string FirstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want);
