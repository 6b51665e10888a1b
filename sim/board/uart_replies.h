// A target's transmit side of the UART link: reply bytes go out back to back in 8N1 at the
// target's rate, the first no earlier than the moment asked for, and reach the board once their
// stop bit has ended.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <span>

#include "uart1.h"

namespace sim {

class UartReplies {
  public:
    // The bytes, starting at atNs or when the line is free, whichever is later.
    void Send(std::span<const uint8_t> bytes, uint64_t atNs, double baud) {
        const uint64_t frameNs = UartFrameNs(UartFormat{}, baud);
        uint64_t end = std::max(atNs, lineFreeNs_);
        for (uint8_t b : bytes) {
            end += frameNs;
            out_.push_back({b, end, baud});
        }
        lineFreeNs_ = end;
    }
    void Send(std::initializer_list<uint8_t> bytes, uint64_t atNs, double baud) {
        Send(std::span<const uint8_t>(bytes.begin(), bytes.size()), atNs, baud);
    }

    // The oldest byte not yet taken, or nullptr.
    const UartByte* Peek() const { return out_.empty() ? nullptr : &out_.front(); }

    // The oldest byte whose stop bit ended by nowNs.
    bool Next(uint64_t nowNs, UartByte& out) {
        if (out_.empty() || out_.front().endNs > nowNs) return false;
        out = out_.front();
        out_.pop_front();
        return true;
    }

    // When the last byte queued ends (0 when none was).
    uint64_t LineFreeNs() const { return lineFreeNs_; }

    void Clear() {
        out_.clear();
        lineFreeNs_ = 0;
    }

  private:
    std::deque<UartByte> out_;
    uint64_t lineFreeNs_ = 0;
};

}  // namespace sim
