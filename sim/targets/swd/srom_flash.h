// The flash of a Cortex-M0 part written through its supervisory ROM's system calls: SYSREQ
// (0x40000004: the call number with bit 31 starts it; bits 31 and 28 read 0 once the ROM is
// idle; after the silicon identification bits 19..12 hold the protection state and bits 11..0
// the family, the identification's low byte) and SYSARG
// (0x40000008: the parameter, or the address of a parameter block in SRAM; after a call bits
// 31..28 are 0xA on success, 0xF with an error code otherwise). Each call checks its keys (0xB6,
// and 0xD3 plus the call number) and runs for its busy time; one requested while the core is
// halted runs at the next resume. Calls: silicon identification, load latch, write row,
// program row (erased flash reads 0; programming sets bits), erase all, checksum and write
// protection. The acquire window: after the reset line is released, the test-mode register
// (0x40030014, bit 31) must be set within it for the ROM to stay; otherwise user code starts
// and the register is not taken. The protection rows at 0x0FFFF000 (32 bytes, then the mode
// nibble in bits 27..24 of 0x0FFFF07C; 2 is protected), the geometry register 0x400E0000 (the
// flash in 256-byte units in bits 13..0, the macros in 21..20, the row in 128-byte units in
// 23..22) and
// the ROM table's identification at 0xF0000FE0. A protected chip refuses flash reads; going from
// protected to open erases everything.
#pragma once

#include <array>
#include <functional>
#include <span>

#include "chip_presets.h"
#include "flash_controller.h"
#include "region_store.h"

namespace sim::swd {

namespace sromreg {
constexpr uint32_t kSysreq = 0x40000004, kSysarg = 0x40000008, kTestMode = 0x40030014;
constexpr uint32_t kGeometry = 0x400E0000;
constexpr uint32_t kProtection = 0x0FFFF000, kProtectionBytes = 0x80, kModeWord = 0x0FFFF07C;
constexpr uint32_t kRomTableId = 0xF0000FE0;
constexpr uint32_t kSysreqCall = 1u << 31, kSysreqRomBusy = 1u << 28;
}  // namespace sromreg

class SromFlashController : public FlashController {
  public:
    enum Region : size_t { kFlash, kProtectionRow };
    static constexpr uint32_t kMagic = 0x314D5253;  // "SRM1"
    static constexpr uint32_t kRowBytes = 128;
    static constexpr uint8_t kModeOpen = 1, kModeProtected = 2;
    static std::array<StoreRegion, 2> Layout(const FlashSpec& flash) {
        return {{{flash.flashBytes, 0x00}, {sromreg::kProtectionBytes, 0x00}}};
    }
    static size_t StoreBytes(const FlashSpec& flash) { return RegionStore::Bytes(Layout(flash)); }
    static constexpr std::span<const FlashFlagName> kErrorFlags{};
    static constexpr uint64_t kAcquireWindowNs = 400'000;

    SromFlashController(const FlashSpec& flash, std::span<uint8_t> store);

    bool Owns(uint32_t addr) const override;
    BusReply Read(uint32_t addr, int size, uint64_t nowNs) override;
    BusReply Write(uint32_t addr, int size, uint32_t value, uint64_t nowNs) override;
    void Reset() override;
    void PowerLost(uint64_t) override {}
    bool DebugDisabled() const override { return faults_.pinsTaken; }
    uint32_t BootWord(uint32_t offset) const override;
    void SetFaults(const FlashFaults& faults) override { faults_ = faults; }
    void Attach(BusTarget& bus, std::function<bool()> coreHalted) override;
    void ResetReleased(uint64_t nowNs) override { releasedAt_ = nowNs; }
    uint64_t OnResume(uint64_t nowNs) override;

    uint8_t Mode() const;

  private:
    bool Busy(uint64_t nowNs) const { return nowNs < busyUntil_; }
    void Start(uint32_t call, uint64_t nowNs);
    // The call's work: its result word for SYSARG and its time.
    uint32_t Call(uint32_t call, uint64_t nowNs, uint64_t& ns);
    uint32_t SramWord(uint32_t addr, uint64_t nowNs, bool& ok) const;
    void EraseAll();

    const FlashSpec flash_;
    const std::array<StoreRegion, 2> layout_;
    RegionStore store_;
    BusTarget* bus_ = nullptr;
    std::function<bool()> coreHalted_;
    std::array<uint8_t, kRowBytes> latch_{};
    uint32_t sysarg_ = 0, result_ = 0, protectionState_ = 0, testMode_ = 0;
    uint32_t pendingCall_ = 0;
    bool pending_ = false, hasResult_ = false, identified_ = false;
    uint8_t loadedMode_ = kModeOpen;  // the protection in effect since the last reset
    uint64_t busyUntil_ = 0, romReadyAt_ = 0, releasedAt_ = 0;
    FlashFaults faults_;
};

}  // namespace sim::swd
