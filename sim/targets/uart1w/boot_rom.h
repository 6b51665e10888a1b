// The flash programming ROM of a 16-bit microcontroller over its single-wire UART: after a
// reset into boot mode it waits for the mode-entry byte 0x3A at 115200 bit/s 8N1, then takes
// command frames (SOH, LEN, COM, data, SUM, ETX) and data frames (STX, LEN, data, SUM, ETB or
// ETX), each SUM making LEN, COM and the data 0 modulo 256, and answers each with a status frame
// (STX, LEN, ST1 [, ST2], SUM, ETX) after its reply wait. Commands: 0x9A rate set (the rate
// changes for the bytes after its reply), 0x00 reset, 0xC0 silicon signature, 0x40 programming,
// 0x13 verify, 0x32 block blank check, 0x22 block erase and 0xA0 security set. Programming only
// clears bits, and a block that is not blank when its first data frame arrives is refused. The
// security flags (bit 1 block erase, bit 2 programming, bit 4 boot-cluster rewrite; 0 forbids)
// take effect at the next reset. The model knows nothing of the board: bytes come in and go out
// with their times, and its memories are spans its owner provides.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "presets.h"
#include "uart1.h"
#include "uart_replies.h"

namespace uart1w {

// Status codes of ST1 and ST2.
enum : uint8_t {
    kStCommandError = 0x04,
    kStParameterError = 0x05,
    kStAck = 0x06,
    kStSumError = 0x07,
    kStVerifyError = 0x0F,
    kStProtectError = 0x10,
    kStWriteError = 0x1B,  // also: a blank check that found a programmed byte
};

// Kept across power cycles: the security flags as written, and the boot-cluster size.
struct Nv {
    uint8_t written;  // 0: factory state (all flags 1)
    uint8_t flags;
    uint8_t bootBlocks;  // the last block of the boot cluster
    uint8_t reserved;
};

// Counts a test can look at (kept in a shared file on the simulated board).
struct Stats {
    uint32_t entries;  // mode-entry bytes taken after a reset into boot mode
    uint32_t rateSets, resets, signatures;
    uint32_t programFrames, verifyFrames, blockErases, blankChecks, securitySets;
    uint32_t blankStart, blankEnd;  // the range of the last blank check
    uint32_t lastFlags;             // the flag byte of the last security set
};

struct Options {
    std::array<double, 4> rates{};  // the preset's when all 0
    bool silent = false;            // never answers
};

class BootRom {
  public:
    BootRom(const Preset& preset, std::span<uint8_t> code, std::span<uint8_t> data, Nv& nv,
            Stats& stats, const Options& options = {});

    // Reset released in boot mode: wait for 0x3A at the entry rate; the security flags as
    // written so far apply.
    void Reset();
    // Power off or reset held: nothing is heard or sent.
    void Stop();
    void Receive(const sim::UartByte& byte, const sim::UartFormat& format);
    bool Next(uint64_t nowNs, sim::UartByte& out) { return out_.Next(nowNs, out); }
    const sim::UartByte* Peek() const { return out_.Peek(); }
    double Baud() const { return baud_; }
    // The 22 signature bytes.
    std::array<uint8_t, kSignatureSize> Signature() const;

  private:
    enum class Phase { kStopped, kEntry, kCommands, kData, kSecurityData, kDead };
    enum class DataUse { kProgram, kVerify };

    void Frame(uint64_t at);
    void Command(uint64_t at);
    void DataFrame(uint64_t at);
    void SecurityFrame(uint64_t at);
    // A status frame of the codes after the reply wait plus workNs.
    void Status(std::initializer_list<uint8_t> codes, uint64_t at, uint64_t workNs = 0);
    void DataReply(std::span<const uint8_t> data, uint64_t at, uint64_t workNs);
    // The memory of [start, end] when it lies inside one flash in whole blocks, else empty.
    std::span<uint8_t> Range(uint32_t start, uint32_t end);
    uint8_t Refusal(uint32_t start, uint32_t end, bool erase) const;
    bool Allowed(int bit) const { return (activeFlags_ >> bit & 1) != 0; }

    const Preset& preset_;
    std::span<uint8_t> code_, data_;
    Nv& nv_;
    Stats& stats_;
    std::array<double, 4> rates_;
    bool silent_;

    Phase phase_ = Phase::kStopped;
    double baud_ = kEntryRate;
    uint8_t activeFlags_ = 0xFF;
    std::vector<uint8_t> frame_;
    // The data-frame walk of 0x40 or 0x13.
    DataUse use_ = DataUse::kProgram;
    uint32_t next_ = 0, end_ = 0;
    bool blockRefused_ = false, walkFailed_ = false;
    sim::UartReplies out_;
};

}  // namespace uart1w
