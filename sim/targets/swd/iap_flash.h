// The flash of a chip written only through its ROM's in-application-programming (IAP) routine:
// flash from 0 in 16 sectors, no registers of its own, the routine at 0x03000205 (a Thumb
// BX target; the word-aligned 0x03000206 runs it too). The routine takes its command block at
// R0 (code, then up to four parameters) and writes its results at R1 (status, then two more
// words), using the caller's stack: an SP outside SRAM faults and never returns. Commands: 50
// prepare sectors (each prepare enables one write or erase), 51 copy RAM to flash (a
// 256-aligned destination in prepared sectors, 256 to 4096 bytes, clearing bits only), 52
// erase sectors, 53 blank check (status 8 with the offset and content of the first written
// word), 56 compare (status 10 with the offset of the first difference); status codes as the
// chip's user manual gives them. Faults: busy (every command answers 11, busy), lock (a
// prepare enables nothing).
#pragma once

#include <array>
#include <span>

#include "chip_presets.h"
#include "flash_controller.h"
#include "region_store.h"

namespace sim::swd {

constexpr uint32_t kIapRomPage = 0x03000000;
constexpr uint32_t kIapEntry = 0x03000204;  // 0x03000205 as a Thumb address
constexpr uint32_t kIapEntryAligned = 0x03000206;

namespace iap {
enum Status : uint32_t {
    kSuccess = 0,
    kInvalidCommand = 1,
    kSrcAddrError = 2,
    kDstAddrError = 3,
    kSrcAddrNotMapped = 4,
    kDstAddrNotMapped = 5,
    kCountError = 6,
    kInvalidSector = 7,
    kSectorNotBlank = 8,
    kSectorNotPrepared = 9,
    kCompareError = 10,
    kBusy = 11,
};
}  // namespace iap

class IapFlashController : public FlashController {
  public:
    enum Region : size_t { kFlash };
    static constexpr uint32_t kMagic = 0x31504149;  // "IAP1"
    static constexpr int kSectors = 16;
    static std::array<StoreRegion, 1> Layout(const FlashSpec& flash) {
        return {{{flash.flashBytes, 0xFF}}};
    }
    static size_t StoreBytes(const FlashSpec& flash) { return RegionStore::Bytes(Layout(flash)); }
    static constexpr std::span<const FlashFlagName> kErrorFlags{};

    IapFlashController(const FlashSpec& flash, std::span<uint8_t> store);

    bool Owns(uint32_t addr) const override;
    BusReply Read(uint32_t addr, int size, uint64_t nowNs) override;
    BusReply Write(uint32_t addr, int size, uint32_t value, uint64_t nowNs) override;
    void Reset() override { prepared_ = 0; }
    void PowerLost(uint64_t) override {}
    bool DebugDisabled() const override { return false; }
    uint32_t BootWord(uint32_t offset) const override;
    void SetFaults(const FlashFaults& faults) override { faults_ = faults; }
    bool RomEntry(uint32_t pc) const override;
    uint32_t RomPage() const override { return kIapRomPage; }
    RomResult RomCall(uint32_t pc, RomCpu& cpu) override;

  private:
    uint32_t SectorBytes() const { return flash_.flashBytes / kSectors; }
    // The routine's work on its command block; the status and its further results.
    uint32_t Command(const uint32_t* p, uint32_t* results, RomCpu& cpu, uint64_t& ns);

    const FlashSpec flash_;
    const std::array<StoreRegion, 1> layout_;
    RegionStore store_;
    uint32_t prepared_ = 0;  // sectors a prepare enabled, one bit each
    FlashFaults faults_;
};

}  // namespace sim::swd
