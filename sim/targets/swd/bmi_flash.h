// The Cortex-M0 with a boot ROM that selects its start by the boot-mode index: the ROM at 0
// (the word at 0x108 holds the odd address of the routine at 0x1000 that stores R0 & 0xFFFF as
// the index), the flash at 0x10000000 in 256-byte pages with the index word at 0x10000E00, and
// the peripherals a RAM loader drives:
//   clock   0x40004000 PLLCON (bit 7 on, bits 3..0 the factor on the 8 MHz oscillator),
//           0x40004004 PLLSTAT (bit 0 locked, 100 us after it is switched on),
//           0x40004008 CLKSEL (1: the core runs from the PLL; taken only while locked)
//   UART    0x40008000 DATA, 0x40008004 STATUS (bit 0 a byte received, bit 1 room to send),
//           0x40008008 BRG (rate = core clock / (16 x BRG))
//   flash   0x4000C000 CMD (1 program the page buffer into the page at ADDR, 2 erase it),
//           0x4000C004 ADDR, 0x4000C008 STAT (bit 0 busy, bit 1 error, written 1 to clear),
//           0x4000C00C KEY (0x5AA5 before each command), 0x4000C010 SIZE (bytes of flash),
//           0x4000C100 the 256-byte page buffer (words)
// Programming only clears bits; a command without its key, on no page of the flash or while
// busy sets the error bit.
#pragma once

#include <array>
#include <span>

#include "flash_controller.h"

namespace sim::swd {

// What the chip's UART is wired to.
class SerialLine {
  public:
    virtual ~SerialLine() = default;
    // A received byte waits to be read at nowNs.
    virtual bool Received(uint64_t nowNs) = 0;
    virtual uint8_t Take(uint64_t nowNs) = 0;
    // The transmitter takes another byte at nowNs.
    virtual bool TxFree(uint64_t nowNs) = 0;
    // When the transmitter takes another byte.
    virtual uint64_t TxFreeAt() = 0;
    virtual void Transmit(uint8_t b, uint64_t nowNs, double baud) = 0;
};

constexpr uint32_t kBmiFlashBase = 0x10000000, kBmiIndexOffset = 0xE00, kBmiRoutine = 0x1000;
constexpr uint32_t kBmiPage = 256;

class BmiFlashController : public FlashController {
  public:
    BmiFlashController(const FlashSpec& flash, std::span<uint8_t> store);
    static size_t StoreBytes(const FlashSpec& flash) { return flash.flashBytes; }
    static constexpr FlashFlagName kErrorFlagTable[] = {{"err", 2}};
    static constexpr std::span<const FlashFlagName> kErrorFlags{kErrorFlagTable};

    BusReply Read(uint32_t addr, int size, uint64_t nowNs) override;
    BusReply Write(uint32_t addr, int size, uint32_t value, uint64_t nowNs) override;
    bool RomEntry(uint32_t pc) const override { return pc == kBmiRoutine; }
    uint32_t RomPage() const override { return kBmiRoutine; }
    RomResult RomCall(uint32_t pc, RomCpu& cpu) override;
    bool Owns(uint32_t addr) const override;
    void Reset() override;
    void PowerLost(uint64_t) override { Reset(); }
    bool DebugDisabled() const override { return false; }
    uint32_t BootWord(uint32_t offset) const override;
    void SetFaults(const FlashFaults& faults) override { faults_ = faults; }

    void AttachSerial(SerialLine* line) { serial_ = line; }
    uint16_t Index() const;
    // The core clock and the UART's rate from its divider.
    double CoreHz(uint64_t nowNs) const;
    double Baud(uint64_t nowNs) const;

  private:
    uint32_t Register(uint32_t addr, uint64_t nowNs);
    void Command(uint32_t command, uint64_t nowNs);
    bool Busy(uint64_t nowNs) const { return nowNs < busyUntil_; }
    uint32_t Flash(uint32_t offset, int size) const;

    const FlashSpec spec_;
    std::span<uint8_t> store_;
    FlashFaults faults_;
    SerialLine* serial_ = nullptr;
    std::array<uint32_t, kBmiPage / 4> buffer_{};
    uint32_t pllcon_ = 0, clksel_ = 0, brg_ = 0, addr_ = 0, key_ = 0;
    uint64_t lockAt_ = 0, busyUntil_ = 0;
    bool error_ = false;
    uint32_t lastStatus_ = ~0u;  // a status register with what the last access read of it
};

}  // namespace sim::swd
