#include "isp_chip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace sim::isppld {

namespace {
enum Instruction : uint32_t {
    kRowShift = 1,
    kDataShift = 2,
    kBulkErase = 3,
    kProgramFirst = 7,
    kProgramSecond = 8,
    kSecurity = 9,
    kReadFirst = 10,
    kReadSecond = 11,
    kLoadId = 17,
};
constexpr uint64_t kMsNs = 1000000;

size_t IdBits(IdLayout layout) {
    size_t n = 0;
    for (int w : FieldWidths(layout)) n += static_cast<size_t>(w);
    return n;
}
}  // namespace

IspChip::IspChip(const IspPreset& preset, IspEnv env)
    : preset_(preset),
      env_(std::move(env)),
      idle_(8),
      row_(static_cast<size_t>(preset.rows)),
      halfRow_(static_cast<size_t>(preset.halfRowFuses)),
      id_(IdBits(preset.layout)) {
    uint32_t magic = 0;
    std::memcpy(&magic, env_.store.data(), sizeof magic);
    if (magic != kStoreMagic) Format();
}

void IspChip::Format() {
    std::fill(env_.store.begin(), env_.store.end(), 1);
    std::memset(env_.store.data(), 0, kStoreHeaderBytes);
    std::memcpy(env_.store.data(), &kStoreMagic, sizeof kStoreMagic);
}

bool IspChip::CheckPower() {
    const bool on = env_.powered();
    if (on && !powered_) {
        state_ = IspState::kIdle;
        instruction_ = 0;
        idle_.Load(preset_.idleId);
        idPath_ = pulsing_ = clocked_ = false;
    }
    powered_ = on;
    return on;
}

int IspChip::Sdo() {
    return CheckPower() ? sdo_ : 0;
}

void IspChip::SclkEdge(bool rising, int mode, int sdi) {
    if (!CheckPower()) return;
    if (!rising) {
        if (state_ == IspState::kIdle) sdo_ = idle_.Out();
        if (state_ == IspState::kShift) sdo_ = static_cast<int>(instruction_ & 1);
        if (state_ == IspState::kExecute) sdo_ = DataPath().Out();
        return;
    }
    if (mode) {
        ChangeState(sdi);
        return;
    }
    switch (state_) {
        case IspState::kIdle:
            idle_.Shift(0);
            break;
        case IspState::kShift:
            instruction_ = ((instruction_ >> 1) | static_cast<uint32_t>(sdi & 1) << 4) & 0x1F;
            break;
        case IspState::kExecute:
            ExecuteClock(sdi);
            break;
    }
}

void IspChip::ChangeState(int sdi) {
    if (state_ == IspState::kExecute) EndPulse();
    if (!sdi) {
        state_ = IspState::kIdle;
        idle_.Load(preset_.idleId);
        return;
    }
    if (state_ == IspState::kShift) {
        state_ = IspState::kExecute;
        clocked_ = false;
        if (instruction_ != kDataShift && instruction_ != kLoadId) idPath_ = false;
    } else {
        state_ = IspState::kShift;
    }
}

void IspChip::ExecuteClock(int sdi) {
    const bool first = !clocked_;
    clocked_ = true;
    switch (instruction_) {
        case kRowShift:
            row_.Shift(sdi);
            break;
        case kDataShift:
            DataPath().Shift(sdi);
            break;
        case kReadFirst:
        case kReadSecond: {
            const int row = SelectedRow();
            if (!first) break;
            if (row < 0 || Secured()) {
                halfRow_.Fill(0);
                break;
            }
            const size_t c = static_cast<size_t>(preset_.halfRowFuses);
            const size_t half = instruction_ == kReadSecond ? 1 : 0;
            halfRow_.Load(Fuses().subspan((static_cast<size_t>(row) * 2 + half) * c, c));
            break;
        }
        case kLoadId: {
            if (!first) break;
            std::vector<uint8_t> bits;
            const auto widths = FieldWidths(preset_.layout);
            for (size_t f = 0; f < widths.size(); ++f)
                for (int b = 0; b < widths[f]; ++b) bits.push_back((preset_.fields[f] >> b) & 1);
            id_.Load(bits);
            idPath_ = true;
            break;
        }
        case kBulkErase:
        case kProgramFirst:
        case kProgramSecond:
        case kSecurity:
            if (!first) break;
            pulsing_ = true;
            pulseStart_ = env_.nowNs();
            break;
        default:
            break;
    }
}

int IspChip::SelectedRow() const {
    int row = -1;
    for (size_t i = 0; i < row_.Length(); ++i) {
        if (!row_.Bit(i)) continue;
        if (row >= 0) return -1;
        row = static_cast<int>(i);
    }
    return row;
}

bool IspChip::VccMatches() const {
    const int supplyClass = InfoOf(preset_).supplyClass;
    const double want = supplyClass == 5 ? 5.0 : supplyClass == 37 ? 3.3 : 0.0;
    return want == 0.0 || std::fabs(env_.vccVolts() - want) < 0.25;
}

uint64_t IspChip::RequiredNs(uint32_t instruction) const {
    const IspIdInfo info = InfoOf(preset_);
    if (instruction == kBulkErase)
        return (preset_.eraseMs ? preset_.eraseMs : kIspTimesMs[info.eraseIndex]) * kMsNs;
    return (preset_.programMs ? preset_.programMs : kIspTimesMs[7 + info.programIndex]) * kMsNs;
}

void IspChip::EndPulse() {
    if (!pulsing_) return;
    pulsing_ = false;
    // The programmer's delays are calibrated busy waits, good to a fraction of a percent.
    if ((env_.nowNs() - pulseStart_) * 100 < RequiredNs(instruction_) * 98) return;
    if (!VccMatches()) {
        ++vccRefusals_;
        return;
    }
    std::span<uint8_t> fuses = Fuses();
    switch (instruction_) {
        case kBulkErase:
            std::fill(fuses.begin(), fuses.end(), 1);
            env_.store[kSecurityByte] = 0;
            break;
        case kSecurity:
            env_.store[kSecurityByte] = 1;
            break;
        default: {
            const int row = SelectedRow();
            if (row < 0) break;
            const size_t c = static_cast<size_t>(preset_.halfRowFuses);
            const size_t half = instruction_ == kProgramSecond ? 1 : 0;
            std::span<uint8_t> part = fuses.subspan((static_cast<size_t>(row) * 2 + half) * c, c);
            for (size_t i = 0; i < c; ++i) part[i] &= static_cast<uint8_t>(halfRow_.Bit(i));
            break;
        }
    }
}

}  // namespace sim::isppld
