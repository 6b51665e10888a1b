// The 8051 serial-programming chip: instructions of four bytes (page instructions: three bytes
// and the page's data) clocked in from the moment its reset goes high, taken only after the
// programming-enable instruction, with busy times after each write. It knows nothing of the
// board: its memory (an Image) and the counters are its owner's, and time comes from the
// owner's clock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "presets.h"

namespace mcu8isp {

// The chip's non-volatile contents, in its owner's file: a header, the code flash, the EEPROM
// and the user signature.
struct ImageHeader {
    uint32_t magic;
    uint8_t fuses;  // the four user fuses, low bits
    uint8_t lock;   // the three lock bits, low bits: 1 programmed
    uint8_t pad[2];
};
constexpr uint32_t kImageMagic = 0x38303531;
constexpr size_t ImageBytes(const Preset& p) {
    return sizeof(ImageHeader) + p.codeBytes + p.eepromBytes + kUserSignatureBytes;
}

// What the chip saw, for tests and benchmarks; the owner keeps them (across processes).
struct Counters {
    uint32_t powerUps;
    uint32_t enables;       // programming-enable instructions taken
    uint32_t instructions;  // complete instructions after the enable
    uint32_t codePages;     // code page writes taken
    uint32_t eepromPages;   // EEPROM page writes taken
    uint32_t chipErases;
    uint32_t whileBusy;      // instructions that came while a write was still running
    uint32_t ignoredBusy;    // of those, the ones a strict chip did not take
    uint32_t refusedLocked;  // writes the lock bits refused
    uint32_t noClockBytes;   // bytes clocked with no target clock
    uint32_t bytes;          // bytes clocked in reset with the clock running
    uint64_t lastByteNs;     // the owner's clock at the last byte
};

struct Options {
    bool strict = false;             // instructions that come while the chip is busy are not taken
    bool keepUserSignature = false;  // in place of the preset: chip erase leaves the row
};

class Chip {
  public:
    using Clock = std::function<uint64_t()>;
    Chip(const Preset& preset, std::span<uint8_t> image, Counters& counters, Clock clock,
         Options options = {});

    void PowerUp();
    void PowerDown();
    // Reset high: instructions count from the next byte; reset low ends programming mode.
    void ResetHigh();
    void ResetLow();
    // One byte clocked in with its target clock running (clocked false: the chip is dead to
    // it); the byte shifted out meanwhile.
    uint8_t Transfer(uint8_t mosi, bool clocked);

    // Its memory, for tests and tools.
    std::span<uint8_t> Code() { return image_.subspan(sizeof(ImageHeader), preset_.codeBytes); }
    std::span<uint8_t> Eeprom() {
        return image_.subspan(sizeof(ImageHeader) + preset_.codeBytes, preset_.eepromBytes);
    }
    std::span<uint8_t> UserSignature() {
        return image_.subspan(sizeof(ImageHeader) + preset_.codeBytes + preset_.eepromBytes,
                              kUserSignatureBytes);
    }
    ImageHeader& Header() { return *reinterpret_cast<ImageHeader*>(image_.data()); }
    bool Enabled() const { return enabled_; }
    bool Busy() const;

  private:
    uint32_t Length() const;
    uint8_t Out(uint32_t index);
    void Execute();
    void WritePage(std::span<uint8_t> memory, uint32_t at, uint32_t size);
    void StartBusy(uint64_t ns);
    bool ReadLocked() const { return Header().lock & 0x04; }
    bool WriteLocked() const { return Header().lock & 0x02; }
    const ImageHeader& Header() const {
        return *reinterpret_cast<const ImageHeader*>(image_.data());
    }

    const Preset& preset_;
    std::span<uint8_t> image_;
    Counters& counters_;
    Clock clock_;
    Options options_;

    bool powered_ = false;
    bool inReset_ = false;  // reset high: programming mode possible
    bool enabled_ = false;
    uint64_t busyUntil_ = 0;

    // The instruction coming in.
    uint32_t index_ = 0;
    bool taken_ = true;  // false: arrived while busy on a strict chip, or before the enable
    std::array<uint8_t, 3> head_{};
    std::array<uint8_t, 64> data_{};
};

}  // namespace mcu8isp
