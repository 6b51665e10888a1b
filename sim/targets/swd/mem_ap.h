// The AHB MEM-AP (AP 0): CSW with access size and address increment, TAR with auto-increment
// that wraps inside the chip's block size, DRW and the banked data registers, IDR, CFG, BASE.
// An access keeps the AP busy until the bus completes it. Memory accesses reach the system
// only while its power-up is acknowledged; without it they end in an error response.
#pragma once

#include "chip_presets.h"
#include "system_bus.h"

namespace sim::swd {

namespace apreg {
constexpr uint8_t kCsw = 0x00, kTar = 0x04, kDrw = 0x0C, kBd0 = 0x10, kCfg = 0xF4;
constexpr uint8_t kBase = 0xF8, kIdr = 0xFC;
}  // namespace apreg

class MemAp {
  public:
    MemAp(const ChipPreset& chip, BusTarget& bus) : chip_(chip), bus_(bus) {}

    struct Result {
        bool ok = true;  // false: the bus answered with an error
        uint32_t value = 0;
    };
    bool Busy(uint64_t nowNs) const { return nowNs < busyUntil_; }
    // addr is the register's byte address (bank in bits 7..4).
    Result Read(uint8_t addr, uint64_t nowNs);
    Result Write(uint8_t addr, uint32_t value, uint64_t nowNs);
    void Abort() { busyUntil_ = 0; }
    void Reset();
    // The system power domain's state (CSYSPWRUPACK of the debug port).
    void SetSystemPowered(bool on) { systemPowered_ = on; }

  private:
    int SizeBytes() const { return 1 << (csw_ & 7); }
    Result Access(uint32_t addr, bool write, uint32_t value, uint64_t nowNs, bool increment);

    const ChipPreset chip_;
    BusTarget& bus_;
    uint32_t csw_ = 0x03000002;
    uint32_t tar_ = 0;
    uint64_t busyUntil_ = 0;
    bool systemPowered_ = false;
};

}  // namespace sim::swd
