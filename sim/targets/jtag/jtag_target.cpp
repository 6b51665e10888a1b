#include "jtag_target.h"

#include <algorithm>

namespace sim::jtag {

TargetFaults FaultsNamed(const std::vector<std::string>& names, bool* known) {
    TargetFaults f;
    struct Name {
        const char* name;
        bool* flag;
    };
    const Name table[] = {
        {"write-busy", &f.mcu16.writeBusy}, {"read-busy", &f.mcu16.readBusy},
        {"flash-busy", &f.mcu16.flashBusy}, {"connect", &f.mcu16.connectReadBack},
        {"stuck-busy", &f.fpga.stuckBusy},  {"no-done", &f.fpga.noDone},
        {"status", &f.fpga.status},
    };
    if (known) *known = true;
    for (const std::string& n : names) {
        auto it = std::find_if(std::begin(table), std::end(table),
                               [&](const Name& k) { return n == k.name; });
        if (it != std::end(table)) {
            *it->flag = true;
        } else if (known) {
            *known = false;
        }
    }
    return f;
}

JtagTarget::JtagTarget(const JtagPreset& preset, TargetEnv env, TargetFaults faults)
    : preset_(preset), env_(std::move(env)) {
    Mcu16Counts* counts = env_.stats ? &env_.stats->mcu16 : nullptr;
    TapChip* chip = nullptr;
    if (preset.personality == Personality::kMcu16) {
        mcu16_ = std::make_unique<Mcu16Chip>(preset_, env_.store, env_.nowNs, faults.mcu16, counts);
        chip = mcu16_.get();
    } else {
        fpga_ = std::make_unique<FpgaChip>(preset_, env_.store, env_.nowNs, faults.fpga);
        chip = fpga_.get();
    }
    tap_ = std::make_unique<Tap>(*chip);
}

JtagTarget::~JtagTarget() = default;

JtagStore& JtagTarget::Store() {
    return mcu16_ ? mcu16_->Store() : fpga_->Store();
}

bool JtagTarget::CheckPower() {
    const bool on = env_.powered();
    if (on && !powered_) {
        if (mcu16_) mcu16_->PowerUp();
        if (fpga_) fpga_->PowerUp();
        tap_->Reset();
    }
    powered_ = on;
    return on;
}

void JtagTarget::TckEdge(bool rising, int tms, int tdi) {
    if (!CheckPower() || held_) return;
    if (!rising) {
        tap_->Fall();
        return;
    }
    if (env_.stats) {
        ++env_.stats->risingEdges;
        env_.stats->lastEdgeNs = env_.nowNs();
    }
    tap_->Rise(tms, tdi);
}

int JtagTarget::Tdo() {
    if (!CheckPower() || held_) return 1;
    return tap_->Tdo();
}

bool JtagTarget::TdoDriven() {
    return CheckPower() && !held_ && tap_->TdoDriven();
}

void JtagTarget::SetHeld(bool held) {
    if (held && !held_) tap_->Reset();
    held_ = held;
}

void JtagTarget::TestReset() {
    tap_->Reset();
}

}  // namespace sim::jtag
