// The I2C EEPROM chip: a bus slave driven by the levels of SCL and SDA as the lines resolve
// them, START and STOP while SCL is high (a repeated START in any state), eight bits and an
// acknowledge per byte, random, current-address and sequential reads, byte and page writes that
// wrap inside their page and start their write cycle at a STOP after data, and no acknowledge
// at all during the write cycle. It knows nothing of the board: the memory and the counters are
// its owner's, and time comes from the owner's clock.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "presets.h"

namespace i2ceeprom {

// What the chip saw, for tests and benchmarks; the owner keeps them (across processes on the
// board).
struct Counters {
    uint32_t powerUps;
    uint32_t starts;  // START and repeated START conditions
    uint32_t stops;
    uint32_t selected;     // device bytes acknowledged
    uint32_t refused;      // device bytes not acknowledged (another device, or busy)
    uint32_t busyPolls;    // of those, the ones during a write cycle
    uint32_t writeCycles;  // started by a STOP after data
    uint32_t bytesWritten;
    uint32_t bytesRead;
    uint32_t clocks;      // rising edges of SCL while powered
    uint32_t busyClocks;  // of those, the ones during a write cycle
    uint64_t lastEdgeNs;  // the owner's clock at the last change of either line
};

struct Options {
    uint8_t pins = 0;                       // the address pins A2-A0
    uint64_t writeCycleNs = kWriteCycleNs;  // tWR
};

class Chip {
  public:
    using Clock = std::function<uint64_t()>;
    Chip(const Preset& preset, std::span<uint8_t> memory, Counters& counters, Clock clock,
         Options options = {});

    void PowerUp();
    void PowerDown();
    bool Powered() const { return powered_; }

    // The levels of both lines, resolved with the chip's own pull; called on every change of
    // either. The chip's answer may change its pull on SDA (only while SCL is low).
    void Lines(int scl, int sda);
    bool PullsSdaLow() const { return pullLow_; }
    bool Busy() const;

  private:
    enum class Phase { kIdle, kDevice, kAddressHigh, kAddressLow, kWrite, kRead, kIgnore };

    void Start();
    void Stop();
    void Rising(int sda);
    void Falling();
    bool Take(uint8_t byte);
    void DriveReadBit();
    uint32_t Mask(uint32_t address) const { return address & (preset_.size - 1); }

    const Preset& preset_;
    std::span<uint8_t> memory_;
    Counters& counters_;
    Clock clock_;
    Options options_;

    bool powered_ = false;
    int scl_ = 1, sda_ = 1;
    bool pullLow_ = false;
    uint64_t busyUntil_ = 0;

    Phase phase_ = Phase::kIdle;
    int bits_ = 0;  // bits of the byte coming in, or falling edges of the byte going out
    uint8_t shift_ = 0;
    bool byteIn_ = false;  // eight bits are in: the acknowledge is due at the falling edge
    bool acking_ = false;  // the chip holds the acknowledge through the ninth clock
    bool masterAck_ = false;
    uint32_t pointer_ = 0;  // the address counter
    uint8_t block_ = 0;     // address bits 8 and up from the device byte
    // The page latch of a write in progress: where it starts, the bytes and which are new.
    uint32_t pageBase_ = 0;
    uint32_t pageOffset_ = 0;
    std::vector<uint8_t> latch_, loaded_;
    bool dataIn_ = false;
};

}  // namespace i2ceeprom
