#include "bmi_boot.h"

#include <algorithm>
#include <cstdio>

namespace uartboot {

namespace {
using sim::swd::ThumbRunner;
constexpr uint32_t kSramBase = 0x20000000, kSramBytes = 8u << 10, kStackReserve = 1024;
constexpr uint64_t kStartNs = 1'000'000;
constexpr uint8_t kAnswer = 0x5D, kAck = 0x01;
}  // namespace

BmiBoot::BmiBoot(sim::swd::CortexMChip& chip, BmiStats& stats, const BmiFaults& faults)
    : chip_(chip),
      flash_(dynamic_cast<sim::swd::BmiFlashController&>(chip.Flash())),
      stats_(stats),
      faults_(faults),
      sram_(kSramBytes, 0) {
    flash_.AttachSerial(this);
}

double BmiBoot::RomBaud() const {
    return 8e6 / (16.0 * 52);
}

void BmiBoot::PowerUp(uint64_t nowNs) {
    PowerOff(nowNs);
    const uint16_t index = flash_.Index();
    if ((index & 0xF) != 0 && (index & 0xF) != 0xF) return;  // starts the user's code
    ++stats_.romStarts;
    phase_ = Phase::kCommand;
}

void BmiBoot::PowerOff(uint64_t nowNs) {
    RunLoader(nowNs);  // what the loader did up to the moment its supply went
    phase_ = Phase::kOff;
    in_.clear();
    rx_.clear();
    tx_.Clear();
    idle_ = false;
    firstTx_ = true;
    std::fill(sram_.begin(), sram_.end(), 0);
}

void BmiBoot::Receive(const sim::UartByte& byte, const sim::UartFormat& format) {
    if (phase_ == Phase::kOff || phase_ == Phase::kStopped || faults_.silent) return;
    const bool framed = format.dataBits == 8 && format.parity == 'N';
    if (phase_ != Phase::kLoader) {
        if (!framed || !sim::UartRatesMatch(byte.baud, RomBaud())) {
            ++stats_.framingErrors;
            return;
        }
        RomByte(byte.value, byte.endNs);
        return;
    }
    RunLoader(byte.endNs);
    if (!framed || !sim::UartRatesMatch(byte.baud, flash_.Baud(byte.endNs))) {
        ++stats_.framingErrors;
        return;
    }
    rx_.push_back(byte);
    if (idle_) {
        cpuNs_ = std::max(cpuNs_, byte.endNs);
        idle_ = false;
    }
}

void BmiBoot::RomByte(uint8_t b, uint64_t at) {
    in_.push_back(b);
    switch (phase_) {
        case Phase::kCommand:
            if (in_.size() == 1 && b != 0x00) in_.clear();
            if (in_.size() < 2) return;
            if (b == 0x6C) {
                tx_.Send({faults_.romAnswer ? uint8_t{0x5C} : kAnswer}, at, RomBaud());
                phase_ = Phase::kLength;
            }
            in_.clear();
            return;
        case Phase::kLength: {
            if (in_.size() < 4) return;
            length_ = in_[0] | in_[1] << 8 | in_[2] << 16 | uint32_t{in_[3]} << 24;
            in_.clear();
            const bool fits = length_ > 0 && length_ <= kSramBytes - kStackReserve;
            tx_.Send({fits && !faults_.lengthAck ? kAck : uint8_t{0x00}}, at, RomBaud());
            phase_ = fits ? Phase::kImage : Phase::kCommand;
            return;
        }
        case Phase::kImage:
            if (in_.size() < length_) return;
            ++stats_.downloads;
            stats_.lastLength = length_;
            std::copy(in_.begin(), in_.end(), sram_.begin());
            in_.clear();
            tx_.Send({faults_.imageAck ? uint8_t{0x00} : kAck}, at, RomBaud());
            if (faults_.imageAck) {
                phase_ = Phase::kCommand;
                return;
            }
            ++stats_.loaderRuns;
            regs_.fill(0);
            regs_[13] = regs_[17] = kSramBase + kSramBytes;
            regs_[14] = 0xFFFFFFFF;
            regs_[15] = kSramBase;
            regs_[16] = 0x01000000;
            if (!runner_) runner_ = std::make_unique<ThumbRunner>(sram_, kSramBase, chip_, flash_);
            cpuNs_ = tx_.LineFreeNs() + kStartNs;
            codeKept_ = false;  // a new image
            idle_ = false;
            phase_ = Phase::kLoader;
            return;
        default:
            return;
    }
}

void BmiBoot::RunLoader(uint64_t untilNs) {
    while (phase_ == Phase::kLoader && !idle_ && cpuNs_ < untilNs) {
        const ThumbRunner::Result r = runner_->Run(regs_, cpuNs_, codeKept_);
        codeKept_ = true;
        cpuNs_ += std::max<uint64_t>(r.ns, ThumbRunner::kCycleNs);
        if (r.end == ThumbRunner::End::kBreakpoint || r.end == ThumbRunner::End::kFault) {
            ++stats_.loaderFaults;
            phase_ = Phase::kStopped;
        } else if (r.end == ThumbRunner::End::kWaiting && r.wakeNs) {
            cpuNs_ = std::max(cpuNs_, r.wakeNs);
        } else if (r.end == ThumbRunner::End::kWaiting) {
            if (rx_.empty())
                idle_ = true;
            else
                cpuNs_ = std::max(cpuNs_, rx_.front().endNs);
        }
    }
}

bool BmiBoot::Next(uint64_t nowNs, sim::UartByte& out) {
    RunLoader(nowNs);
    return tx_.Next(nowNs, out);
}

bool BmiBoot::Received(uint64_t nowNs) {
    return !rx_.empty() && rx_.front().endNs <= nowNs;
}

uint8_t BmiBoot::Take(uint64_t nowNs) {
    if (!Received(nowNs)) return 0;
    const uint8_t b = rx_.front().value;
    rx_.pop_front();
    return b;
}

bool BmiBoot::TxFree(uint64_t nowNs) {
    return TxFreeAt() <= nowNs;
}

uint64_t BmiBoot::TxFreeAt() {
    const uint64_t frame = sim::UartFrameNs(sim::UartFormat{}, txBaud_);
    return tx_.LineFreeNs() > frame ? tx_.LineFreeNs() - frame : 0;
}

void BmiBoot::Transmit(uint8_t b, uint64_t nowNs, double baud) {
    if (firstTx_ && faults_.readyByte) b = 0x5B;
    firstTx_ = false;
    txBaud_ = baud;
    tx_.Send({b}, nowNs, baud);
}

}  // namespace uartboot
