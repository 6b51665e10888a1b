// One chip on the JTAG lines: the TAP and the personality its preset names, answering only
// while its supply is on and its reset lines let it. The clock, the supply and the
// non-volatile memory come from the surroundings, so the same target serves the simulated
// board, the remote_bitbang bridge and unit tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fpga_chip.h"
#include "jtag_wire.h"
#include "mcu16_chip.h"
#include "presets.h"
#include "tap.h"

namespace sim::jtag {

// Counts kept beside the target (in a shared file on the board) for tests and benchmarks.
struct WireStats {
    uint64_t risingEdges;
    uint64_t lastEdgeNs;  // the clock at the last rising edge
    Mcu16Counts mcu16;
};

struct TargetEnv {
    std::function<uint64_t()> nowNs;
    std::function<bool()> powered;
    std::span<uint8_t> store;    // StoreBytes(preset) bytes
    WireStats* stats = nullptr;  // may be null
};

// Faults by the names of the board description's "target.fault" list: write-busy,
// read-busy, flash-busy, connect (kMcu16); stuck-busy, no-done, status (flash FPGAs).
struct TargetFaults {
    Mcu16Faults mcu16;
    FpgaFaults fpga;
};
// The faults of names; false in known for a name that is none of them.
TargetFaults FaultsNamed(const std::vector<std::string>& names, bool* known = nullptr);

class JtagTarget : public JtagWire {
  public:
    JtagTarget(const JtagPreset& preset, TargetEnv env, TargetFaults faults = {});
    ~JtagTarget() override;

    void TckEdge(bool rising, int tms, int tdi) override;
    int Tdo() override;
    void SetHeld(bool held) override;
    void TestReset() override;
    // Whether the target drives TDO now (for line adapters with a pull-up of their own).
    bool TdoDriven();

    const JtagPreset& Preset() const { return preset_; }
    JtagStore& Store();
    Tap& TapPort() { return *tap_; }
    Mcu16Chip* Mcu16() { return mcu16_.get(); }
    FpgaChip* Fpga() { return fpga_.get(); }

  private:
    bool CheckPower();

    const JtagPreset preset_;
    TargetEnv env_;
    std::unique_ptr<Mcu16Chip> mcu16_;
    std::unique_ptr<FpgaChip> fpga_;
    std::unique_ptr<Tap> tap_;
    bool powered_ = false;
    bool held_ = false;
};

}  // namespace sim::jtag
