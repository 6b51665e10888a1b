// A 16-bit microcontroller's serial boot ROM that takes a flash loader into RAM, and the loader
// it then runs, emulated in behaviour. At its ROM rate the ROM answers 0x18 with its
// synchronisation byte and takes a download: the load address and the length (three and two
// bytes, most significant first), the image, and the 8-bit sum of all of them, answered 0x01
// when the header is the chip's own and the sum is right (0x00 otherwise). The loader answers
// 0x18 with 0x11 and its rate command 0x40 with four zero bytes with '1', then runs at its own
// rate: 0xE8 ready, 0x08 program block, 0x28 read block, 0x48 blank check and 0x38 erase, with
// addresses of three bytes, least significant first, and 512-byte blocks followed by their
// CRC-16 (polynomial 0x1021, initial 0, high byte first). Each command is answered '0' when
// taken and '1' when done; a refusal answers an upper-case letter in place of the '1': 'A' an
// address that is no block of the flash, 'C' a CRC that does not match, 'B' a flash that is not
// blank, 'P' a read of protected flash. Programming only clears bits. A power-off clears the
// loader from RAM.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "presets.h"
#include "uart1.h"
#include "uart_replies.h"

namespace ramloader {

// Counts a test can look at (kept in a shared file on the simulated board).
struct Stats {
    uint32_t syncs;      // 0x18 answered by the ROM
    uint32_t downloads;  // loaders taken (the sum answered 0x01)
    uint32_t handOvers;  // rate commands taken by a loader
    uint32_t blocksProgrammed, blocksRead, blankChecks, erases, crcRefusals;
};

struct Options {
    bool silent = false;        // never answers
    bool sumRefused = false;    // the ROM answers every download sum with 0x00
    bool notReady = false;      // the loader answers 0xE8 with '0'
    bool crcRefused = false;    // the loader refuses every block's CRC
    bool loaderSilent = false;  // the loader, once downloaded, never answers
    uint8_t syncAnswer = 0;     // in place of the preset's when not 0
};

// The CRC-16 the loader checks: polynomial 0x1021, initial value 0, no reflection.
uint16_t Crc16(std::span<const uint8_t> bytes);

class BootRom {
  public:
    BootRom(const Preset& preset, std::span<uint8_t> flash, Stats& stats,
            const Options& options = {});

    // Powered up in boot mode: the ROM runs; the security byte is read.
    void PowerUp();
    // Power off: RAM and the loader are gone.
    void PowerOff();
    void Receive(const sim::UartByte& byte, const sim::UartFormat& format);
    bool Next(uint64_t nowNs, sim::UartByte& out) { return out_.Next(nowNs, out); }
    const sim::UartByte* Peek() const { return out_.Peek(); }
    double Baud() const { return baud_; }
    bool LoaderRunning() const { return phase_ >= Phase::kHandOver && phase_ != Phase::kLost; }

  private:
    enum class Phase { kOff, kSync, kDownload, kHandOver, kCommands, kBlockData, kLost };

    void RomByte(uint8_t b, uint64_t at);
    void Download(uint64_t at);
    void HandOverByte(uint8_t b, uint64_t at);
    void CommandByte(uint8_t b, uint64_t at);
    void Command(uint64_t at);
    void BlockData(uint64_t at);
    void Answer(std::span<const uint8_t> bytes, uint64_t at, uint64_t workNs = 0);
    void Answer(std::initializer_list<uint8_t> bytes, uint64_t at, uint64_t workNs = 0) {
        Answer(std::span<const uint8_t>(bytes.begin(), bytes.size()), at, workNs);
    }
    // The block at a command's address, or empty when it is none of the flash's.
    std::span<uint8_t> Block(const uint8_t* address);
    uint8_t SyncAnswer() const { return syncAnswer_; }

    const Preset& preset_;
    std::span<uint8_t> flash_;
    Stats& stats_;
    Options options_;
    uint8_t syncAnswer_;

    Phase phase_ = Phase::kOff;
    double baud_ = 0;
    bool secured_ = false;
    std::vector<uint8_t> in_;  // the bytes of the download, command or block being taken
    std::span<uint8_t> block_;
    sim::UartReplies out_;
};

}  // namespace ramloader
