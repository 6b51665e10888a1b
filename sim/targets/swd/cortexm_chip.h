// A Cortex-M chip behind its MEM-AP: the memory map (flash controller plug-in, SRAM, system
// control space, the debug MCU block where the preset puts it: IDCODE and the writable control
// and freeze registers), the core's reset paths and the nRESET line.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "chip_presets.h"
#include "core_runner.h"
#include "debug_core.h"
#include "flash_controller.h"
#include "system_bus.h"

namespace sim::swd {

class CortexMChip : public BusTarget {
  public:
    CortexMChip(const ChipPreset& chip, std::unique_ptr<FlashController> flash, bool haltRefused);

    BusReply Read(uint32_t addr, int size, uint64_t nowNs) override;
    BusReply Write(uint32_t addr, int size, uint32_t value, uint64_t nowNs) override;

    // Supply on: volatile state as after power-on, the core held while nRESET is.
    void PowerOn(bool resetHeld);
    void PowerLost(uint64_t nowNs) { flash_->PowerLost(nowNs); }
    void SetResetHeld(bool held);
    void SystemReset();
    // The core alone leaves reset (VECTRESET): the flash controller and memory keep their state.
    void CoreReset();

    FlashController& Flash() { return *flash_; }
    // The flash controller's verdict as of the last reset, when it is taken.
    bool DebugDisabled() const { return debugDisabled_; }
    DebugCore& Core() { return core_; }
    uint32_t DbgmcuRegister(uint32_t off) const { return dbgmcu_[(off >> 2) & 3]; }
    const std::vector<uint8_t>& Sram() const { return sram_; }

  private:
    // The debugger let the core run: its code runs until a breakpoint, a fault or for good.
    void Resume(uint64_t nowNs);

    const ChipPreset chip_;
    std::unique_ptr<FlashController> flash_;
    bool debugDisabled_ = false;
    DebugCore core_;
    std::vector<uint8_t> sram_;
    uint32_t dbgmcu_[4] = {};
    std::unique_ptr<ThumbRunner> runner_;  // made at the first resume
};

}  // namespace sim::swd
