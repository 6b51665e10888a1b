// The SPI NOR chip in the board's socket: "target = spinor" in the board description, with
// "target.preset" (a row of presets.h), "target.state" (the base name of its files under
// "$ROOT/.board/", default "spinor"), "target.cs" (its chip-select line, default GPH6) and
// "target.dyb" ("protected" or "unprotected": the DYB bits' power-up state in place of the
// preset's) and "target.stuck" ("program" or "erase": the busy bit never clears after such an
// operation).
#include <stdexcept>
#include <string>

#include "chip.h"
#include "sim.h"
#include "spi_controller.h"

namespace {

sim::Port ParsePort(const std::string& line, int& bit) {
    if (line.size() < 4 || line.compare(0, 2, "GP") != 0) {
        throw std::runtime_error("spinor: bad target.cs line " + line);
    }
    bit = std::stoi(line.substr(3));
    return static_cast<sim::Port>(line[2] - 'A');
}

class SpiNorSocket : public sim::Target, public sim::SpiPeer, public sim::GpioDevice {
  public:
    SpiNorSocket()
        : preset_(LookUp(sim::BoardParam("target.preset", "hybrid32m_bottom"))),
          chip_(
              *preset_, sim::MapShared(StateName() + ".array", preset_->size, 0xFF),
              *reinterpret_cast<spinor::NvRegisters*>(
                  sim::MapShared(StateName() + ".nv", sizeof(spinor::NvRegisters), 0).data()),
              [] { return sim::NowNs(); }, OptionsFromBoard()) {
        csPort_ = ParsePort(sim::BoardParam("target.cs", "GPH6"), csBit_);
        sim::AttachGpio(this);
        CheckPower();
    }
    ~SpiNorSocket() override { sim::DetachGpio(this); }

    void OnPortChange(sim::Port port) override {
        CheckPower();
        if (port == csPort_) CheckSelect();
    }
    bool SpiSelected() override {
        CheckPower();
        CheckSelect();
        return chip_.Selected();
    }
    uint8_t SpiExchange(uint8_t mosi) override { return chip_.Transfer(mosi); }

  private:
    static const spinor::Preset* LookUp(const std::string& name) {
        const spinor::Preset* p = spinor::FindPreset(name);
        if (!p) throw std::runtime_error("spinor: no preset " + name);
        return p;
    }
    static std::string StateName() { return sim::BoardParam("target.state", "spinor"); }
    static spinor::Options OptionsFromBoard() {
        const std::string stuck = sim::BoardParam("target.stuck");
        spinor::Options f;
        const std::string dyb = sim::BoardParam("target.dyb");
        if (dyb == "protected") f.dyb = spinor::DybDefault::kProtected;
        if (dyb == "unprotected") f.dyb = spinor::DybDefault::kUnprotected;
        f.stuckAfterProgram = stuck.find("program") != std::string::npos;
        f.stuckAfterErase = stuck.find("erase") != std::string::npos;
        return f;
    }
    void CheckPower() {
        const bool on = sim::TargetPowered();
        if (on && !chip_.Powered()) chip_.PowerUp();
        if (!on && chip_.Powered()) chip_.PowerDown();
    }
    void CheckSelect() {
        const bool low = sim::BoardOutput(csPort_, csBit_) == 0;
        if (low && !chip_.Selected()) chip_.Select();
        if (!low && chip_.Selected()) chip_.Deselect();
    }

    const spinor::Preset* preset_;
    spinor::Chip chip_;
    sim::Port csPort_ = sim::PH;
    int csBit_ = 6;
};

SIM_REGISTER(sim::RegisterTarget("spinor", [] { return std::make_unique<SpiNorSocket>(); }));

}  // namespace
