// The command-register flash module of the 16-bit parts: FCLKDIV (+0), FSEC (+1), FCCOBIX
// (+2), FSTAT (+6: CCIF 0x80, ACCERR 0x20, FPVIOL 0x10; writing 0x30 clears the errors,
// writing 0x80 launches), FPROT (+8), DFPROT (+9) and the command word FCCOB (+0xA high,
// +0xB low) at the index FCCOBIX names. Word 0 holds the command and global address bits
// 23-16, word 1 bits 15-0, words 2 to 5 the data. Commands: 0x06 program an aligned phrase of
// program flash, 0x08 erase every block, 0x0B unsecure (erase every block and program the
// security byte open), 0x11 program one to four data-flash words (or EEPROM bytes, one in each
// data word's low byte).
#include <limits>

#include "flash_module.h"

namespace sim::bdm {
namespace {

constexpr uint32_t kFclkdiv = 0, kFsec = 1, kFccobix = 2, kFstat = 6, kFprot = 8, kDfprot = 9;
constexpr uint32_t kFccobHi = 0xA, kFccobLo = 0xB, kLast = 0xB;
constexpr uint8_t kCcif = 0x80, kAccerr = 0x20, kFpviol = 0x10, kFdivld = 0x80;
constexpr uint8_t kProgramPhrase = 0x06, kEraseAll = 0x08, kUnsecure = 0x0B, kProgramData = 0x11;
constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

class CommandModule final : public FlashModule {
  public:
    explicit CommandModule(const ModuleEnv& env) : FlashModule(env) { Reset(0); }

    bool Owns(uint32_t local) const override {
        return local >= env_.preset.moduleBase && local <= env_.preset.moduleBase + kLast;
    }

    uint8_t Read(uint32_t local, uint64_t ns) override {
        Settle(ns);
        switch (local - env_.preset.moduleBase) {
            case kFclkdiv:
                return static_cast<uint8_t>(fclkdiv_ | (divLoaded_ ? kFdivld : 0));
            case kFsec:
                return env_.store.Byte(Memory::kProgram, env_.preset.securityByte);
            case kFccobix:
                return ccobix_;
            case kFstat:
                return static_cast<uint8_t>((op_.kind == Op::kNone ? kCcif : 0) |
                                            (accerr_ ? kAccerr : 0) | (fpviol_ ? kFpviol : 0));
            case kFprot:
                return fprot_;
            case kDfprot:
                return dfprot_;
            case kFccobHi:
                return static_cast<uint8_t>(ccob_[ccobix_ % 6] >> 8);
            case kFccobLo:
                return static_cast<uint8_t>(ccob_[ccobix_ % 6]);
            default:
                return 0;
        }
    }

    void Write(uint32_t local, uint8_t value, uint64_t ns) override {
        Settle(ns);
        const bool busy = op_.kind != Op::kNone;
        switch (local - env_.preset.moduleBase) {
            case kFclkdiv:
                if (busy) break;
                fclkdiv_ = value & 0x7F;
                divLoaded_ = true;
                break;
            case kFccobix:
                ccobix_ = value & 7;
                break;
            case kFstat:
                if (value & kAccerr) accerr_ = false;
                if (value & kFpviol) fpviol_ = false;
                if ((value & kCcif) && !busy && !accerr_ && !fpviol_) Launch(ns);
                break;
            case kFprot:
                fprot_ = value;
                break;
            case kDfprot:
                dfprot_ = value;
                break;
            case kFccobHi:
                if (!busy && ccobix_ < 6)
                    ccob_[ccobix_] = static_cast<uint16_t>((ccob_[ccobix_] & 0xFF) | value << 8);
                break;
            case kFccobLo:
                if (!busy && ccobix_ < 6)
                    ccob_[ccobix_] = static_cast<uint16_t>((ccob_[ccobix_] & 0xFF00) | value);
                break;
            default:
                break;
        }
    }

    void ArrayWrite(Memory, uint32_t, uint8_t, uint64_t) override {}

    void Reset(uint64_t ns) override {
        Settle(ns);
        op_ = {};
        fclkdiv_ = 0;
        divLoaded_ = false;
        ccobix_ = 0;
        for (uint16_t& w : ccob_) w = 0;
        accerr_ = fpviol_ = false;
        fprot_ = env_.store.Byte(Memory::kProgram, env_.preset.protectByte);
        dfprot_ = 0xFF;
    }

    void PowerDown(uint64_t ns) override {
        Settle(ns);
        op_ = {};
    }

  private:
    struct Op {
        enum Kind { kNone, kPhrase, kData, kEraseAll, kUnsecure } kind = kNone;
        uint64_t untilNs = 0;
        uint32_t global = 0;
        uint8_t bytes[8] = {};
        uint32_t count = 0;
    };

    void Refuse() {
        accerr_ = true;
        CountAccessError();
    }

    double FclkHz() const { return env_.clock.Hz() / env_.preset.busDivider / (fclkdiv_ + 1); }

    void Launch(uint64_t ns) {
        if (!divLoaded_) return Refuse();
        const uint8_t command = static_cast<uint8_t>(ccob_[0] >> 8);
        const uint32_t global = static_cast<uint32_t>(ccob_[0] & 0xFF) << 16 | ccob_[1];
        Op op;
        op.global = global;
        uint32_t cycles = 0;
        switch (command) {
            case kProgramPhrase:
                if (ccobix_ != 5 || global % 8 || !env_.store.Holds(Memory::kProgram, global) ||
                    !env_.store.Holds(Memory::kProgram, global + 7))
                    return Refuse();
                if (fprot_ != 0xFF) {
                    fpviol_ = true;
                    return;
                }
                op.kind = Op::kPhrase;
                op.count = 8;
                cycles = env_.preset.times.program;
                break;
            case kProgramData:
                if (ccobix_ < 2 || ccobix_ > 5) return Refuse();
                op.count = env_.preset.dataBytesPerWord * (ccobix_ - 1u);
                if (global % env_.preset.dataBytesPerWord ||
                    !env_.store.Holds(Memory::kData, global) ||
                    !env_.store.Holds(Memory::kData, global + op.count - 1))
                    return Refuse();
                if (dfprot_ != 0xFF) {
                    fpviol_ = true;
                    return;
                }
                op.kind = Op::kData;
                cycles = env_.preset.times.dataWord * (ccobix_ - 1u);
                break;
            case kEraseAll:
            case kUnsecure:
                if (ccobix_ != 0) return Refuse();
                if (fprot_ != 0xFF || dfprot_ != 0xFF) {
                    fpviol_ = true;
                    return;
                }
                op.kind = command == kEraseAll ? Op::kEraseAll : Op::kUnsecure;
                cycles = env_.preset.times.eraseAll +
                         (command == kUnsecure ? env_.preset.times.program : 0);
                break;
            default:
                return Refuse();
        }
        const bool lowBytes = op.kind == Op::kData && env_.preset.dataBytesPerWord == 1;
        for (uint32_t i = 0; i < op.count; ++i) {
            const uint16_t word = ccob_[2 + (lowBytes ? i : i / 2)];
            op.bytes[i] = static_cast<uint8_t>(lowBytes || i % 2 ? word : word >> 8);
        }
        const double fclk = FclkHz();
        const uint64_t duration = DurationNs(cycles, fclk);
        op.untilNs = env_.stuck ? kNever : ns + duration;
        ++env_.counts.launches;
        env_.counts.flashBusyNs += duration;
        (op.kind == Op::kEraseAll || op.kind == Op::kUnsecure ? env_.counts.eraseFclkHz
                                                              : env_.counts.programFclkHz) =
            static_cast<uint32_t>(fclk);
        op_ = op;
    }

    void Settle(uint64_t ns) {
        if (op_.kind == Op::kNone || ns < op_.untilNs) return;
        FlashStore& s = env_.store;
        switch (op_.kind) {
            case Op::kPhrase:
            case Op::kData: {
                const Memory m = op_.kind == Op::kPhrase ? Memory::kProgram : Memory::kData;
                const uint32_t units = op_.count / UnitBytes(env_.preset, m);
                env_.counts.unitsProgrammed += units;
                env_.counts.unitsProgrammedTwice +=
                    s.ProgramBytes(m, op_.global, std::span(op_.bytes, op_.count));
                break;
            }
            case Op::kEraseAll:
            case Op::kUnsecure:
                s.Erase(Memory::kProgram);
                s.Erase(Memory::kData);
                ++env_.counts.erases;
                if (op_.kind == Op::kUnsecure) {
                    const uint8_t open = 0xFE;
                    s.ProgramBytes(Memory::kProgram, env_.preset.securityByte, std::span(&open, 1));
                }
                break;
            case Op::kNone:
                break;
        }
        op_ = {};
    }

    Op op_;
    uint8_t fclkdiv_ = 0;
    bool divLoaded_ = false;
    uint8_t ccobix_ = 0;
    uint16_t ccob_[6] = {};
    bool accerr_ = false, fpviol_ = false;
    uint8_t fprot_ = 0xFF, dfprot_ = 0xFF;
};

}  // namespace

uint64_t FlashModule::DurationNs(uint32_t cycles, double fclkHz) const {
    return fclkHz > 0 ? static_cast<uint64_t>(cycles * 1e9 / fclkHz) : 0;
}

std::unique_ptr<FlashModule> MakeCommandModule(const ModuleEnv& env) {
    return std::make_unique<CommandModule>(env);
}

}  // namespace sim::bdm
