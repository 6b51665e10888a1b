// The Bus Pirate's binary protocol as far as OpenOCD's SWD support uses it: entry into the
// bit-bang mode (20 zero bytes, "BBIO1"), the raw-wire mode ("RAW1") with bulk writes, byte and
// bit reads, clock ticks, the peripheral bits (power, reset line) and configuration; each clock
// becomes two SWCLK edges on an SwdWire.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "swd_wire.h"

namespace sim::swd {

class BusPirateSession {
  public:
    // advanceNs moves the target's clock on by one SWCLK half period.
    BusPirateSession(SwdWire& wire, std::function<void()> halfPeriod)
        : wire_(wire), halfPeriod_(std::move(halfPeriod)) {}

    // One byte from the host; the answer bytes, if any.
    std::string Feed(uint8_t byte);
    // The supply bit of the peripheral command.
    bool PowerOn() const { return periph_ & kPower; }
    // The host asked for the adapter's reset (leaves the binary mode).
    bool ResetRequested() const { return resetRequested_; }

  private:
    enum class Mode { kTerminal, kBitbang, kRawWire };
    static constexpr uint8_t kPower = 0x08, kAux = 0x02;

    std::string RawCommand(uint8_t cmd);
    void Tick();
    void WriteBit(int bit);
    int ReadBit();

    SwdWire& wire_;
    std::function<void()> halfPeriod_;
    Mode mode_ = Mode::kTerminal;
    int zeros_ = 0;
    int bulkLeft_ = 0;  // data bytes still to come after a bulk write command
    int bitsLeft_ = 0;  // bits of the next byte for a bulk-bits command
    bool lsbFirst_ = false;
    uint8_t periph_ = kAux;
    Pin host_{};
    bool resetRequested_ = false;
};

}  // namespace sim::swd
