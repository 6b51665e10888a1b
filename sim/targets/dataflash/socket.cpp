// The DataFlash chip in the board's socket: "target = dataflash" in the board description, with
// "target.preset" (a row of presets.h, default dataflash4m), "target.state" (the base name of
// its files under "$ROOT/.board/", default "dataflash": the array in .array, the non-volatile
// registers in .nv, the chip's counters in .stats), "target.pagesize" (256: the chip is
// configured for 256-byte pages; default 264) and "target.stuck" ("program", "erase" or both:
// the busy bit never clears after such an operation). It is selected by GPH5 low and runs from
// VCC; its RESET pin (GPH7) held low keeps it from taking commands, and its WP pin (GPH6) held
// low protects the sectors its protection register names. Both pins are pulled up on the chip.
#include <stdexcept>
#include <string>

#include "board_preset.h"
#include "chip.h"
#include "sim.h"
#include "spi_socket.h"

namespace {

constexpr sim::GpioLine kReset{sim::PH, 7}, kWriteProtect{sim::PH, 6};
constexpr uint32_t kFpgaCtlPowerOn = 1;

bool HeldLow(sim::GpioLine line) {
    return sim::BoardOutput(line.port, line.bit) == 0;
}

class DataFlashSocket : public sim::SpiSocket {
  public:
    DataFlashSocket()
        : preset_(sim::BoardPreset(dataflash::kPresets, dataflash::kDefaultPreset, "dataflash")),
          counters_(*reinterpret_cast<dataflash::Counters*>(
              sim::MapShared(StateName() + ".stats", sizeof(dataflash::Counters), 0).data())),
          chip_(
              preset_, sim::MapShared(StateName() + ".array", ArrayBytes(preset_), 0xFF),
              *reinterpret_cast<dataflash::NvRegisters*>(
                  sim::MapShared(StateName() + ".nv", sizeof(dataflash::NvRegisters), 0).data()),
              counters_, [] { return sim::NowNs(); }, OptionsFromBoard()) {
        Attach({.select = {sim::PH, 5}},
               {.power = [this](bool on) { Power(on); },
                .frame = [this](bool selected) { Frame(selected); },
                .byte = [this](uint8_t mosi) { return chip_.Transfer(mosi); }});
    }

  private:
    static std::string StateName() { return sim::BoardParam("target.state", "dataflash"); }
    static dataflash::Options OptionsFromBoard() {
        const std::string pageSize = sim::BoardParam("target.pagesize", "264");
        if (pageSize != "256" && pageSize != "264")
            throw std::runtime_error("dataflash: page size " + pageSize);
        const auto stuck = sim::TargetFaults({"program", "erase"}, "target.stuck");
        return {.pageSize256 = pageSize == "256",
                .stuckAfterProgram = stuck.contains("program"),
                .stuckAfterErase = stuck.contains("erase")};
    }

    void Power(bool on) {
        if (!on) return chip_.PowerDown();
        chip_.PowerUp();
        counters_.fpgaCtl1 = sim::FpgaCtlByte(kFpgaCtlPowerOn);
    }
    void Frame(bool selected) {
        if (!selected) return chip_.Deselect();
        if (HeldLow(kReset)) return;
        chip_.SetWriteProtect(HeldLow(kWriteProtect));
        chip_.Select();
    }

    const dataflash::Preset& preset_;
    dataflash::Counters& counters_;
    dataflash::Chip chip_;
};

SIM_REGISTER(sim::RegisterTarget("dataflash", [] { return std::make_unique<DataFlashSocket>(); }));

}  // namespace
