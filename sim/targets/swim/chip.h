// The SWIM target's memory and flash controller, written from the published programming
// interface of 8-bit microcontrollers with a SWIM port: program flash from 0x8000, data EEPROM
// from 0x4000, option bytes 0x4800-0x487F, the flash registers at 0x505x, SWIM_CSR and DM_CSR2.
// Memory is erased to 0x00 and programmed OR-wise. It knows nothing of the board: the
// non-volatile image is a span its owner provides, and every access carries its moment.
#pragma once

#include <cstdint>
#include <span>

#include "presets.h"

namespace sim::swim {

// Addresses.
constexpr uint32_t kEepromBase = 0x4000, kOptionBase = 0x4800, kFlashBase = 0x8000;
constexpr uint32_t kOptionCount = 0x80;
constexpr uint32_t kFlashCr2 = 0x505B, kFlashNcr2 = 0x505C, kFlashIapsr = 0x505F;
constexpr uint32_t kFlashPukr = 0x5062, kFlashDukr = 0x5064;
constexpr uint32_t kSwimCsr = 0x7F80, kDmCsr2 = 0x7F99;
// FLASH_IAPSR bits.
constexpr uint8_t kWrPgDis = 0x01, kPul = 0x02, kEop = 0x04, kDul = 0x08, kHvOff = 0x40;
// FLASH_CR2 modes.
constexpr uint8_t kCr2Fprg = 0x10, kCr2Erase = 0x20, kCr2Opt = 0x80;
constexpr uint8_t kSwimDm = 0x20, kStall = 0x08;
constexpr uint8_t kRopOn = 0xAA;

// The non-volatile image: a header, the option bytes, the EEPROM, then the flash.
constexpr uint32_t kImageHeaderBytes = 64;
constexpr uint32_t kImageMagic = 0x4D495753;  // "SWIM"
constexpr size_t ImageBytes(const Preset& p) {
    return kImageHeaderBytes + kOptionCount + p.eepromBytes + p.flashBytes;
}

struct ChipFaults {
    bool optionStuck = false;  // option-byte writes end, but the bytes keep their values
    bool flashStuck = false;   // block programming and erase never end
};

class Chip {
  public:
    Chip(const Preset& preset, std::span<uint8_t> image, ChipFaults faults = {});

    // Power-on or system reset: unlock state, modes and the debug registers start over, and
    // the read-out protection is taken from option byte 0x4800 (0xAA protects).
    void Reset();
    // An operation that has not ended is lost.
    void PowerDown();
    uint8_t Read(uint32_t address, uint64_t ns);
    // False when the write is refused because an operation is in progress.
    bool Write(uint32_t address, uint8_t value, uint64_t ns);
    bool Busy(uint64_t ns);

    const Preset& preset() const { return preset_; }
    std::span<uint8_t> Options() { return image_.subspan(kImageHeaderBytes, kOptionCount); }
    std::span<uint8_t> Eeprom() {
        return image_.subspan(kImageHeaderBytes + kOptionCount, preset_.eepromBytes);
    }
    std::span<uint8_t> Flash() {
        return image_.subspan(kImageHeaderBytes + kOptionCount + preset_.eepromBytes,
                              preset_.flashBytes);
    }
    // A factory-fresh chip: memory erased, options at their defaults.
    void Format();
    static void DefaultOptions(std::span<uint8_t> options);

  private:
    enum class Op { kNone, kProgramBlock, kEraseBlock, kByte, kOption };
    struct Place {
        std::span<uint8_t> bytes;
        uint32_t offset;
        bool flash;
    };
    bool Locate(uint32_t address, Place& place);
    void Settle(uint64_t ns);
    void Start(Op op, uint64_t ns, uint64_t duration);
    void WriteMemory(uint32_t address, uint8_t value, uint64_t ns);
    void WriteOption(uint32_t address, uint8_t value, uint64_t ns);
    void WriteRegister(uint32_t address, uint8_t value);

    const Preset& preset_;
    std::span<uint8_t> image_;
    ChipFaults faults_;
    uint8_t ram_[0x800] = {};

    bool ropLatched_ = false;
    bool pul_ = false, dul_ = false, progKeyDead_ = false, dataKeyDead_ = false;
    int progKeyStep_ = 0, dataKeyStep_ = 0;
    uint8_t pendingCr2_ = 0, mode_ = 0;
    bool eop_ = false, wrPgDis_ = false;
    uint8_t swimCsr_ = 0, dmCsr2_ = 0;
    // The block being filled, and the operation in progress.
    uint32_t blockAddress_ = 0, blockFill_ = 0;
    uint8_t block_[256] = {};
    Op op_ = Op::kNone;
    uint64_t busyUntil_ = 0;
    uint32_t opAddress_ = 0;
    uint8_t opValue_ = 0;
};

}  // namespace sim::swim
