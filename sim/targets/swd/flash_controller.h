// The plug-in contract of a flash controller, and the factory that makes the one a preset
// names. A controller owns its registers, the memories behind them (main flash, option bytes,
// OTP, EEPROM, ...) and its part of the chip's persisted store; the core (SW-DP, MEM-AP, debug
// core, system bus) knows it only through this interface.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "chip_presets.h"
#include "system_bus.h"

namespace sim::swd {

// A status register flag by its name in the controller's reference manual, in lower case.
struct FlashFlagName {
    std::string_view name;
    uint32_t bit;
};

// Faults a test asks of the flash controller, in terms every controller has.
struct FlashFaults {
    bool busy = false;             // the status register's busy flag reads set throughout
    bool optionBusy = false;       // an option-byte programming, once started, never ends
    bool lockHeld = false;         // the control register stays locked after its keys
    bool optionLockHeld = false;   // so does the option register
    uint32_t errorFlags = 0;       // status register error flags that read set throughout
    bool pinsTaken = false;        // user code takes the SWD pins at once after a reset
    bool testModeRefused = false;  // the test-mode register never takes its bit
};

// The core as a routine of the chip's ROM sees it: its registers (R0-R15 at 0-15) and the
// system bus, at the moment of the call.
struct RomCpu {
    std::array<uint32_t, 32>& regs;
    BusTarget& bus;
    uint64_t nowNs;
};
// How a ROM routine ended: it returns to LR after ns, or it faulted and never returns.
struct RomResult {
    bool faulted = false;
    uint64_t ns = 0;
};

class FlashController : public BusTarget {
  public:
    // The chip's ROM entries the controller serves (none by default): whether the core
    // reaching pc calls one, and the call.
    virtual bool RomEntry(uint32_t pc) const { return false; }
    // The 4 KiB page of the ROM that holds the entries (0: the chip has none).
    virtual uint32_t RomPage() const { return 0; }
    // The chip's system bus and the core's halt state, for a controller whose ROM works on
    // memory and runs only while the core does.
    virtual void Attach(BusTarget& bus, std::function<bool()> coreHalted) {}
    // The reset line was released (or the chip powered up out of reset) at nowNs.
    virtual void ResetReleased(uint64_t nowNs) {}
    // The debugger let the core run at nowNs: the ROM work waiting for it runs first; its time.
    virtual uint64_t OnResume(uint64_t nowNs) { return 0; }
    virtual RomResult RomCall(uint32_t pc, RomCpu& cpu) { return {true, 0}; }
    virtual bool Owns(uint32_t addr) const = 0;
    // System reset: registers to their reset values, option bytes reloaded.
    virtual void Reset() = 0;
    // The reset of a power-up, which some controllers latch more at than at a system reset.
    virtual void PowerOnReset() { Reset(); }
    // The controller asked for a system reset (an option reload); true once per request.
    virtual bool TakeResetRequest() { return false; }
    // The supply went away at nowNs: a word being programmed is left half-written.
    virtual void PowerLost(uint64_t nowNs) = 0;
    // The debug port is disabled for good (read protection level 2 loaded); it changes only at
    // Reset.
    virtual bool DebugDisabled() const = 0;
    // The reset vector as the core fetches it (0 when flash is unreadable).
    virtual uint32_t BootWord(uint32_t offset) const = 0;
    // The faults it shows from now on (none: FlashFaults{}).
    virtual void SetFaults(const FlashFaults& faults) = 0;
};

// The word at addr (aligned to 4) when it holds the preset's 16-bit flash size in KiB, with
// all-ones around it; nullopt for any other word.
std::optional<uint32_t> FlashSizeWord(const FlashSpec& flash, uint32_t addr);

// The status register error flag of the preset's controller by its lower-case name ("wrperr"),
// for FlashFaults::errorFlags; nullopt when the controller has no such flag.
std::optional<uint32_t> FlashErrorFlag(const FlashSpec& flash, std::string_view name);
// The bytes of the persisted store the preset's controller keeps.
size_t FlashStoreBytes(const FlashSpec& flash);
// The preset's controller on its store (FlashStoreBytes long, kept between processes; a store
// the controller does not recognise is formatted as a factory-fresh chip).
std::unique_ptr<FlashController> MakeFlashController(const FlashSpec& flash,
                                                     std::span<uint8_t> store);

}  // namespace sim::swd
