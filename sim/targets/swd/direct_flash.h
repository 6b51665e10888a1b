// The direct-write flash controller at 0x40020000 of a flash that starts at 0: the key
// register (0xAAAAAAAA), the status register (bits 1..0 busy programming and erasing; bit 4 a
// write while busy, bit 5 a write or erase refused, both sticky until written as 1), the
// sector number, the start register (0xA5A55A5A) and the sector address register. One key
// write arms word writes to the flash until the next reset; each sector erase needs a key
// write of its own before its start. A word write clears bits and is busy for its time.
#pragma once

#include <array>
#include <span>

#include "chip_presets.h"
#include "flash_controller.h"
#include "region_store.h"

namespace sim::swd {

constexpr uint32_t kDirectBase = 0x40020000;
constexpr int kDirectSectors = 32;

namespace directreg {
constexpr uint32_t kKey = 0x00, kStatus = 0x04, kSector = 0x08, kStart = 0x14, kSectorAddr = 0x30;
constexpr uint32_t kKeyValue = 0xAAAAAAAA, kStartValue = 0xA5A55A5A;
constexpr uint32_t kBusyProgram = 1u << 0, kBusyErase = 1u << 1;
constexpr uint32_t kWriteWhileBusy = 1u << 4, kRefused = 1u << 5;
}  // namespace directreg

class DirectFlashController : public FlashController {
  public:
    enum Region : size_t { kFlash };
    static constexpr uint32_t kMagic = 0x31524944;  // "DIR1"
    static std::array<StoreRegion, 1> Layout(const FlashSpec& flash) {
        return {{{flash.flashBytes, 0xFF}}};
    }
    static size_t StoreBytes(const FlashSpec& flash) { return RegionStore::Bytes(Layout(flash)); }
    static constexpr FlashFlagName kErrorFlags[] = {{"write-busy", directreg::kWriteWhileBusy},
                                                    {"refused", directreg::kRefused}};

    DirectFlashController(const FlashSpec& flash, std::span<uint8_t> store);

    bool Owns(uint32_t addr) const override;
    BusReply Read(uint32_t addr, int size, uint64_t nowNs) override;
    BusReply Write(uint32_t addr, int size, uint32_t value, uint64_t nowNs) override;
    void Reset() override;
    void PowerLost(uint64_t) override {}
    bool DebugDisabled() const override { return false; }
    uint32_t BootWord(uint32_t offset) const override;
    void SetFaults(const FlashFaults& faults) override { faults_ = faults; }

  private:
    uint32_t BusyBits(uint64_t nowNs) const;

    const FlashSpec flash_;
    const std::array<StoreRegion, 1> layout_;
    RegionStore store_;
    bool writeArmed_ = false, eraseArmed_ = false;
    uint32_t flags_ = 0, sector_ = 0, sectorAddr_ = 0;
    uint64_t programUntil_ = 0, eraseUntil_ = 0;
    FlashFaults faults_;
};

}  // namespace sim::swd
