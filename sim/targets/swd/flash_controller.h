// The plug-in contract of a flash controller, and the factory that makes the one a preset
// names. A controller owns its registers, the memories behind them (main flash, option bytes,
// OTP, EEPROM, ...) and its part of the chip's persisted store; the core (SW-DP, MEM-AP, debug
// core, system bus) knows it only through this interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "chip_presets.h"
#include "system_bus.h"

namespace sim::swd {

class FlashController : public BusTarget {
  public:
    virtual bool Owns(uint32_t addr) const = 0;
    // System reset: registers to their reset values, option bytes reloaded.
    virtual void Reset() = 0;
    // The supply went away at nowNs: a word being programmed is left half-written.
    virtual void PowerLost(uint64_t nowNs) = 0;
    // The debug port is disabled for good (read protection level 2 loaded).
    virtual bool DebugDisabled() const = 0;
    // The reset vector as the core fetches it (0 when flash is unreadable).
    virtual uint32_t BootWord(uint32_t offset) const = 0;
};

// The bytes of the persisted store the preset's controller keeps.
size_t FlashStoreBytes(const FlashSpec& flash);
// The preset's controller on its store (FlashStoreBytes long, kept between processes; a store
// the controller does not recognise is formatted as a factory-fresh chip).
std::unique_ptr<FlashController> MakeFlashController(const FlashSpec& flash,
                                                     std::span<uint8_t> store);

}  // namespace sim::swd
