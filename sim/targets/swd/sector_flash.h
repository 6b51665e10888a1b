// The sector flash controller at 0x40023C00 in its single- and dual-bank forms: key-locked
// control register, 32-bit word programming that only clears bits, sector and mass erase,
// option bytes with read protection levels 0/1/2 and per-sector write protection, the OTP area
// with its lock bytes, and the flash size word of the chip's signature. While an operation runs
// the flash and writes to CR wait for its end (the bus stalls); an option start then is a
// sequence error. EOP and OPERR are set only with their interrupt enables, as on the chip. Its
// part of the persisted store: sector_flash_store.h; its banks: sector_flash_layout.h.
#pragma once

#include <algorithm>
#include <span>

#include "chip_presets.h"
#include "flash_controller.h"
#include "key_lock.h"
#include "sector_flash_store.h"

namespace sim::swd {

namespace flashreg {
constexpr uint32_t kBase = 0x40023C00;
constexpr uint32_t kAcr = 0x00, kKeyr = 0x04, kOptKeyr = 0x08, kSr = 0x0C, kCr = 0x10;
constexpr uint32_t kOptCr = 0x14, kOptCr1 = 0x18;
constexpr uint32_t kKey1 = 0x45670123, kKey2 = 0xCDEF89AB;
constexpr uint32_t kOptKey1 = 0x08192A3B, kOptKey2 = 0x4C5D6E7F;
constexpr uint32_t kSrEop = 1u << 0, kSrOperr = 1u << 1, kSrWrperr = 1u << 4;
constexpr uint32_t kSrPgaerr = 1u << 5, kSrPgperr = 1u << 6, kSrPgserr = 1u << 7;
constexpr uint32_t kSrBsy = 1u << 16;
constexpr uint32_t kCrPg = 1u << 0, kCrSer = 1u << 1, kCrMer = 1u << 2, kCrMer1 = 1u << 15;
constexpr uint32_t kCrStrt = 1u << 16, kCrEopie = 1u << 24, kCrErrie = 1u << 25;
constexpr uint32_t kCrLock = 1u << 31;
constexpr uint32_t kOptStrt = 1u << 1, kOptLock = 1u << 0;
}  // namespace flashreg

constexpr uint32_t kFlashBase = 0x08000000;
constexpr uint32_t kOtpBase = 0x1FFF7800;
constexpr uint32_t kOtpLockBase = 0x1FFF7A00;
constexpr uint32_t kOptionBase1 = 0x1FFFC000;
constexpr uint32_t kOptionBase2 = 0x1FFEC000;

class SectorFlashController : public FlashController {
  public:
    // store: SectorFlashStoreBytes(flash.flashBytes) bytes.
    SectorFlashController(const FlashSpec& flash, std::span<uint8_t> store);
    static size_t StoreBytes(const FlashSpec& flash) {
        return SectorFlashStoreBytes(flash.flashBytes);
    }
    static constexpr FlashFlagName kErrorFlags[] = {{"operr", flashreg::kSrOperr},
                                                    {"wrperr", flashreg::kSrWrperr},
                                                    {"pgaerr", flashreg::kSrPgaerr},
                                                    {"pgperr", flashreg::kSrPgperr},
                                                    {"pgserr", flashreg::kSrPgserr}};
    const SectorFlashStore& Store() const { return store_; }

    bool Owns(uint32_t addr) const override;
    BusReply Read(uint32_t addr, int size, uint64_t nowNs) override;
    BusReply Write(uint32_t addr, int size, uint32_t value, uint64_t nowNs) override;
    void Reset() override;
    void PowerLost(uint64_t nowNs) override;
    bool DebugDisabled() const override { return RdpLevel(loaded_.rdp) == 2; }
    uint32_t BootWord(uint32_t offset) const override;
    void SetFaults(const FlashFaults& faults) override { faults_ = faults; }

  private:
    struct Pending {
        uint8_t* at = nullptr;
        int size = 0;
        uint32_t before = 0, after = 0;
        uint64_t untilNs = 0;
    };

    static constexpr uint64_t kNever = ~uint64_t{0};
    bool Busy(uint64_t nowNs) const { return neverDone_ || nowNs < busyUntil_; }
    // When an access that must wait for the running operation can complete.
    uint64_t FreeAt(uint64_t nowNs) const {
        return neverDone_ ? kNever : std::max(nowNs, busyUntil_);
    }
    // An operation starts at nowNs and takes ns; EOP follows its end when EOPIE is set.
    void Run(uint64_t nowNs, uint64_t ns);
    // The operation's end as the status register shows it.
    void Settle(uint64_t nowNs);
    // An error flag, with OPERR when ERRIE is set.
    void Error(uint32_t flag);
    // The flash address of an access to the boot alias at 0.
    uint32_t Unaliased(uint32_t addr) const;
    uint8_t* Cell(uint32_t addr, bool& isFlash);
    BusReply ReadRegister(uint32_t off, uint64_t nowNs) const;
    BusReply WriteRegister(uint32_t off, uint32_t value, uint64_t nowNs);
    BusReply Program(uint32_t addr, int size, uint32_t value, uint64_t nowNs);
    bool SectorWriteProtected(int sector) const;
    void WriteControl(uint32_t value, uint64_t nowNs);
    void StartOptionProgramming(uint64_t nowNs);
    uint32_t OptionWord(uint32_t addr) const;

    const FlashSpec flash_;
    SectorFlashStore store_;
    OptionBytes loaded_;  // the option bytes in effect since the last reset
    KeyLock crLock_, optLock_;
    uint32_t acr_ = 0, cr_ = 0, sr_ = 0, optcr_ = 0, optcr1_ = 0;
    uint64_t busyUntil_ = 0;
    bool neverDone_ = false;  // an operation that never ends (FlashFaults::optionBusy)
    bool eopPending_ = false;
    Pending pending_;
    FlashFaults faults_;
};

}  // namespace sim::swd
