#include "fpga_chip.h"

#include <algorithm>

namespace sim::jtag {

const FpgaOpcodes& OpcodesOf(Personality personality) {
    return personality == Personality::kFixedOp ? kFixedOpCodes : kOpTableCodes;
}

namespace {
void Copy(std::span<const uint8_t> from, ShiftChain& to) {
    to.Load(from);
}
}  // namespace

FpgaChip::FpgaChip(const JtagPreset& preset, std::span<uint8_t> store, Clock clock,
                   FpgaFaults faults)
    : preset_(preset),
      codes_(OpcodesOf(preset.personality)),
      store_(preset, store),
      clock_(std::move(clock)),
      faults_(faults),
      bypass_(1, [](ShiftChain& c) { c.Load(0); }) {
    const FpgaOpcodes& op = codes_;
    const auto rowBits = static_cast<size_t>(preset.rowBits);
    Add(op.idcode, 32, [this](ShiftChain& c) { c.Load(preset_.idcode); });
    Add(
        op.preload, static_cast<size_t>(preset.bsrBits), [](ShiftChain& c) { c.Fill(0); },
        [this](const ShiftChain&, size_t shifts) {
            preloaded_ = shifts == static_cast<size_t>(preset_.bsrBits);
        });
    Add(op.busyFlag, 1, [this](ShiftChain& c) { c.Load(Busy() != codes_.readyIsOne ? 1 : 0); });
    Add(op.status, 1, [this](ShiftChain& c) { c.Load(StatusBit() ? 1 : 0); });
    if (op.operands) {
        auto operand = [this](int want, auto act) {
            return [this, want, act](const ShiftChain& c, size_t shifts) {
                if (shifts == 8 && static_cast<int>(c.Value()) == want) act(c);
            };
        };
        Add(
            op.enable, 8, [](ShiftChain& c) { c.Load(0); },
            operand(0x08, [this](const ShiftChain&) {
                enabled_ = preloaded_;
                if (enabled_) error_ = false;
            }));
        Add(
            op.addressInit, 8, [](ShiftChain& c) { c.Load(0); },
            operand(0x0C, [this](const ShiftChain&) {
                if (enabled_) address_ = 0;
            }));
        Add(
            op.erase, 8, [](ShiftChain& c) { c.Load(0); },
            [this](const ShiftChain& c, size_t shifts) {
                const uint64_t bits = c.Value();
                if (MayOperate(shifts == 8 && (bits & 0x0E) != 0 && (bits & ~0x0Eull) == 0))
                    Erase(bits & 0x04, bits & 0x02, bits & 0x08);
            });
    }
    Add(
        op.programRow, rowBits, [](ShiftChain& c) { c.Fill(0); },
        [this](const ShiftChain& c, size_t shifts) {
            if (!MayOperate(shifts == static_cast<size_t>(preset_.rowBits) &&
                            address_ < preset_.rows))
                return;
            Program(store_.Row(address_++), c, false);
            StartBusy(preset_.rowProgramNs);
        });
    Add(
        op.readRow, rowBits,
        [this](ShiftChain& c) {
            if (enabled_ && address_ < preset_.rows && !hidden_) {
                Copy(store_.Row(address_), c);
            } else {
                c.Fill(0);
            }
        },
        [this](const ShiftChain&, size_t) {
            if (enabled_) ++address_;
        });
    // The user code reads without configuration access, as USERCODE does.
    Add(op.readUser, kUserCodeBits, [this](ShiftChain& c) { Copy(store_.UserCode(), c); });
    struct Part {
        int program, read;
        std::span<uint8_t> bits;
        bool clears;
        uint64_t busyNs;
    };
    const Part parts[] = {
        {op.programUser, kNoOpcode, store_.UserCode(), false, preset.userProgramNs},
        {op.programFeatureRow, op.readFeatureRow, store_.FeatureRow(), false,
         preset.featureProgramNs},
        {op.programFeatureBits, op.readFeatureBits, store_.FeatureBits(), false,
         preset.featureProgramNs},
        {op.programControlRow, op.readControlRow, store_.ControlRow(), false,
         preset.featureProgramNs},
        {op.programExtra, op.readExtra, store_.Extra(), true, preset.featureProgramNs},
    };
    for (const Part& p : parts) {
        Add(
            p.program, p.bits.size(), [](ShiftChain& c) { c.Fill(0); },
            [this, p](const ShiftChain& c, size_t shifts) {
                if (!MayOperate(shifts == p.bits.size())) return;
                Program(p.bits, c, p.clears);
                StartBusy(p.busyNs);
            });
        Add(p.read, p.bits.size(), [this, p](ShiftChain& c) {
            if (enabled_) {
                Copy(p.bits, c);
            } else {
                c.Fill(p.clears ? 1 : 0);
            }
        });
    }
}

void FpgaChip::Add(int code, size_t length, FieldRegister::CaptureFn capture,
                   FieldRegister::UpdateFn update) {
    if (code == kNoOpcode || length == 0) return;
    registers_[code] =
        std::make_unique<FieldRegister>(length, std::move(capture), std::move(update));
}

uint32_t FpgaChip::IrCapture() {
    return 0x01 | (store_.Header().done ? 0x04 : 0);
}

DataRegister& FpgaChip::Register(uint32_t instruction) {
    auto it = registers_.find(static_cast<int>(instruction));
    return it == registers_.end() ? bypass_ : *it->second;
}

void FpgaChip::InstructionUpdated(uint32_t instruction) {
    const int code = static_cast<int>(instruction);
    const FpgaOpcodes& op = codes_;
    if (code == op.disable) {
        enabled_ = false;
        return;
    }
    if (code == op.programDone) {
        if (MayOperate(true) && !faults_.noDone) store_.Header().done = 1;
        return;
    }
    if (code == op.security) {
        if (MayOperate(true)) store_.Header().security = 1;
        return;
    }
    if (op.operands) return;
    if (code == op.enable) {
        enabled_ = preloaded_;
        if (enabled_) error_ = false;
    } else if (code == op.addressInit) {
        if (enabled_) address_ = 0;
    } else if (code == op.erase) {
        if (MayOperate(true)) Erase(true, true, true);
    } else if (code == op.eraseExtra) {
        if (!MayOperate(true)) return;
        std::fill(store_.Extra().begin(), store_.Extra().end(), 1);
        StartBusy(preset_.eraseNs);
    }
}

void FpgaChip::PowerUp() {
    preloaded_ = enabled_ = error_ = everBusy_ = false;
    address_ = 0;
    busyUntil_ = 0;
    hidden_ = store_.Header().security != 0;
}

bool FpgaChip::Busy() const {
    if (faults_.stuckBusy && everBusy_) return true;
    return clock_() < busyUntil_;
}

void FpgaChip::StartBusy(uint64_t ns) {
    everBusy_ = true;
    busyUntil_ = clock_() + ns;
}

bool FpgaChip::MayOperate(bool shiftedWhole) {
    const bool ok = enabled_ && shiftedWhole && !Busy();
    if (!ok) error_ = true;
    return ok;
}

void FpgaChip::Program(std::span<uint8_t> part, const ShiftChain& bits, bool clears) {
    for (size_t i = 0; i < part.size(); ++i) {
        if (clears) {
            part[i] &= static_cast<uint8_t>(bits.Bit(i));
        } else {
            part[i] |= static_cast<uint8_t>(bits.Bit(i));
        }
    }
}

void FpgaChip::Erase(bool rows, bool features, bool user) {
    auto zero = [](std::span<uint8_t> s) { std::fill(s.begin(), s.end(), 0); };
    if (rows) {
        zero(store_.Rows());
        zero(store_.ControlRow());
        store_.Header().done = 0;
        store_.Header().security = 0;
        hidden_ = false;
    }
    if (features) {
        zero(store_.FeatureRow());
        zero(store_.FeatureBits());
    }
    if (user) zero(store_.UserCode());
    StartBusy(preset_.eraseNs);
}

}  // namespace sim::jtag
