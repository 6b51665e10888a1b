// The SPI NOR chip in the board's socket: "target = spinor" in the board description, with
// "target.preset" (a row of presets.h), "target.state" (the base name of its files under
// "$ROOT/.board/", default "spinor"), "target.cs" (its chip-select line, default GPH6) and
// "target.dyb" ("protected" or "unprotected": the DYB bits' power-up state in place of the
// preset's) and "target.stuck" ("program", "erase" or both, comma-separated: the busy bit never
// clears after such an operation).
#include <stdexcept>
#include <string>

#include "chip.h"
#include "sim.h"
#include "spi_socket.h"

namespace {

class SpiNorSocket : public sim::SpiSocket {
  public:
    SpiNorSocket()
        : preset_(LookUp(sim::BoardParam("target.preset", "hybrid32m_bottom"))),
          chip_(
              *preset_, sim::MapShared(StateName() + ".array", preset_->size, 0xFF),
              *reinterpret_cast<spinor::NvRegisters*>(
                  sim::MapShared(StateName() + ".nv", sizeof(spinor::NvRegisters), 0).data()),
              [] { return sim::NowNs(); }, OptionsFromBoard()) {
        Attach({.select = sim::SelectLineFromBoard("target.cs", "GPH6")},
               {.power = [this](bool on) { on ? chip_.PowerUp() : chip_.PowerDown(); },
                .frame = [this](bool selected) { selected ? chip_.Select() : chip_.Deselect(); },
                .byte = [this](uint8_t mosi) { return chip_.Transfer(mosi); }});
    }

  private:
    static const spinor::Preset* LookUp(const std::string& name) {
        const spinor::Preset* p = spinor::FindPreset(name);
        if (!p) throw std::runtime_error("spinor: no preset " + name);
        return p;
    }
    static std::string StateName() { return sim::BoardParam("target.state", "spinor"); }
    static spinor::Options OptionsFromBoard() {
        spinor::Options f;
        const std::string dyb = sim::BoardParam("target.dyb");
        if (dyb == "protected") f.dyb = spinor::DybDefault::kProtected;
        if (dyb == "unprotected") f.dyb = spinor::DybDefault::kUnprotected;
        const auto stuck = sim::TargetFaults({"program", "erase"}, "target.stuck");
        f.stuckAfterProgram = stuck.contains("program");
        f.stuckAfterErase = stuck.contains("erase");
        return f;
    }

    const spinor::Preset* preset_;
    spinor::Chip chip_;
};

SIM_REGISTER(sim::RegisterTarget("spinor", [] { return std::make_unique<SpiNorSocket>(); }));

}  // namespace
