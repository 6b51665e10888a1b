// A register window backed by test memory, put in place of one of the framework's globals for
// the life of the object.
#pragma once

#include <cstdint>
#include <vector>

#include "platform.h"

class MemoryWindow {
  public:
    MemoryWindow(plat::RegWindow& global, uint32_t phys, uint32_t size, uint8_t fill = 0)
        : global_(global), saved_(global), bytes_(size, fill) {
        global_ = plat::RegWindow(bytes_.data(), -1, phys, size);
    }
    ~MemoryWindow() { global_ = saved_; }
    MemoryWindow(const MemoryWindow&) = delete;
    MemoryWindow& operator=(const MemoryWindow&) = delete;

    uint8_t* data() { return bytes_.data(); }
    uint32_t Reg32(uint32_t off) const {
        return bytes_[off] | bytes_[off + 1] << 8 | bytes_[off + 2] << 16 |
               static_cast<uint32_t>(bytes_[off + 3]) << 24;
    }
    void SetReg32(uint32_t off, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_[off + i] = static_cast<uint8_t>(v >> (8 * i));
    }

  private:
    plat::RegWindow& global_;
    plat::RegWindow saved_;
    std::vector<uint8_t> bytes_;
};
