// The ISP logic device: the 4-wire port's state machine (idle, shift and execute, moved by a
// clock with MODE high: SDI high steps idle to shift, shift to execute and execute back to
// shift, SDI low returns to idle and loads the 8-bit idle ID) and, with MODE low, the shifting
// of the state's register on each rising SCLK edge; SDO shows the register's bit 0 after the
// falling edge.
//
// Instructions (5 bits, least significant first, shifted in the shift state) act in the
// execute state: 1 shifts the one-hot row register (R bits), 2 shifts the data register (the
// C-bit half-row register, or the identification fields after instruction 17), 10 and 11
// load the first or second half of the selected row into the half-row register with one
// clock, 17 loads the identification fields; 3 (bulk erase), 7 and 8 (program the first or
// second half of the selected row from the half-row register) and 9 (security) run from
// their first clock until the execute state is left, and take effect only when that pulse
// lasted the device's time (to 2 %, as calibrated delays give it) and VCC matched its supply
// class (5: 5 V, 37: 3.3 V, to 0.25 V).
// Fuses erase to 1; programming clears those whose data bit is 0; a secured device reads 0.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "presets.h"
#include "targets/jtag/shift_chain.h"

namespace sim::isppld {

using sim::jtag::ShiftChain;

// The store: a 16-byte header (magic, then the security byte), then the fuses.
constexpr uint32_t kStoreMagic = 0x444C5049;  // "IPLD"
constexpr size_t kStoreHeaderBytes = 16;
constexpr size_t kSecurityByte = 4;

constexpr size_t StoreBytes(const IspPreset& p) {
    return kStoreHeaderBytes + static_cast<size_t>(p.rows) * 2 * p.halfRowFuses;
}

enum class IspState : uint8_t { kIdle, kShift, kExecute };

struct IspEnv {
    std::function<uint64_t()> nowNs;
    std::function<bool()> powered;
    std::function<double()> vccVolts;
    std::span<uint8_t> store;  // StoreBytes(preset) bytes
};

class IspChip {
  public:
    IspChip(const IspPreset& preset, IspEnv env);

    void SclkEdge(bool rising, int mode, int sdi);
    int Sdo();

    // One byte per fuse, row by row, each row as its first half and then its second.
    std::span<uint8_t> Fuses() const { return env_.store.subspan(kStoreHeaderBytes); }
    bool Secured() const { return env_.store[kSecurityByte] != 0; }
    IspState State() const { return state_; }
    uint32_t Instruction() const { return instruction_; }
    // Pulses that ran long enough but were refused for the supply (for tests).
    int VccRefusals() const { return vccRefusals_; }

  private:
    bool CheckPower();
    void Format();
    void ChangeState(int sdi);
    void ExecuteClock(int sdi);
    void EndPulse();
    int SelectedRow() const;
    bool VccMatches() const;
    uint64_t RequiredNs(uint32_t instruction) const;
    ShiftChain& DataPath() { return idPath_ ? id_ : halfRow_; }

    const IspPreset preset_;
    IspEnv env_;
    bool powered_ = false;
    IspState state_ = IspState::kIdle;
    uint32_t instruction_ = 0;
    ShiftChain idle_, row_, halfRow_, id_;
    bool idPath_ = false;
    bool pulsing_ = false, clocked_ = false;
    uint64_t pulseStart_ = 0;
    int sdo_ = 1;
    int vccRefusals_ = 0;
};

}  // namespace sim::isppld
