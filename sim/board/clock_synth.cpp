// The target clock synthesizer: a PLL clock chip answering at bus address 0x65 on GPB3 (SDA) and
// GPB4 (SCL). Registers are reached by byte access (command byte 0x80 OR register): a write is
// address, command, one data byte; a read is address, command, a repeated start, the read
// address and one byte. The SDA line reaches the SoC only while FPGA control byte 6 is 1; while
// it is 0 the SoC's GPB3 drives the bus (open drain with the synthesizer's low). The registers
// live in the shared board state with their power-up values, and every write decodes them into
// the output frequency the engines time their bits from; each write of the PLL control register
// appends "output HZ vco HZ range ok|wrong" to "$ROOT/.board/clock_synth.log". "synth.silent = 1"
// in the board description: the chip acknowledges nothing (not fitted).
#include "clock_synth.h"

#include <cmath>
#include <cstring>

#include "sandbox.h"
#include "sim.h"

namespace sim {
namespace {

constexpr int kSda = 3, kScl = 4;
constexpr int kAddress = 0x65;
constexpr double kReferenceHz = 16e6;
constexpr int kRegDividerHigh = 2, kRegDividerLow = 3, kRegPllControl = 0x14;
constexpr int kRegPll0 = 0x18, kRegPll1 = 0x19, kRegPll2 = 0x1A, kRegPll3 = 0x1B;
constexpr uint8_t kPllSelected = 0x6A;

ClockSynthState& Synth() {
    ClockSynthState& s = State().synth;
    if (s.magic != kSynthMagic) {
        std::memset(&s, 0, sizeof s);
        // Power-up: divider 0x1FF, the upper bits of register 2 set, the PLL not selected.
        s.regs[kRegDividerHigh] = 0xFD;
        s.regs[kRegDividerLow] = 0xFF;
        s.magic = kSynthMagic;
    }
    return s;
}

int RangeCode(double vcoMhz) {
    if (vcoMhz < 125) return 0;
    if (vcoMhz < 150) return 1;
    if (vcoMhz < 175) return 2;
    return 3;
}

class ClockSynth final : public GpioDevice {
  public:
    ClockSynth() {
        AttachGpio(this);
        ObserveFpgaCtl([this](uint32_t off, uint8_t) {
            if (off == kDirByte) Update();
        });
    }

    void OnPortChange(Port port) override {
        if (port == PB) Update();
    }
    uint32_t Ports() const override { return 1u << PB; }

    void DriveInputs(Port port, uint32_t& driveMask, uint32_t& levels) override {
        if (port != PB || FpgaCtlByte(kDirByte) != 1) return;
        driveMask |= 1u << kSda;
        if (BusSda())
            levels |= 1u << kSda;
        else
            levels &= ~(1u << kSda);
    }

  private:
    static constexpr uint32_t kDirByte = 6;
    enum class Phase { kIdle, kAddress, kCommand, kData, kRead, kDone };

    int SocSda() const {
        if (FpgaCtlByte(kDirByte) != 0) return 1;
        const int out = BoardOutput(PB, kSda);
        return out < 0 ? 1 : out;
    }
    int BusSda() const { return holdLow_ ? 0 : SocSda(); }
    static int Scl() {
        const int out = BoardOutput(PB, kScl);
        return out < 0 ? 1 : out;
    }

    void Update() {
        const int scl = Scl(), sda = BusSda();
        if (sda != sda_) {
            sda_ = sda;
            if (scl_ == 1 && scl == 1) sda ? Stop() : Start();
        }
        if (scl != scl_) {
            scl_ = scl;
            scl ? Rising() : Falling();
        }
    }

    void Start() {
        phase_ = Phase::kAddress;
        bits_ = 0;
        shift_ = 0;
        ackDue_ = acking_ = false;
        holdLow_ = false;
    }
    void Stop() {
        phase_ = Phase::kIdle;
        holdLow_ = false;
        ackDue_ = acking_ = false;
    }

    void Rising() {
        if (phase_ == Phase::kRead || acking_ || bits_ >= 8) return;
        if (phase_ != Phase::kAddress && phase_ != Phase::kCommand && phase_ != Phase::kData)
            return;
        shift_ = static_cast<uint8_t>(shift_ << 1 | sda_);
        if (++bits_ == 8) {
            accept_ = Take(shift_);
            ackDue_ = true;
        }
    }

    void Falling() {
        if (phase_ == Phase::kRead) return ReadFalling();
        if (ackDue_) {  // the 8th clock ended: acknowledge through the 9th
            ackDue_ = false;
            acking_ = true;
            Drive(!accept_);
            return;
        }
        if (!acking_) return;
        acking_ = false;
        Drive(true);
        bits_ = 0;
        shift_ = 0;
        phase_ = accept_ ? next_ : Phase::kDone;
        if (phase_ == Phase::kRead) {
            readBits_ = 0;
            Drive(Synth().regs[pointer_] >> 7 & 1);
        }
    }

    // The byte just received; true to acknowledge it.
    bool Take(uint8_t byte) {
        switch (phase_) {
            case Phase::kAddress:
                if (byte >> 1 != kAddress || BoardParamInt("synth.silent", 0) == 1) return false;
                next_ = (byte & 1) ? Phase::kRead : Phase::kCommand;
                return true;
            case Phase::kCommand:
                if (!(byte & 0x80)) return false;  // only byte access is provided
                pointer_ = byte & 0x7F;
                next_ = Phase::kData;
                dataSeen_ = false;
                return true;
            case Phase::kData:
                if (dataSeen_) return false;  // byte access takes one data byte
                dataSeen_ = true;
                next_ = Phase::kData;
                Write(pointer_, byte);
                return true;
            default:
                return false;
        }
    }

    // Read phase: bit 7 went out when the address was acknowledged; each falling edge shifts
    // the next, the 8th releases the line for the programmer's acknowledge, the 9th ends it.
    void ReadFalling() {
        ++readBits_;
        if (readBits_ < 8)
            Drive(Synth().regs[pointer_] >> (7 - readBits_) & 1);
        else
            Drive(true);
        if (readBits_ >= 9) phase_ = Phase::kDone;
    }

    // level 1 releases SDA, 0 pulls it low.
    void Drive(bool release) {
        holdLow_ = !release;
        sda_ = BusSda();
    }

    static void Write(int reg, uint8_t value) {
        ClockSynthState& s = Synth();
        s.regs[reg & 0x7F] = value;
        const SynthClocks c = DecodeSynth(s.regs);
        s.outputHz = static_cast<uint32_t>(std::lround(c.outputHz));
        s.vcoHz = static_cast<uint32_t>(std::lround(c.vcoHz));
        s.vcoRangeWrong = c.vcoRangeWrong ? 1 : 0;
        if ((reg & 0x7F) == kRegPllControl)
            AppendBoardLog("clock_synth.log", "output " + std::to_string(s.outputHz) + " vco " +
                                                  std::to_string(s.vcoHz) + " range " +
                                                  (s.vcoRangeWrong ? "wrong" : "ok"));
    }

    int scl_ = 1, sda_ = 1;
    bool holdLow_ = false;
    Phase phase_ = Phase::kIdle, next_ = Phase::kIdle;
    int bits_ = 0, readBits_ = 0;
    uint8_t shift_ = 0;
    bool ackDue_ = false, acking_ = false, accept_ = false, dataSeen_ = false;
    int pointer_ = 0;
};

// Attached for the whole process, never destroyed (GPIO accesses may come from exit handlers).
void AttachSynth() {
    static ClockSynth* synth = new ClockSynth;
    static_cast<void>(synth);
}
SIM_REGISTER(AttachSynth());

}  // namespace

SynthClocks DecodeSynth(const uint8_t (&r)[128]) {
    SynthClocks c;
    const int n = r[kRegPll0] << 4 | r[kRegPll1] >> 4;
    const int rr = (r[kRegPll1] & 0xF) << 5 | r[kRegPll2] >> 3;
    const int q = (r[kRegPll2] & 7) << 3 | r[kRegPll3] >> 5;
    const int p = r[kRegPll3] >> 2 & 7;
    const int range = r[kRegPll3] & 3;
    const int divider = (r[kRegDividerHigh] & 3) << 8 | r[kRegDividerLow];
    if (r[kRegPllControl] != kPllSelected || n == 0 || q == 0 || divider == 0) return c;
    const double m = (static_cast<double>(n) * (1 << p) - rr) / q;
    if (m <= 0) return c;
    c.vcoHz = kReferenceHz * n / m;
    c.outputHz = c.vcoHz / divider;
    c.vcoRangeWrong = RangeCode(c.vcoHz / 1e6) != range;
    return c;
}

uint32_t SynthOutputHz() {
    return Synth().outputHz;
}

}  // namespace sim
