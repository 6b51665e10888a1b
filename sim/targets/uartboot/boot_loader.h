// The serial boot loader of a flash microcontroller with a user area and a data area: bit-rate
// sync on zero bytes, framed commands with an 8-bit sum that makes the frame 0, the device
// inquiry and selection, the bit-rate change, the area inquiry, the ID-code check, and
// programming, reading, erasing, sums and blank checks block by block. It knows nothing of the
// board: bytes come in and go out with their times, and the flash areas are spans its owner
// provides.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "uart1.h"

namespace uartboot {

struct Area {
    uint32_t start, blockSize, blockCount;
    uint32_t Size() const { return blockSize * blockCount; }
    bool Contains(uint32_t a, uint32_t n) const {
        return a >= start && n <= Size() && a - start <= Size() - n;
    }
};

struct Config {
    std::array<uint8_t, 4> deviceCode{0x00, 0x00, 0x00, 0x01};
    Area user{.start = 0xFFFFE000, .blockSize = 0x1000, .blockCount = 2};
    Area data{.start = 0x00100000, .blockSize = 0x400, .blockCount = 2};
    std::optional<std::array<uint8_t, 16>> idCode;  // asked for when set (reply 0x16)
    bool protectedChip = false;                     // 0x56 to the state transition
    // Faults for tests.
    bool silent = false;       // never answers
    bool readSizeOff = false;  // a memory read announces one byte more than asked
    bool sumOff = false;       // the area sums are one too high
    bool selectMute = false;   // no answer to the programming selection (0x43)
    bool readRefused = false;  // memory reads refused with an error byte no program knows
};

// Counts a test can look at (kept in a shared file on the simulated board).
struct Stats {
    uint32_t syncs, idCodeFrames, programFrames, eraseFrames, readFrames, rateChanges;
};

class BootLoader {
  public:
    BootLoader(const Config& config, std::span<uint8_t> userFlash, std::span<uint8_t> dataFlash,
               Stats& stats);

    // Reset released in boot mode: back to bit-rate sync.
    void Reset();
    void Receive(const sim::UartByte& byte, const sim::UartFormat& format);
    bool Next(uint64_t nowNs, sim::UartByte& out);
    double Baud() const { return baud_; }

  private:
    void Command(const std::vector<uint8_t>& frame, uint64_t at);
    size_t FrameLength() const;
    void Reply(std::vector<uint8_t> bytes, uint64_t at, uint64_t workNs = kReplyNs);
    void ReplyData(uint8_t code, const std::vector<uint8_t>& data, uint64_t at,
                   uint64_t workNs = kReplyNs, int sizeBytes = 1);
    uint8_t* Flash(uint32_t address, uint32_t count);
    const Area* AreaOf(uint32_t address) const;

    static constexpr uint64_t kReplyNs = 50'000;

    Config config_;
    std::span<uint8_t> user_, data_;
    Stats& stats_;
    enum class Phase { kSync, kSynced, kCommands } phase_ = Phase::kSync;
    int zeros_ = 0;
    double baud_ = 0;
    std::vector<uint8_t> frame_;
    std::deque<sim::UartByte> out_;
    uint64_t lineFreeNs_ = 0;
};

}  // namespace uartboot
