// The keyed-command flash controller at 0x4000F800 of a flash that starts at 0: the command
// register (bit 0 reads 1 while busy), the address and data registers. Only a command with
// 0xA5A5 in its upper half is taken, and none while busy: 0x0101 programs the data word at the
// address (clearing bits only), 0x0105 erases the chip (0x0005 starts nothing), 0x0103 erases
// the information page at 0x200200. The security bytes at 0x200218 and 0x20021C, once
// programmed, refuse the debugger's flash reads from the next power-up until the information
// page is erased. The flash itself takes no bus writes.
#pragma once

#include <array>
#include <span>

#include "chip_presets.h"
#include "flash_controller.h"
#include "region_store.h"

namespace sim::swd {

constexpr uint32_t kKeyedBase = 0x4000F800;
constexpr uint32_t kKeyedInfoBase = 0x200200;
constexpr uint32_t kKeyedInfoBytes = 512;

class KeyedFlashController : public FlashController {
  public:
    enum Region : size_t { kFlash, kInfo };
    static constexpr uint32_t kMagic = 0x3159454B;  // "KEY1"
    static std::array<StoreRegion, 2> Layout(const FlashSpec& flash) {
        return {{{flash.flashBytes, 0xFF}, {kKeyedInfoBytes, 0xFF}}};
    }
    static size_t StoreBytes(const FlashSpec& flash) { return RegionStore::Bytes(Layout(flash)); }
    static constexpr std::span<const FlashFlagName> kErrorFlags{};

    KeyedFlashController(const FlashSpec& flash, std::span<uint8_t> store);

    bool Owns(uint32_t addr) const override;
    BusReply Read(uint32_t addr, int size, uint64_t nowNs) override;
    BusReply Write(uint32_t addr, int size, uint32_t value, uint64_t nowNs) override;
    void Reset() override;
    void PowerOnReset() override;
    void PowerLost(uint64_t) override {}
    bool DebugDisabled() const override { return false; }
    uint32_t BootWord(uint32_t offset) const override;
    void SetFaults(const FlashFaults& faults) override { faults_ = faults; }

  private:
    bool Busy(uint64_t nowNs) const { return faults_.busy || nowNs < busyUntil_; }
    bool SecurityProgrammed() const;
    void Command(uint32_t value, uint64_t nowNs);

    const FlashSpec flash_;
    const std::array<StoreRegion, 2> layout_;
    RegionStore store_;
    uint32_t command_ = 0, address_ = 0, data_ = 0;
    uint64_t busyUntil_ = 0;
    bool secured_ = false;  // latched at power-up
    FlashFaults faults_;
};

}  // namespace sim::swd
