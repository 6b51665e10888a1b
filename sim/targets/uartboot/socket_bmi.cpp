// The Cortex-M0 with the boot-mode index in the board's socket: "target = uartboot-bmi", with
// "target.preset" (a row of the SWD model's chip_presets.h, default m0-bmi-64k), "target.state"
// (base name of its flash file under "$ROOT/.board/", default "uartboot-bmi"), "target.dpidr"
// (8 hex digits in place of the preset's) and "target.fault" (comma-separated: "silent",
// "rom-answer", "length-ack", "image-ack", "ready" (bmi_boot.h); "wait" every AP access answers
// WAIT, "no-powerup", "sticky" a STICKYERR no ABORT clears; "flash-err" the flash controller's
// error bit reads set). Counts go to "$ROOT/.board/uartboot-bmi.stats".
//
// The ROM talks on UART1 (target lines 0 and 1). SWD reaches the debug port through target
// GPIO lines: SWCLK on line 4 (GPG6), SWDIO from the programmer on line 3 (GPH7) while line 6
// (GPG7) is 1, SWDIO back to it on line 2 (GPH6). The resolved SWDIO can be traced as "SWDIO";
// an SWCLK edge with both sides driving SWDIO is counted as contention.
#include <stdexcept>
#include <string>

#include "bmi_boot.h"
#include "pin_target.h"
#include "sim.h"
#include "targets/swd/cortexm_target.h"
#include "uart1.h"

namespace {
using namespace sim::swd;

constexpr int kSwclkBit = 6, kDriveBit = 7;       // port G
constexpr int kSwdioOutBit = 7, kSwdioInBit = 6;  // port H

ChipPreset PresetFromBoard() {
    const std::string name = sim::BoardParam("target.preset", "m0-bmi-64k");
    auto preset = FindPreset(name);
    if (!preset || preset->flash.kind != FlashKind::kBmiBoot)
        throw std::runtime_error("uartboot-bmi: no preset " + name);
    const std::string id = sim::BoardParam("target.dpidr");
    if (!id.empty()) preset->dpidr = static_cast<uint32_t>(std::stoul(id, nullptr, 16));
    return *preset;
}

const std::set<std::string>& Faults() {
    static const std::set<std::string> faults =
        sim::TargetFaults({"silent", "rom-answer", "length-ack", "image-ack", "ready", "wait",
                           "no-powerup", "sticky", "flash-err"});
    return faults;
}

TargetFaults DebugFaults() {
    TargetFaults f;
    f.dp.apAlwaysWait = Faults().contains("wait");
    f.dp.powerUpRefused = Faults().contains("no-powerup");
    f.dp.stickyStuck = Faults().contains("sticky");
    if (Faults().contains("flash-err")) f.flash.errorFlags = 2;
    return f;
}

uartboot::BmiFaults BootFaults() {
    return {.silent = Faults().contains("silent"),
            .romAnswer = Faults().contains("rom-answer"),
            .lengthAck = Faults().contains("length-ack"),
            .imageAck = Faults().contains("image-ack"),
            .readyByte = Faults().contains("ready")};
}

TargetEnv EnvFromBoard(const ChipPreset& chip) {
    const std::string state = sim::BoardParam("target.state", "uartboot-bmi");
    return {[] { return sim::NowNs(); }, [] { return sim::TargetPowered(); },
            sim::MapShared(state + ".mem", FlashStoreBytes(chip.flash), 0xFF)};
}

uartboot::BmiStats& StatsFile() {
    return *reinterpret_cast<uartboot::BmiStats*>(
        sim::MapShared("uartboot-bmi.stats", sizeof(uartboot::BmiStats), 0).data());
}

class BmiSocket final : public sim::Target, public sim::PinTarget, public sim::UartPeer {
  public:
    explicit BmiSocket(const ChipPreset& chip)
        : target_(chip, EnvFromBoard(chip), DebugFaults()),
          stats_(StatsFile()),
          boot_(target_.Soc(), stats_, BootFaults()),
          traced_(sim::TraceWanted("SWDIO")) {
        FollowSupply();
    }

    void OnPortChange(sim::Port port) override {
        FollowSupply();
        if (port != sim::PG && port != sim::PH) return;
        const Pin host = Host();
        const int clk = sim::BoardOutput(sim::PG, kSwclkBit) == 0 ? 0 : 1;
        if (clk != clk_) {
            clk_ = clk;
            drive_ = target_.SwclkEdge(clk == 1, host);
            if (host.driven && drive_.driven) ++stats_.contentions;
        }
        Trace(host);
    }
    void DriveInputs(sim::Port port, uint32_t& driveMask, uint32_t& levels) override {
        if (port != sim::PH) return;
        const uint32_t bit = 1u << kSwdioInBit;
        driveMask |= bit;
        levels = (levels & ~bit) | (ResolveSwdio(Host(), drive_) ? bit : 0);
    }
    void UartFromBoard(const sim::UartByte& byte, const sim::UartFormat& format) override {
        FollowSupply();
        boot_.Receive(byte, format);
    }
    // Polled for every read of UART1's status: the supply is followed through the port lines.
    bool UartToBoard(uint64_t nowNs, sim::UartByte& byte) override {
        return boot_.Next(nowNs, byte);
    }

  private:
    static Pin Host() {
        return {.driven = sim::BoardOutput(sim::PG, kDriveBit) == 1,
                .level = sim::BoardOutput(sim::PH, kSwdioOutBit) == 0 ? 0 : 1};
    }
    void FollowSupply() {
        target_.FollowSupply();
        const bool on = sim::TargetPowered();
        if (on && !powered_) boot_.PowerUp(sim::NowNs());
        if (!on && powered_) {
            boot_.PowerOff(sim::NowNs());
            drive_ = {};
        }
        powered_ = on;
    }
    void Trace(Pin host) {
        if (!traced_) return;
        const int level = ResolveSwdio(host, drive_);
        if (level != tracedLevel_) sim::TraceLevel("SWDIO", tracedLevel_ = level);
    }

    CortexMTarget target_;
    uartboot::BmiStats& stats_;
    uartboot::BmiBoot boot_;
    bool traced_;
    bool powered_ = false;
    int clk_ = 1;
    Pin drive_{};
    int tracedLevel_ = -1;
};

SIM_REGISTER(sim::RegisterTarget("uartboot-bmi",
                                 [] { return std::make_unique<BmiSocket>(PresetFromBoard()); }));
SIM_REGISTER(sim::RegisterPinTarget("uartboot-bmi"));

}  // namespace
