// Byte and half-word lanes of the binary loader: which bytes of each aligned source group go
// into the buffer file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace hk {

struct Lane {
    uint32_t group;     // source group size G: 1, 2 or 4 bytes
    uint32_t taken;     // bytes taken from each group k: 1 or 2
    uint32_t position;  // offset of the first taken byte inside the group
};

inline constexpr std::array<Lane, 9> kLanes{{
    {1, 1, 0},
    {2, 1, 0},
    {2, 1, 1},
    {4, 1, 0},
    {4, 1, 1},
    {4, 1, 2},
    {4, 1, 3},
    {4, 2, 0},
    {4, 2, 2},
}};

inline std::optional<Lane> LaneOf(int code) {
    if (code < 0 || code >= static_cast<int>(kLanes.size())) return std::nullopt;
    return kLanes[static_cast<size_t>(code)];
}

// Number of lane bytes in source offsets first .. size - 1, first being the start of a lane part.
inline uint64_t LaneBytes(const Lane& lane, uint64_t first, uint64_t size) {
    if (first >= size) return 0;
    uint64_t rest = size - first;
    return rest / lane.group * lane.taken + std::min<uint64_t>(rest % lane.group, lane.taken);
}

// The first source offset at or after start where the lane's part of a group begins.
inline uint64_t FirstLaneOffset(const Lane& lane, uint64_t start) {
    uint64_t base = start - start % lane.group + lane.position;
    return base >= start ? base : base + lane.group;
}

}  // namespace hk
