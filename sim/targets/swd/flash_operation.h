// The running operation of a flash controller: busy until its end in simulated time, or for
// ever (a fault), and its end-of-operation flag owed once it is over.
#pragma once

#include <algorithm>
#include <cstdint>

namespace sim::swd {

struct FlashOperation {
    static constexpr uint64_t kNever = ~uint64_t{0};
    uint64_t until = 0;
    bool never = false;
    bool endPending = false;

    bool Busy(uint64_t nowNs) const { return never || nowNs < until; }
    // When an access that must wait for the operation can complete (kNever: it never can).
    uint64_t FreeAt(uint64_t nowNs) const { return never ? kNever : std::max(nowNs, until); }
    void Start(uint64_t nowNs, uint64_t ns) {
        until = nowNs + ns;
        endPending = true;
    }
    // True once, when the operation has ended.
    bool TakeEnd(uint64_t nowNs) {
        if (!endPending || Busy(nowNs)) return false;
        endPending = false;
        return true;
    }
};

}  // namespace sim::swd
