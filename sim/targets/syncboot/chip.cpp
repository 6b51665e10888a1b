#include "chip.h"

#include <algorithm>

namespace syncboot {

namespace {

constexpr uint8_t kIdCheck = 0xF5, kReadStatus = 0x70, kClearStatus = 0x50;
constexpr uint8_t kPageProgram = 0x41, kPageRead = 0xFF, kLockProgram = 0x77;
constexpr uint8_t kLockStatus = 0x71, kLockDisable = 0x75, kBlockErase = 0x20, kConfirm = 0xD0;
constexpr uint8_t kReady = 0x80, kEraseError = 0x20, kProgramError = 0x10;
constexpr uint8_t kIdVerified = 0x0C, kIdMismatch = 0x04;
// The ID check's own address and length bytes: 0x0FFFDF, 7 bytes.
constexpr uint8_t kIdHead[] = {0xDF, 0xFF, 0x0F, kIdSize};

// Parameter bytes after each command byte.
size_t ParamCount(uint8_t command) {
    switch (command) {
        case kIdCheck:
            return sizeof kIdHead + kIdSize;
        case kPageProgram:
            return 2 + kPageSize;
        case kPageRead:
        case kLockStatus:
            return 2;
        case kLockProgram:
        case kBlockErase:
            return 3;
        default:
            return 0;
    }
}

}  // namespace

Chip::Chip(const Preset& preset, std::span<uint8_t> flash, std::span<uint8_t> locks, Stats& stats,
           const Options& options)
    : preset_(preset), flash_(flash), locks_(locks), stats_(stats), options_(options) {}

void Chip::PowerUp(uint64_t nowNs) {
    powered_ = true;
    inReset_ = true;
    bootMode_ = false;
    busyFrom_ = nowNs;
}

void Chip::PowerDown() {
    powered_ = false;
    bootMode_ = false;
}

void Chip::ResetLine(bool high, bool modeHigh, uint64_t nowNs) {
    if (!powered_) return;
    if (!high) {
        inReset_ = true;
        bootMode_ = false;
        busyFrom_ = nowNs;
        return;
    }
    if (!inReset_) return;
    inReset_ = false;
    bootMode_ = modeHigh;
    if (!bootMode_) return;
    ++stats_.bootEntries;
    idVerified_ = false;
    lockChecking_ = true;
    idResult_ = errors_ = 0;
    op_ = Op::kNone;
    opStuck_ = false;
    bit_ = 0;
    in_ = 0;
    sending_ = false;
    dataOut_ = true;
    out_.clear();
    need_ = 0;
    busyUntil_ = nowNs + preset_.timing.startupNs;
}

bool Chip::Busy(uint64_t nowNs) const {
    if (!bootMode_ || options_.busyStuck) return true;
    if (options_.busyBeforeOut && !out_.empty()) return true;
    return nowNs >= busyFrom_ && nowNs < busyUntil_;
}

void Chip::ClockEdge(bool rising, bool dataIn, uint64_t nowNs) {
    if (!powered_ || !bootMode_) return;
    if (Busy(nowNs)) {
        ++stats_.clocksWhileBusy;
        return;
    }
    if (!rising) {
        if (bit_ == 0) sending_ = !out_.empty();
        if (sending_) dataOut_ = (out_.front() >> bit_ & 1) != 0;
        return;
    }
    if (!sending_) in_ = static_cast<uint8_t>(in_ | (dataIn ? 1 : 0) << bit_);
    if (++bit_ < 8) return;
    bit_ = 0;
    busyFrom_ = nowNs + preset_.timing.busyDelayNs;
    busyUntil_ = std::max(busyUntil_, busyFrom_ + preset_.timing.byteBusyNs);
    if (sending_) {
        out_.pop_front();
        sending_ = false;
        return;
    }
    const uint8_t b = in_;
    in_ = 0;
    ByteIn(b, nowNs);
}

void Chip::ByteIn(uint8_t b, uint64_t nowNs) {
    if (need_ > 0) {
        params_.push_back(b);
        if (--need_ == 0) Execute(nowNs);
        return;
    }
    command_ = b;
    params_.clear();
    need_ = ParamCount(b);
    if (need_ == 0) Execute(nowNs);
}

void Chip::Execute(uint64_t nowNs) {
    if (command_ == kReadStatus) {
        out_.push_back(Srd(nowNs));
        out_.push_back(idResult_);
        return;
    }
    if (command_ == kClearStatus) {
        errors_ = 0;
        return;
    }
    if (command_ == kIdCheck) {
        ++stats_.idChecks;
        const bool head = std::equal(std::begin(kIdHead), std::end(kIdHead), params_.begin());
        bool blank = true, match = head;
        for (int i = 0; i < kIdSize; ++i) {
            const uint8_t own = flash_[preset_.idAddresses[i] - preset_.flashStart];
            blank = blank && own == 0xFF;
            match = match && own == params_[sizeof kIdHead + i];
        }
        idVerified_ = match || (head && blank && preset_.blankTakesAnyId);
        idResult_ = idVerified_ ? kIdVerified : kIdMismatch;
        if (idVerified_) ++stats_.idMatches;
        return;
    }
    if (!idVerified_) return;  // taken off the line, but not obeyed
    switch (command_) {
        case kPageRead: {
            const uint32_t page = PageAddress();
            ++stats_.pagesRead;
            for (uint32_t i = 0; i < kPageSize; ++i) {
                const uint32_t a = page + i;
                const bool inFlash = a >= preset_.flashStart && a < preset_.flashEnd;
                out_.push_back(inFlash ? flash_[a - preset_.flashStart] : uint8_t{0xFF});
            }
            return;
        }
        case kPageProgram: {
            const uint32_t page = PageAddress();
            const int block = BlockOf(page);
            StartOp(Op::kProgram, nowNs, preset_.timing.pageProgramNs);
            if (block < 0 || Locked(block)) {
                errors_ |= kProgramError;
                return;
            }
            ++stats_.pagesProgrammed;
            uint8_t* p = &flash_[page - preset_.flashStart];
            const uint8_t* data = &params_[2];
            for (uint32_t i = 0; i < kPageSize; ++i) p[i] &= data[i];
            if (!std::equal(data, data + kPageSize, p)) errors_ |= kProgramError;
            return;
        }
        case kLockStatus: {
            const int block = BlockOf(PageAddress());
            const bool unlocked = block < 0 || locks_[block] != 0;
            out_.push_back(unlocked ? 0xFF : 0xBF);
            return;
        }
        case kLockDisable:
            lockChecking_ = false;
            return;
        case kLockProgram:
        case kBlockErase: {
            const int block = BlockOf(PageAddress());
            const bool erase = command_ == kBlockErase;
            StartOp(erase ? Op::kErase : Op::kLock, nowNs,
                    erase ? preset_.timing.eraseNs : preset_.timing.lockProgramNs);
            if (params_[2] != kConfirm || block < 0) {
                errors_ |= kEraseError | kProgramError;  // a command sequence error
                return;
            }
            if (!erase) {
                ++stats_.lockPrograms;
                locks_[block] = 0;
                return;
            }
            if (Locked(block)) {
                errors_ |= kEraseError;
                return;
            }
            ++stats_.erases;
            const Block& b = preset_.blocks[block];
            std::fill_n(&flash_[b.start - preset_.flashStart], b.size, 0xFF);
            locks_[block] = 0xFF;
            return;
        }
        default:
            return;
    }
}

void Chip::StartOp(Op op, uint64_t nowNs, uint64_t durationNs) {
    op_ = op;
    opDoneNs_ = nowNs + durationNs;
    opStuck_ = (op == Op::kProgram && options_.programStuck) ||
               (op == Op::kLock && options_.lockStuck) || (op == Op::kErase && options_.eraseStuck);
    busyUntil_ = std::max(busyUntil_, opDoneNs_);
}

uint8_t Chip::Srd(uint64_t nowNs) const {
    const bool ready = op_ == Op::kNone || (!opStuck_ && nowNs >= opDoneNs_);
    return static_cast<uint8_t>((ready ? kReady : 0) | errors_);
}

int Chip::BlockOf(uint32_t address) const {
    for (size_t i = 0; i < preset_.blocks.size(); ++i) {
        const Block& b = preset_.blocks[i];
        if (address >= b.start && address - b.start < b.size) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace syncboot
