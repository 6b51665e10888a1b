// The FPGA image "BDMBIT" (byte map in framework/engines/bdm_bit.h) on the shared BDM engine:
// a falling edge of line 4 (GPG6) sends byte 0's bit as one cell; line 5 (GPG5) low runs one
// receive cell, after which line 1 (GPH4) reads 1 and line 0 (GPH5) the bit; line 5 high
// lowers line 1. The board description's "bdm.fault" names the image's faults: "no-ready"
// (line 1 never rises).
#include "bdm_engine.h"
#include "framework/engines/bdm_bit.h"

namespace {
namespace eng = engine::bdm;

class BdmBitEngine final : public sim::BdmEngineBase {
  public:
    BdmBitEngine()
        : noReady_(sim::TargetFaults({"no-ready", "no-done"}, "bdm.fault").count("no-ready") > 0) {}

  private:
    uint8_t ReadByte(uint32_t off) override { return off == eng::kBitOut ? bitOut_ : 0; }
    void WriteByte(uint32_t off, uint8_t value) override {
        if (off == eng::kBitOut) bitOut_ = value & 1;
    }
    void SendStrobe(bool low, uint64_t now) override {
        if (low) SendCell(bitOut_, now);
    }
    void RecvStrobe(bool low, uint64_t now) override {
        receiving_ = low;
        if (low) RecvCell(now);
    }
    void Inputs(uint64_t now, bool& ready, int& bit) override {
        const Receive& r = LastReceive();
        ready = receiving_ && !noReady_ && now >= r.endNs;
        bit = r.sampled ? r.bit : 1;
    }

    uint8_t bitOut_ = 0;
    bool receiving_ = false;
    const bool noReady_;
};

SIM_REGISTER(sim::RegisterEngine("BDMBIT", [] { return std::make_unique<BdmBitEngine>(); }));

}  // namespace
