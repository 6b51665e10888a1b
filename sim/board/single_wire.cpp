#include "single_wire.h"

#include <algorithm>

namespace sim {

void SingleWireLine::Direction(bool high, uint64_t atNs) {
    if (high == level_) return;
    if (edges_.size() == kEdgesKept) {
        levelBeforeEdges_ = edges_.front().high;
        edges_.pop_front();
    }
    edges_.push_back({atNs, high});
    level_ = high;
}

bool SingleWireLine::LevelAt(uint64_t ns) const {
    // The last edge at or before ns decides.
    const auto after = std::upper_bound(edges_.begin(), edges_.end(), ns,
                                        [](uint64_t t, const Edge& e) { return t < e.ns; });
    return after == edges_.begin() ? levelBeforeEdges_ : std::prev(after)->high;
}

bool SingleWireLine::Held(bool wanted, uint64_t fromNs, uint64_t toNs) const {
    if (LevelAt(fromNs) != wanted) return false;
    const auto first = std::upper_bound(edges_.begin(), edges_.end(), fromNs,
                                        [](uint64_t t, const Edge& e) { return t < e.ns; });
    return first == edges_.end() || first->ns > toNs;
}

void SingleWireLine::FromBoard(const UartByte& byte, const UartFormat& format) {
    sent_.push_back({byte, format});
}

bool SingleWireLine::Heard(uint64_t nowNs, UartByte& byte, UartFormat& format) {
    while (!sent_.empty() && sent_.front().byte.endNs <= nowNs) {
        const Sent s = sent_.front();
        sent_.pop_front();
        const uint64_t start = s.byte.endNs - UartFrameNs(s.format, s.byte.baud);
        if (Held(true, start, s.byte.endNs)) {
            byte = s.byte;
            format = s.format;
            return true;
        }
    }
    return false;
}

bool SingleWireLine::ReachesBoard(const UartByte& byte, uint64_t nowNs) const {
    const uint64_t start = byte.endNs - UartFrameNs(UartFormat{}, byte.baud);
    return Held(false, start, std::max(start, std::min(byte.endNs, nowNs)));
}

}  // namespace sim
