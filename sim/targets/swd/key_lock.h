// A register lock opened by two keys written in turn; any other write freezes it until the
// next reset. The flash controllers' control, option and program-memory locks.
#pragma once

#include <cstdint>

namespace sim::swd {

struct KeyLock {
    bool locked = true, frozen = false;
    int step = 0;
    // False when the write is answered with a bus error.
    bool Key(uint32_t value, uint32_t key1, uint32_t key2) {
        if (frozen) return false;
        if (!locked) return true;
        if (step == 0 && value == key1) {
            step = 1;
        } else if (step == 1 && value == key2) {
            locked = false;
            step = 0;
        } else {
            frozen = true;
            return false;
        }
        return true;
    }
    void Lock() {
        locked = true;
        step = 0;
    }
};

}  // namespace sim::swd
