#include "fpi.h"

#include <algorithm>

namespace sim::c2 {

namespace {
enum Command : uint8_t { kDeviceErase = 0x03, kBlockRead = 0x06, kBlockWrite = 0x07 };
enum Answer : uint8_t { kInvalid = 0x00, kFailed = 0x02, kOk = 0x0D };
constexpr uint8_t kArming[3] = {0xDE, 0xAD, 0xA5};
}  // namespace

Fpi::Fpi(const C2Preset& preset, std::span<uint8_t> flash, const FpiFaults& faults,
         FpiCounts* counts)
    : preset_(preset), flash_(flash), faults_(faults), counts_(*counts) {
    Reset();
}

void Fpi::Reset() {
    running_ = erasing_ = inBusy_ = outReady_ = false;
    step_ = Step::kCommand;
    lock_ = flash_[preset_.lockByte];
}

void Fpi::Start(uint64_t at) {
    running_ = true;
    startAt_ = freeAt_ = outReadAt_ = at;
    inBusy_ = false;
}

void Fpi::HostWrite(uint8_t value, uint64_t now) {
    Advance(now);
    if (inBusy_) ++counts_.misuse;
    in_ = value;
    inBusy_ = true;
    inAt_ = now;
}

uint8_t Fpi::HostRead(uint64_t now) {
    Advance(now);
    if (!outReady_) ++counts_.misuse;
    outReady_ = false;
    outReadAt_ = now;
    return out_;
}

uint8_t Fpi::Status(uint64_t now) {
    Advance(now);
    return static_cast<uint8_t>((outReady_ ? 1 : 0) | (inBusy_ || faults_.busyStuck ? 2 : 0));
}

bool Fpi::TakeFlashError() {
    const bool error = flashError_;
    flashError_ = false;
    return error;
}

bool Fpi::PageLocked(uint32_t address) const {
    if (lock_ == 0xFF) return false;
    const uint32_t page = address / preset_.pageBytes;
    return page < static_cast<uint8_t>(~lock_) || page == preset_.lockByte / preset_.pageBytes;
}

bool Fpi::RangeOpen(uint32_t address, uint32_t count) const {
    if (address + count > preset_.flashBytes) return false;
    for (uint32_t a = address; a < address + count; a += preset_.pageBytes - a % preset_.pageBytes)
        if (PageLocked(a)) return false;
    return true;
}

void Fpi::Answer(uint8_t value) {
    if (faults_.noAnswer) return;
    out_ = value;
    outReady_ = true;
}

// Runs the FPI up to now, one event at a time, each at its own moment.
void Fpi::Advance(uint64_t now) {
    while (running_ && !flashError_) {
        if (erasing_) {
            if (now < eraseEnd_) return;
            std::fill(flash_.begin(), flash_.begin() + preset_.flashBytes, 0xFF);
            lock_ = 0xFF;
            erasing_ = false;
            freeAt_ = eraseEnd_;
            step_ = Step::kCommand;
            Answer(kOk);
            continue;
        }
        if (step_ == Step::kRead) {
            if (outReady_) return;
            const uint64_t at = std::max(outReadAt_, freeAt_) + preset_.fpiByteNs;
            if (at > now) return;
            freeAt_ = at;
            Answer(flash_[address_++]);
            if (--left_ == 0) step_ = Step::kCommand;
            continue;
        }
        if (!inBusy_) return;
        uint64_t done = std::max({inAt_, freeAt_, startAt_}) + preset_.fpiByteNs;
        if (step_ == Step::kWrite) done += preset_.byteProgramNs;
        if (done > now) return;
        inBusy_ = false;
        freeAt_ = done;
        Take(in_, done);
    }
}

void Fpi::Take(uint8_t value, uint64_t at) {
    switch (step_) {
        case Step::kCommand:
            command_ = value;
            if (value == kBlockRead || value == kBlockWrite) {
                if (faults_.refuseBlocks) return Answer(kInvalid);
                step_ = Step::kAddrHigh;
                return Answer(kOk);
            }
            if (value == kDeviceErase) {
                if (faults_.eraseRefused) return Answer(kFailed);
                step_ = Step::kArm;
                armed_ = 0;
                return Answer(kOk);
            }
            return Answer(kInvalid);
        case Step::kAddrHigh:
            address_ = static_cast<uint32_t>(value) << 8;
            step_ = Step::kAddrLow;
            return;
        case Step::kAddrLow:
            address_ |= value;
            step_ = Step::kLength;
            return;
        case Step::kLength:
            return TakeLength(value);
        case Step::kWrite:
            flash_[address_++] &= value;
            if (--left_ == 0) {
                step_ = Step::kCommand;
                Answer(kOk);
            }
            return;
        case Step::kArm:
            if (value != kArming[armed_]) {
                step_ = Step::kCommand;
                return Answer(kFailed);
            }
            if (++armed_ < 3) return;
            if (!monitor_) {
                flashError_ = true;
                return;
            }
            erasing_ = true;
            eraseEnd_ = at + preset_.deviceEraseNs;
            return;
        case Step::kRead:
            return;  // not taken while a block read runs
    }
}

void Fpi::TakeLength(uint8_t value) {
    left_ = value ? value : 256;
    step_ = Step::kCommand;
    if (!RangeOpen(address_, left_)) return Answer(kFailed);
    if (command_ == kBlockWrite && !monitor_) {
        flashError_ = true;
        return;
    }
    if (command_ == kBlockRead) ++counts_.blockReads;
    step_ = command_ == kBlockRead ? Step::kRead : Step::kWrite;
    Answer(kOk);
}

}  // namespace sim::c2
