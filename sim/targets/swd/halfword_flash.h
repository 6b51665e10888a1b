// The half-word flash controller at 0x40022000 of the Cortex-M0 parts: KEYR and OPTKEYR, SR
// (BSY, PGERR, WRPRTERR, EOP), CR (PG, PER, MER, OPTPG, OPTER, STRT, LOCK, OPTWRE, OBL_LAUNCH),
// AR, and OBR and WRPR loaded from the option half-words at 0x1FFFF800 at reset only. Flash is
// programmed in 16-bit half-words, each only over an erased one (else PGERR); while an
// operation runs the flash waits for its end (the bus stalls). An option half-word takes the
// complement of its low byte; at load a mismatch sets OPTERR and reads as 0xFF (read
// protection: level 1). Level 1 refuses the debugger's flash accesses; leaving it (an option
// erase, or the level-0 byte programmed) erases the flash first; level 2 disables the debug port
// for good.
#pragma once

#include <array>
#include <span>

#include "chip_presets.h"
#include "flash_controller.h"
#include "flash_operation.h"
#include "key_lock.h"
#include "region_store.h"

namespace sim::swd {

namespace hwreg {
constexpr uint32_t kBase = 0x40022000;
constexpr uint32_t kAcr = 0x00, kKeyr = 0x04, kOptKeyr = 0x08, kSr = 0x0C, kCr = 0x10;
constexpr uint32_t kAr = 0x14, kObr = 0x1C, kWrpr = 0x20;
constexpr uint32_t kKey1 = 0x45670123, kKey2 = 0xCDEF89AB;
constexpr uint32_t kSrBsy = 1u << 0, kSrPgerr = 1u << 2, kSrWrprterr = 1u << 4, kSrEop = 1u << 5;
constexpr uint32_t kCrPg = 1u << 0, kCrPer = 1u << 1, kCrMer = 1u << 2, kCrOptpg = 1u << 4;
constexpr uint32_t kCrOpter = 1u << 5, kCrStrt = 1u << 6, kCrLock = 1u << 7;
constexpr uint32_t kCrOptwre = 1u << 9, kCrOblLaunch = 1u << 13;
constexpr uint32_t kObrOpterr = 1u << 0;
}  // namespace hwreg

constexpr uint32_t kHalfWordOptionBase = 0x1FFFF800;
constexpr uint32_t kHalfWordOptionBytes =
    16;  // RDP, user, data 0 and 1, WRP0..3, each + complement

class HalfWordFlashController : public FlashController {
  public:
    enum Region : size_t { kFlash, kOptions };
    static constexpr uint32_t kMagic = 0x31574648;  // "HFW1"
    static std::array<StoreRegion, 2> Layout(const FlashSpec& flash) {
        return {{{flash.flashBytes, 0xFF}, {kHalfWordOptionBytes, 0xFF}}};
    }
    static size_t StoreBytes(const FlashSpec& flash) { return RegionStore::Bytes(Layout(flash)); }
    static constexpr FlashFlagName kErrorFlags[] = {{"pgerr", hwreg::kSrPgerr},
                                                    {"wrprterr", hwreg::kSrWrprterr}};
    // The factory option half-words: level 0, user and data bytes 0xFF, nothing protected.
    static void FactoryOptions(std::span<uint8_t> options);

    HalfWordFlashController(const FlashSpec& flash, std::span<uint8_t> store);

    bool Owns(uint32_t addr) const override;
    BusReply Read(uint32_t addr, int size, uint64_t nowNs) override;
    BusReply Write(uint32_t addr, int size, uint32_t value, uint64_t nowNs) override;
    void Reset() override;
    void PowerLost(uint64_t) override {}
    bool DebugDisabled() const override { return level_ == 2; }
    uint32_t BootWord(uint32_t offset) const override;
    void SetFaults(const FlashFaults& faults) override { faults_ = faults; }
    bool TakeResetRequest() override;

  private:
    static constexpr uint64_t kNever = FlashOperation::kNever;
    void Run(uint64_t nowNs, uint64_t ns);
    void Settle(uint64_t nowNs);
    uint32_t FlashOffset(uint32_t addr) const;  // the flash offset, or ~0 outside it
    bool PageProtected(uint32_t offset) const;
    BusReply ReadRegister(uint32_t off, uint64_t nowNs);
    BusReply WriteRegister(uint32_t off, uint32_t value, uint64_t nowNs);
    void WriteControl(uint32_t value, uint64_t nowNs);
    BusReply ProgramFlash(uint32_t offset, int size, uint32_t value, uint64_t nowNs);
    BusReply ProgramOption(uint32_t addr, int size, uint32_t value, uint64_t nowNs);
    uint64_t LeaveLevelOne();

    const FlashSpec flash_;
    const std::array<StoreRegion, 2> layout_;
    RegionStore store_;
    KeyLock crLock_, optLock_;
    uint32_t cr_ = 0, sr_ = 0, ar_ = 0, acr_ = 0, obr_ = 0, wrpr_ = 0;
    int level_ = 0;  // read protection as loaded at the last reset
    FlashOperation op_;
    bool resetRequest_ = false, leftLevelOne_ = false;
    FlashFaults faults_;
};

}  // namespace sim::swd
