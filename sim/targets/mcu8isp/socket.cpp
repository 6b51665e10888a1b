// The 8051 serial-programming chip in the board's socket: "target = mcu8isp" in the board
// description, with "target.preset" (a row of presets.h, default mcu8-12k), "target.state" (the
// base name of its files under "$ROOT/.board/", default "mcu8isp": the chip's memory in .mem,
// its counters in .stats), "target.strict" (1: instructions that come while it is busy are not
// taken), "target.erasesig" ("keep": chip erase leaves the user signature, in place of the
// preset) and "target.tpage" (a page write's busy time in microseconds, in place of the
// preset's). It runs from VCC and listens on the SPI lines while its reset (GPH7) is high and
// the clock synthesizer gives it a clock.
#include <string>

#include "board_preset.h"
#include "chip.h"
#include "clock_synth.h"
#include "sim.h"
#include "spi_socket.h"

namespace {

mcu8isp::Preset PresetFromBoard() {
    mcu8isp::Preset preset =
        sim::BoardPreset(mcu8isp::kPresets, mcu8isp::kDefaultPreset, "mcu8isp");
    const long pageUs = sim::BoardParamInt("target.tpage", 0);
    if (pageUs > 0) preset.pageWriteNs = static_cast<uint64_t>(pageUs) * 1000;
    return preset;
}

std::string StateName() {
    return sim::BoardParam("target.state", "mcu8isp");
}

class Mcu8IspSocket : public sim::SpiSocket {
  public:
    Mcu8IspSocket()
        : preset_(PresetFromBoard()),
          chip_(preset_, sim::MapShared(StateName() + ".mem", mcu8isp::ImageBytes(preset_), 0),
                *reinterpret_cast<mcu8isp::Counters*>(
                    sim::MapShared(StateName() + ".stats", sizeof(mcu8isp::Counters), 0).data()),
                [] { return sim::NowNs(); },
                {.strict = sim::BoardParamInt("target.strict", 0) == 1,
                 .keepUserSignature = sim::BoardParam("target.erasesig") == "keep"}) {
        Attach(
            {.select = {sim::PH, 7}, .selectLevel = 1},
            {.power = [this](bool on) { on ? chip_.PowerUp() : chip_.PowerDown(); },
             .frame = [this](bool high) { high ? chip_.ResetHigh() : chip_.ResetLow(); },
             .byte =
                 [this](uint8_t mosi) { return chip_.Transfer(mosi, sim::SynthOutputHz() > 0); }});
    }

  private:
    const mcu8isp::Preset preset_;
    mcu8isp::Chip chip_;
};

SIM_REGISTER(sim::RegisterTarget("mcu8isp", [] { return std::make_unique<Mcu8IspSocket>(); }));

}  // namespace
