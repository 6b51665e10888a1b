// The flash controller at 0x40023C00 with its program/erase control register (PECR): PEKEYR,
// PRGKEYR and OPTKEYR, each lock opened only by its key pair in order (the program-memory and
// option locks only once PECR is open); SR (BSY, EOP, ENDHV, READY, WRPERR, PGAERR, SIZERR,
// OPTVERR), OBR and WRPR. Flash and data EEPROM are erased to 0. Program memory takes word
// writes, half-pages of 32 words (PROG and FPRG) and page erases (PROG and ERASE); the data
// EEPROM takes byte to word writes, word erases (DATA and ERASE) and double words (DATA and
// FPRG); each runs for its busy time, the bus waiting for it. Setting PELOCK takes PECR back to
// its reset value. The option words at 0x1FF80000
// (half-word and complement) are checked at load: a mismatch sets OPTVERR (read protection then
// level 1). Level 1 refuses the debugger's flash and EEPROM accesses, and going back to level 0
// erases both; level 2 disables the debug port. OBL_LAUNCH reloads the options by a reset.
#pragma once

#include <array>
#include <span>

#include "chip_presets.h"
#include "flash_controller.h"
#include "flash_operation.h"
#include "key_lock.h"
#include "region_store.h"

namespace sim::swd {

namespace pecrreg {
constexpr uint32_t kBase = 0x40023C00;
constexpr uint32_t kAcr = 0x00, kPecr = 0x04, kPdkeyr = 0x08, kPekeyr = 0x0C, kPrgkeyr = 0x10;
constexpr uint32_t kOptkeyr = 0x14, kSr = 0x18, kObr = 0x1C, kWrpr = 0x20;
constexpr uint32_t kPeKey1 = 0x89ABCDEF, kPeKey2 = 0x02030405;
constexpr uint32_t kPrgKey1 = 0x8C9DAEBF, kPrgKey2 = 0x13141516;
constexpr uint32_t kOptKey1 = 0xFBEAD9C8, kOptKey2 = 0x24252627;
constexpr uint32_t kPeLock = 1u << 0, kPrgLock = 1u << 1, kOptLock = 1u << 2, kProg = 1u << 3;
constexpr uint32_t kData = 1u << 4, kFtdw = 1u << 8, kErase = 1u << 9, kFprg = 1u << 10;
constexpr uint32_t kOblLaunch = 1u << 18;
constexpr uint32_t kSrBsy = 1u << 0, kSrEop = 1u << 1, kSrEndhv = 1u << 2, kSrReady = 1u << 3;
constexpr uint32_t kSrWrperr = 1u << 8, kSrPgaerr = 1u << 9, kSrSizerr = 1u << 10;
constexpr uint32_t kSrOptverr = 1u << 11;
}  // namespace pecrreg

constexpr uint32_t kPecrEepromBase = 0x08080000;
constexpr uint32_t kPecrOptionBase = 0x1FF80000;
constexpr uint32_t kPecrOptionBytes = 32;  // eight option words

class PecrFlashController : public FlashController {
  public:
    enum Region : size_t { kFlash, kEeprom, kOptions };
    static constexpr uint32_t kMagic = 0x31524550;  // "PER1"
    static std::array<StoreRegion, 3> Layout(const FlashSpec& flash) {
        return {{{flash.flashBytes, 0x00}, {flash.eepromBytes, 0x00}, {kPecrOptionBytes, 0x00}}};
    }
    static size_t StoreBytes(const FlashSpec& flash) { return RegionStore::Bytes(Layout(flash)); }
    static constexpr FlashFlagName kErrorFlags[] = {{"wrperr", pecrreg::kSrWrperr},
                                                    {"pgaerr", pecrreg::kSrPgaerr},
                                                    {"sizerr", pecrreg::kSrSizerr},
                                                    {"optverr", pecrreg::kSrOptverr}};
    // The factory option words: level 0, user byte 0x78, nothing write-protected.
    static void FactoryOptions(std::span<uint8_t> options);

    PecrFlashController(const FlashSpec& flash, std::span<uint8_t> store);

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
    uint32_t FlashOffset(uint32_t addr) const;  // ~0 outside the flash
    uint32_t OptionWord(int index) const;
    BusReply ReadRegister(uint32_t off, uint64_t nowNs);
    BusReply WriteRegister(uint32_t off, uint32_t value, uint64_t nowNs);
    BusReply WriteProgramMemory(uint32_t offset, int size, uint32_t value, uint64_t nowNs);
    BusReply WriteEeprom(uint32_t offset, int size, uint32_t value, uint64_t nowNs);
    BusReply WriteOption(uint32_t addr, int size, uint32_t value, uint64_t nowNs);
    // The access waits for the running operation; nullopt when it never ends.
    std::optional<uint64_t> Wait(uint64_t nowNs);

    const FlashSpec flash_;
    const std::array<StoreRegion, 3> layout_;
    RegionStore store_;
    KeyLock peLock_, prgLock_, optLock_;
    uint32_t pecr_ = 0, sr_ = 0, acr_ = 0, obr_ = 0, wrpr_ = 0;
    int level_ = 0;
    FlashOperation op_;
    bool resetRequest_ = false;
    // A half-page or double word being gathered: its first address and the words so far.
    uint32_t unitAt_ = 0;
    int unitWords_ = 0;
    std::array<uint32_t, 32> unit_{};
    FlashFaults faults_;
};

}  // namespace sim::swd
