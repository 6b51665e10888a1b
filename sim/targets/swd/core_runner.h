// The run model of the core: when the debugger lets a halted core run, its Thumb code in the
// chip's memory is executed by the Unicorn CPU emulator, its loads and stores reaching SRAM
// directly and everything else (flash, controller registers, the system control space)
// through the chip's bus. A BKPT stops it (the core halts there); the flash controller's ROM
// entries run their emulated routine for its busy time and return to LR; anything else (code
// in flash, an instruction budget used up, a fault) is code running until the debugger halts
// the core. Time passes at one instruction per core clock.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "flash_controller.h"
#include "system_bus.h"

namespace sim::swd {

class ThumbRunner {
  public:
    // sram: the chip's SRAM at sramBase (a multiple of 4 KiB long); bus: the chip's system bus;
    // flash: the controller whose ROM entries the core may reach.
    ThumbRunner(std::vector<uint8_t>& sram, uint32_t sramBase, BusTarget& bus,
                FlashController& flash);
    ~ThumbRunner();
    ThumbRunner(const ThumbRunner&) = delete;
    ThumbRunner& operator=(const ThumbRunner&) = delete;

    enum class End { kBreakpoint, kRunning, kFault };
    struct Result {
        End end;
        uint64_t ns;  // the time the run took up to its end
    };
    // Runs from regs (R0-R15, xPSR 16, MSP 17) at nowNs; regs hold the core's state after it.
    Result Run(std::array<uint32_t, 32>& regs, uint64_t nowNs);

    static constexpr uint64_t kCycleNs = 83;  // a 12 MHz core clock

  private:
    struct Engine;
    std::unique_ptr<Engine> uc_;
    std::vector<uint8_t>& sram_;
    uint32_t sramBase_;
    BusTarget& bus_;
    FlashController& flash_;
};

}  // namespace sim::swd
