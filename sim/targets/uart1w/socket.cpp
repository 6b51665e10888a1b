// The single-wire boot-ROM microcontroller in the board's socket: "target = uart1w", with
// "target.preset" (a row of presets.h, default code64k), "target.rates" (the rates of speed
// bytes 0x00 to 0x03, comma separated, in place of the preset's) and "target.fault" ("silent").
// Its memories and counters live in "$ROOT/.board/" ("uart1w.code", "uart1w.data", "uart1w.nv",
// "uart1w.stats"). It enters boot mode when its reset (target line 2, GPH6) rises while it is
// powered and target line 1 (GPH4, UART1's transmit line) is held low as an output; it talks
// through the board's single-wire adapter (direction line 6, GPG7).
#include <stdexcept>
#include <string>

#include "board_preset.h"
#include "boot_rom.h"
#include "sim.h"
#include "single_wire_socket.h"

namespace {

uart1w::Options OptionsFromBoard() {
    uart1w::Options o;
    const std::vector<std::string> rates = sim::BoardParamList("target.rates");
    if (!rates.empty() && rates.size() != o.rates.size()) {
        throw std::runtime_error("uart1w: target.rates needs four rates");
    }
    for (size_t i = 0; i < rates.size(); ++i) o.rates[i] = std::stod(rates[i]);
    o.silent = sim::TargetFaults({"silent"}).count("silent") != 0;
    return o;
}

template <typename T>
T& Shared(const std::string& name) {
    return *reinterpret_cast<T*>(sim::MapShared(name, sizeof(T), 0).data());
}

class Uart1wSocket : public sim::SingleWireSocket<uart1w::BootRom> {
  public:
    explicit Uart1wSocket(const uart1w::Preset& preset)
        : SingleWireSocket(preset, sim::MapShared("uart1w.code", preset.codeSize, 0xFF),
                           sim::MapShared("uart1w.data", uart1w::kDataFlashSize, 0xFF),
                           Shared<uart1w::Nv>("uart1w.nv"), Shared<uart1w::Stats>("uart1w.stats"),
                           OptionsFromBoard()) {
        resetHigh_ = sim::TargetPowered() && ResetHigh();
    }

  private:
    static bool ResetHigh() { return sim::BoardOutput(sim::PH, 6) == 1; }
    static bool EntryLineLow() { return sim::BoardOutput(sim::PH, 4) == 0; }

    void Check() override {
        const bool high = sim::TargetPowered() && ResetHigh();
        if (!high && Running()) {
            rom().Stop();
            Stop();
        } else if (high && !resetHigh_ && EntryLineLow()) {
            rom().Reset();
            Start();
        }
        resetHigh_ = high;
    }

    bool resetHigh_ = false;
};

SIM_REGISTER(sim::RegisterTarget("uart1w", [] {
    return std::make_unique<Uart1wSocket>(sim::BoardPreset(uart1w::kPresets, "code64k", "uart1w"));
}));

}  // namespace
