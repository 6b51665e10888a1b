// The microcontroller whose boot ROM takes a RAM loader, in the board's socket:
// "target = ramloader", with "target.preset" (a row of presets.h, default flash64k),
// "target.sync" (the ROM's answer to 0x18, two hex digits, in place of the preset's) and
// "target.fault" (comma separated: "silent", "sum" (every download sum answered 0x00),
// "notready" (0xE8 answered '0'), "crc" (every block's CRC refused), "loader-silent" (the
// downloaded loader never answers)). Its flash and counters live in "$ROOT/.board/"
// ("ramloader.flash", "ramloader.stats"). It starts its boot ROM when its supply comes up with
// target line 2 (GPH6) held low, and talks through the board's single-wire adapter (direction
// line 6, GPG7).
#include <set>
#include <string>

#include "board_preset.h"
#include "boot_rom.h"
#include "sim.h"
#include "single_wire_socket.h"

namespace {

ramloader::Options OptionsFromBoard() {
    ramloader::Options o;
    const std::string sync = sim::BoardParam("target.sync");
    if (!sync.empty()) o.syncAnswer = static_cast<uint8_t>(std::stoul(sync, nullptr, 16));
    const std::set<std::string> faults =
        sim::TargetFaults({"silent", "sum", "notready", "crc", "loader-silent"});
    o.silent = faults.count("silent") != 0;
    o.sumRefused = faults.count("sum") != 0;
    o.notReady = faults.count("notready") != 0;
    o.crcRefused = faults.count("crc") != 0;
    o.loaderSilent = faults.count("loader-silent") != 0;
    return o;
}

class RamLoaderSocket : public sim::SingleWireSocket<ramloader::BootRom> {
  public:
    explicit RamLoaderSocket(const ramloader::Preset& preset)
        : SingleWireSocket(
              preset, sim::MapShared("ramloader.flash", preset.flashSize, 0xFF),
              *reinterpret_cast<ramloader::Stats*>(
                  sim::MapShared("ramloader.stats", sizeof(ramloader::Stats), 0).data()),
              OptionsFromBoard()) {
        powered_ = sim::TargetPowered();
    }

  private:
    void Check() override {
        const bool powered = sim::TargetPowered();
        if (!powered && powered_) {
            rom().PowerOff();
            Stop();
        } else if (powered && !powered_ && sim::BoardOutput(sim::PH, 6) == 0) {
            rom().PowerUp();
            Start();
        }
        powered_ = powered;
    }

    bool powered_ = false;
};

SIM_REGISTER(sim::RegisterTarget("ramloader", [] {
    return std::make_unique<RamLoaderSocket>(
        sim::BoardPreset(ramloader::kPresets, "flash64k", "ramloader"));
}));

}  // namespace
