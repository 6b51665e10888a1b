// The target's SWIM port: the entry sequence (line low, four pulses at 1 kHz, four at 2 kHz,
// with the supply on), the synchronisation frame of 128 SWIM clocks, then host frames at low
// speed: every bit's length checked, header 0, command or byte with its parity, answered with
// ACK or NACK; SRST, ROTF and WOTF with count and 24-bit address; data frames of the target's
// with header 1, each waiting for the host's ACK bit (a NACK sends the byte again).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "chip.h"
#include "swim_wire.h"

namespace sim::swim {

struct LinkFaults {
    bool nackBytes = false;  // every byte frame is answered with NACK
    bool muteRead = false;   // ROTF is acknowledged, but no data frame follows
};

// What the port saw, for tests.
struct LinkCounts {
    uint32_t activations = 0;
    uint32_t frames = 0;     // host frames taken
    uint32_t nacks = 0;      // NACKs sent
    uint32_t bitErrors = 0;  // bits of a length no SWIM bit has
};

class SwimLink : public SwimWire {
  public:
    using Powered = std::function<bool()>;
    SwimLink(Chip& chip, Powered powered, LinkFaults faults = {});

    void HostDrive(const Edge& edge) override;
    void TargetDrive(uint64_t ns, std::vector<Edge>& out) override;
    // The supply as the chip sees it now: a power cycle resets the chip and the port.
    void CheckPower(uint64_t ns);

    bool Active() const { return state_ != State::kOff && state_ != State::kEntry; }
    const LinkCounts& Counts() const { return counts_; }

  private:
    enum class State { kOff, kEntry, kCommand, kByte, kHostAck };
    enum class Step { kCount, kAddress, kWriteData };

    void Entry(const Edge& edge);
    void Bit(int bit, uint64_t fallNs);
    void Frame(uint64_t endNs);
    void Command(int command, uint64_t endNs);
    void Byte(uint8_t value, uint64_t endNs);
    void Answer(bool ack, uint64_t endNs);
    void SendBit(int bit, uint64_t startNs);
    void SendData(uint64_t startNs);
    void DropFrame();

    Chip& chip_;
    Powered powered_;
    LinkFaults faults_;
    LinkCounts counts_;
    State state_ = State::kOff;
    int hostLevel_ = 1;
    uint64_t lastEdgeNs_ = 0;
    // Entry sequence: the segment being matched (-1: waiting for the first low).
    int entryStep_ = -1;
    // Bits of the frame in progress.
    std::vector<int> bits_;
    uint64_t fallNs_ = 0, lastRiseNs_ = 0;
    int lastBit_ = 0;
    // The transfer in progress.
    bool write_ = false;
    Step step_ = Step::kCount;
    int count_ = 0, addressBytes_ = 0;
    uint32_t address_ = 0;
    uint8_t data_ = 0;
    std::deque<Edge> planned_;
    uint64_t busyUntilNs_ = 0;  // the line is the target's until then
};

}  // namespace sim::swim
