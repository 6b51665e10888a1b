// The byte-wide flash module of the 8-bit parts: FCDIV (+0: bits 5-0 the divider, bit 6 a
// further divide by 8, bit 7 reads 1 once written), FOPT (+1, the NV option byte), FCNFG (+3),
// FPROT (+4: bit 0 set disables the protection, else bits 7-1 give where it starts), FSTAT
// (+5: FCBEF 0x80, FCCF 0x40, FPVIOL 0x20, FACCERR 0x10, FBLANK 0x04) and FCMD (+6). A command
// is a write of a byte into the array (its address and data, or a dummy), FCMD, then FSTAT :=
// 0x80; out of that order, or before FCDIV was written, it is refused with FACCERR. Commands:
// 0x05 blank check, 0x20 byte program, 0x25 burst program (the bytes of a burst after the
// first take less time), 0x41 mass erase of the array written to. A module that programs
// longwords takes the writes into one aligned longword as the command's data. FCBEF is 1 while the
// module can take another command (one waits behind the one running), FCCF once all are done.
#include <algorithm>
#include <deque>
#include <iterator>
#include <limits>

#include "flash_module.h"

namespace sim::bdm {
namespace {

constexpr uint32_t kFcdiv = 0, kFopt = 1, kFcnfg = 3, kFprot = 4, kFstat = 5, kFcmd = 6;
constexpr uint8_t kFcbef = 0x80, kFccf = 0x40, kFpviol = 0x20, kFaccerr = 0x10, kFblank = 0x04;
constexpr uint8_t kDivld = 0x80, kPrdiv8 = 0x40;
constexpr uint8_t kBlankCheck = 0x05, kByteProgram = 0x20, kBurstProgram = 0x25, kMassErase = 0x41;
constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

class ByteWideModule final : public FlashModule {
  public:
    explicit ByteWideModule(const ModuleEnv& env) : FlashModule(env) { Reset(0); }

    bool Owns(uint32_t local) const override {
        return local >= env_.preset.moduleBase && local <= env_.preset.moduleBase + kFcmd;
    }

    uint8_t Read(uint32_t local, uint64_t ns) override {
        Settle(ns);
        switch (local - env_.preset.moduleBase) {
            case kFcdiv:
                return static_cast<uint8_t>(fcdiv_ | (divLoaded_ ? kDivld : 0));
            case kFopt:
                return env_.store.Byte(Memory::kProgram, env_.preset.securityByte);
            case kFcnfg:
                return fcnfg_;
            case kFprot:
                return fprot_;
            case kFstat:
                return static_cast<uint8_t>((ops_.size() < 2 ? kFcbef : 0) |
                                            (ops_.empty() ? kFccf : 0) | (fpviol_ ? kFpviol : 0) |
                                            (faccerr_ ? kFaccerr : 0) | (fblank_ ? kFblank : 0));
            case kFcmd:
                return fcmd_;
            default:
                return 0;
        }
    }

    void Write(uint32_t local, uint8_t value, uint64_t ns) override {
        Settle(ns);
        switch (local - env_.preset.moduleBase) {
            case kFcdiv:
                if (faccerr_) break;
                fcdiv_ = value & 0x7F;
                divLoaded_ = true;
                break;
            case kFcnfg:
                fcnfg_ = value;
                break;
            case kFprot:
                fprot_ = value;
                break;
            case kFstat:
                if (value & kFpviol) fpviol_ = false;
                if (value & kFaccerr) faccerr_ = false;
                if (value & kFcbef) {
                    if (step_ == Step::kCommand)
                        Launch(ns);
                    else if (step_ == Step::kData)
                        Refuse();
                    step_ = Step::kIdle;
                }
                break;
            case kFcmd:
                if (step_ != Step::kData) {
                    Refuse();
                    step_ = Step::kIdle;
                    break;
                }
                fcmd_ = value;
                step_ = Step::kCommand;
                break;
            default:
                break;
        }
    }

    void ArrayWrite(Memory m, uint32_t global, uint8_t value, uint64_t ns) override {
        Settle(ns);
        if (faccerr_ || fpviol_) return;
        const uint32_t unit = env_.preset.programUnit;
        // The other bytes of the unit being latched (a longword written byte by byte).
        if (step_ == Step::kData && m == latched_.memory &&
            global / unit == latched_.global / unit) {
            latched_.bytes[global % unit] = value;
            return;
        }
        if (!divLoaded_ || step_ != Step::kIdle || ops_.size() >= 2) {
            Refuse();
            step_ = Step::kIdle;
            return;
        }
        latched_ = {.memory = m, .global = global - global % unit};
        std::fill(std::begin(latched_.bytes), std::end(latched_.bytes), 0xFF);
        latched_.bytes[global % unit] = value;
        step_ = Step::kData;
    }

    void Reset(uint64_t ns) override {
        Settle(ns);
        ops_.clear();
        fcdiv_ = 0;
        divLoaded_ = false;
        fcnfg_ = 0;
        fprot_ = env_.store.Byte(Memory::kProgram, env_.preset.protectByte);
        fpviol_ = faccerr_ = fblank_ = false;
        fcmd_ = 0;
        step_ = Step::kIdle;
    }

    void PowerDown(uint64_t ns) override {
        Settle(ns);
        ops_.clear();
    }

  private:
    enum class Step { kIdle, kData, kCommand };
    struct Op {
        uint8_t command = 0;
        Memory memory = Memory::kProgram;
        uint32_t global = 0;  // the unit's first byte
        uint8_t bytes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        uint64_t untilNs = 0;
    };

    void Refuse() {
        faccerr_ = true;
        CountAccessError();
    }

    double FclkHz() const {
        return ByteWideFclkHz(env_.clock.Hz() / env_.preset.busDivider, fcdiv_);
    }

    bool Protected(const Op& op) const {
        if (op.memory != Memory::kProgram || (fprot_ & 1)) return false;
        return op.global >= static_cast<uint32_t>((fprot_ >> 1) + 1) << 9;
    }

    void Launch(uint64_t ns) {
        Op op = latched_;
        op.command = fcmd_;
        const FlashTimes& t = env_.preset.times;
        uint32_t cycles = 0;
        switch (op.command) {
            case kByteProgram:
            case kBurstProgram:
                if (!env_.store.Holds(op.memory, op.global)) return Refuse();
                cycles = op.command == kBurstProgram && !ops_.empty() &&
                                 ops_.back().command == kBurstProgram
                             ? t.burst
                             : t.program;
                break;
            case kBlankCheck:
                cycles = t.blankCheck;
                break;
            case kMassErase:
                cycles = t.eraseAll;
                break;
            default:
                return Refuse();
        }
        if (Protected(op) ||
            (op.command == kMassErase && op.memory == Memory::kProgram && !(fprot_ & 1))) {
            fpviol_ = true;
            return;
        }
        fblank_ = false;
        const double fclk = FclkHz();
        const uint64_t duration = DurationNs(cycles, fclk);
        const uint64_t start = ops_.empty() ? ns : ops_.back().untilNs;
        op.untilNs = env_.stuck ? kNever : start + duration;
        ++env_.counts.launches;
        env_.counts.flashBusyNs += duration;
        (op.command == kMassErase ? env_.counts.eraseFclkHz : env_.counts.programFclkHz) =
            static_cast<uint32_t>(fclk);
        ops_.push_back(op);
    }

    void Settle(uint64_t ns) {
        while (!ops_.empty() && ops_.front().untilNs <= ns) {
            const Op op = ops_.front();
            ops_.pop_front();
            FlashStore& s = env_.store;
            switch (op.command) {
                case kByteProgram:
                case kBurstProgram:
                    ++env_.counts.unitsProgrammed;
                    env_.counts.unitsProgrammedTwice += s.ProgramBytes(
                        op.memory, op.global, std::span(op.bytes, env_.preset.programUnit));
                    break;
                case kBlankCheck:
                    fblank_ = s.Blank(op.memory);
                    break;
                case kMassErase:
                    s.Erase(op.memory);
                    ++env_.counts.erases;
                    break;
                default:
                    break;
            }
        }
    }

    std::deque<Op> ops_;
    Op latched_;
    Step step_ = Step::kIdle;
    uint8_t fcdiv_ = 0, fcnfg_ = 0, fprot_ = 0xFF, fcmd_ = 0;
    bool divLoaded_ = false, fpviol_ = false, faccerr_ = false, fblank_ = false;
};

}  // namespace

double ByteWideFclkHz(double busHz, uint8_t divider) {
    return busHz / ((divider & kPrdiv8) ? 8 : 1) / ((divider & 0x3F) + 1);
}

std::unique_ptr<FlashModule> MakeByteWideModule(const ModuleEnv& env) {
    return std::make_unique<ByteWideModule>(env);
}

}  // namespace sim::bdm
