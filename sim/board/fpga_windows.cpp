// The FPGA's two windows: the control bytes (plain bytes in the shared board state, the same
// in every image) and the engine window, whose bytes mean what the configured image's engine
// makes of them. Unconfigured, or with an engine no model provides, reads give 0xFF and
// writes are lost, as on a blank FPGA.
#include <vector>

#include "board_state.h"
#include "registry.h"
#include "sim.h"

namespace sim {
namespace {

std::vector<FpgaCtlObserver>& CtlObservers() {
    static std::vector<FpgaCtlObserver> observers;
    return observers;
}

class FpgaCtlWindow final : public WindowModel {
  public:
    uint32_t Read(uint32_t off, int width) override {
        uint32_t v = 0;
        for (int i = 0; i < width; ++i)
            v |= static_cast<uint32_t>(bytes_[(off + i) & 0xFF]) << (8 * i);
        return v;
    }
    void Write(uint32_t off, uint32_t v, int width) override {
        for (int i = 0; i < width; ++i) {
            uint32_t at = (off + i) & 0xFF;
            bytes_[at] = static_cast<uint8_t>(v >> (8 * i));
            for (auto& observer : CtlObservers()) observer(at, bytes_[at]);
        }
    }

  private:
    uint8_t* bytes_ = State().fpgaCtl;
};

class FpgaEngineWindow final : public WindowModel {
  public:
    uint32_t Read(uint32_t off, int width) override {
        FpgaEngine* e = Engine();
        if (!e) return width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
        uint32_t v = 0;
        for (int i = 0; i < width; ++i) v |= static_cast<uint32_t>(e->Read(off + i)) << (8 * i);
        return v;
    }
    void Write(uint32_t off, uint32_t v, int width) override {
        if (FpgaEngine* e = Engine())
            for (int i = 0; i < width; ++i) e->Write(off + i, static_cast<uint8_t>(v >> (8 * i)));
    }

  private:
    FpgaEngine* Engine() {
        uint32_t generation = state_.fpgaGeneration.load(std::memory_order_acquire);
        if (generation != generation_) {
            generation_ = generation;
            engine_.reset();
            const EngineFactory* f = FindEngine(FpgaEngineName());
            if (f) engine_ = (*f)();
        }
        return engine_.get();
    }

    BoardState& state_ = State();
    uint32_t generation_ = 0;  // 0: nothing configured since the board started
    std::unique_ptr<FpgaEngine> engine_;
};

SIM_REGISTER(RegisterDefaultWindow(0x2e000000, [] { return std::make_unique<FpgaCtlWindow>(); }));
SIM_REGISTER(RegisterDefaultWindow(0x08000000,
                                   [] { return std::make_unique<FpgaEngineWindow>(); }));

}  // namespace

void ObserveFpgaCtl(FpgaCtlObserver observer) {
    CtlObservers().push_back(std::move(observer));
}

}  // namespace sim
