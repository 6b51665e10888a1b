// A serial shift register of fixed length, as chips put behind their serial ports (JTAG data
// registers, the ISP port's row and data registers).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sim::jtag {

// Bits in shift order: position 0 is the bit at TDO, the bit shifted in first ends at
// position 0 once the chain is full.
class ShiftChain {
  public:
    explicit ShiftChain(size_t length) : bits_(length ? length : 1, 0) {}

    size_t Length() const { return bits_.size(); }
    int Out() const { return bits_[head_]; }
    void Shift(int tdi) {
        bits_[head_] = static_cast<uint8_t>(tdi & 1);
        if (++head_ == bits_.size()) head_ = 0;
    }
    int Bit(size_t i) const { return bits_[(head_ + i) % bits_.size()]; }

    void Load(std::span<const uint8_t> bits) {
        head_ = 0;
        for (size_t i = 0; i < bits_.size(); ++i) bits_[i] = i < bits.size() ? bits[i] & 1 : 0;
    }
    void Load(uint64_t value) {
        head_ = 0;
        for (size_t i = 0; i < bits_.size(); ++i) bits_[i] = i < 64 ? (value >> i) & 1 : 0;
    }
    void Fill(int bit) {
        head_ = 0;
        std::fill(bits_.begin(), bits_.end(), static_cast<uint8_t>(bit & 1));
    }
    std::vector<uint8_t> Bits() const {
        std::vector<uint8_t> out(bits_.size());
        for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(Bit(i));
        return out;
    }
    uint64_t Value() const {
        uint64_t v = 0;
        for (size_t i = 0; i < bits_.size() && i < 64; ++i) v |= uint64_t(Bit(i)) << i;
        return v;
    }

  private:
    std::vector<uint8_t> bits_;
    size_t head_ = 0;
};

}  // namespace sim::jtag
