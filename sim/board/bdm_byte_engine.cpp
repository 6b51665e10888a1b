// The FPGA image "BDMBYTE" (byte map in framework/engines/bdm_byte.h) on the shared BDM engine:
// a falling edge of line 4 (GPG6) sends byte 0 as eight cells back to back, byte 6 reads 0x80
// once the last has ended; each low pulse of line 5 (GPG5) runs one receive cell, after which
// line 1 (GPH4) reads 1, and shifts its bit into byte 2; line 5 high lowers line 1. The board
// description's "bdm.fault" names the image's faults: "no-ready" (line 1 never rises) and
// "no-done" (byte 6 never reads 0x80).
#include "bdm_engine.h"
#include "framework/engines/bdm_byte.h"

namespace {
namespace eng = engine::bdm;

class BdmByteEngine final : public sim::BdmEngineBase {
  public:
    BdmByteEngine() {
        const auto faults = sim::TargetFaults({"no-ready", "no-done"}, "bdm.fault");
        noReady_ = faults.count("no-ready") > 0;
        noDone_ = faults.count("no-done") > 0;
    }

  private:
    uint8_t ReadByte(uint32_t off) override {
        const uint64_t now = sim::NowNs();
        switch (off) {
            case eng::kByteOut:
                return byteOut_;
            case eng::kByteIn:
                Shift();
                return byteIn_;
            case eng::kByteSent:
                return !noDone_ && sending_ && now >= byteEndNs_ ? eng::kByteSentFlag : 0;
            default:
                return 0;
        }
    }
    void WriteByte(uint32_t off, uint8_t value) override {
        if (off == eng::kByteOut) byteOut_ = value;
    }
    void SendStrobe(bool low, uint64_t now) override {
        if (!low) return;
        sending_ = false;
        uint64_t start = now;
        for (int i = 7; i >= 0; --i)
            if ((start = SendCell(byteOut_ >> i & 1, start)) == 0) return;
        sending_ = true;
        byteEndNs_ = start;
    }
    void RecvStrobe(bool low, uint64_t now) override {
        receiving_ = low;
        if (!low) return;
        Shift();
        RecvCell(now);
        pending_ = true;
    }
    void Inputs(uint64_t now, bool& ready, int& bit) override {
        const Receive& r = LastReceive();
        ready = receiving_ && !noReady_ && now >= r.endNs;
        bit = r.sampled ? r.bit : 1;
    }

    // The bit of the last receive cell into byte 2, once it was sampled.
    void Shift() {
        if (!pending_ || !LastReceive().sampled) return;
        byteIn_ = static_cast<uint8_t>(byteIn_ << 1 | LastReceive().bit);
        pending_ = false;
    }

    uint8_t byteOut_ = 0, byteIn_ = 0;
    bool sending_ = false, receiving_ = false, pending_ = false;
    uint64_t byteEndNs_ = 0;
    bool noReady_ = false, noDone_ = false;
};

SIM_REGISTER(sim::RegisterEngine("BDMBYTE", [] { return std::make_unique<BdmByteEngine>(); }));

}  // namespace
