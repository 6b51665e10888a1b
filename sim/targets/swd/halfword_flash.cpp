#include "halfword_flash.h"

#include <algorithm>
#include <cstring>

namespace sim::swd {
using namespace hwreg;

namespace {
constexpr uint8_t kRdpLevel0 = 0xAA, kRdpLevel2 = 0xCC;
constexpr uint32_t kProtectionGroupBytes = 4096;  // one WRP bit
}  // namespace

void HalfWordFlashController::FactoryOptions(std::span<uint8_t> options) {
    for (size_t i = 0; i < kHalfWordOptionBytes; i += 2) {
        options[i] = i == 0 ? kRdpLevel0 : 0xFF;
        options[i + 1] = static_cast<uint8_t>(~options[i]);
    }
}

HalfWordFlashController::HalfWordFlashController(const FlashSpec& flash, std::span<uint8_t> store)
    : flash_(flash), layout_(Layout(flash)), store_(store, kMagic, layout_) {
    if (store_.TakeFresh()) FactoryOptions(store_.Region(kOptions));
    Reset();
}

// The option half-words as the chip loads them: each byte with its complement, else OPTERR and
// 0xFF (the read protection then at level 1).
void HalfWordFlashController::Reset() {
    const std::span<uint8_t> o = store_.Region(kOptions);
    uint8_t value[8];
    bool error = false;
    for (int i = 0; i < 8; ++i) {
        const bool ok = o[2 * i + 1] == static_cast<uint8_t>(~o[2 * i]);
        value[i] = ok ? o[2 * i] : 0xFF;
        error = error || !ok;
    }
    const bool rdpOk = o[1] == static_cast<uint8_t>(~o[0]);
    level_ = !rdpOk ? 1 : o[0] == kRdpLevel0 ? 0 : o[0] == kRdpLevel2 ? 2 : 1;
    const uint32_t rdprt = level_ == 2 ? 3 : static_cast<uint32_t>(level_);
    obr_ = (error ? kObrOpterr : 0) | rdprt << 1 | uint32_t(value[1]) << 8 |
           uint32_t(value[2]) << 16 | uint32_t(value[3]) << 24;
    wrpr_ =
        value[4] | uint32_t(value[5]) << 8 | uint32_t(value[6]) << 16 | uint32_t(value[7]) << 24;
    crLock_ = optLock_ = {};
    cr_ = sr_ = ar_ = acr_ = 0;
    op_ = {};
    resetRequest_ = leftLevelOne_ = false;
}

// Leaving level 1, by an option erase or by programming the level-0 byte, erases the flash
// first, once between two resets; the time it takes.
uint64_t HalfWordFlashController::LeaveLevelOne() {
    if (level_ != 1 || leftLevelOne_) return 0;
    leftLevelOne_ = true;
    std::span<uint8_t> flash = store_.Region(kFlash);
    std::memset(flash.data(), 0xFF, flash.size());
    return flash_.massEraseNs;
}

bool HalfWordFlashController::TakeResetRequest() {
    const bool r = resetRequest_;
    resetRequest_ = false;
    return r;
}

uint32_t HalfWordFlashController::FlashOffset(uint32_t addr) const {
    if (In(addr, flash_.base, flash_.flashBytes)) return addr - flash_.base;
    if (flash_.aliasAtZero && In(addr, 0, flash_.flashBytes)) return addr;
    return ~0u;
}

bool HalfWordFlashController::Owns(uint32_t addr) const {
    return FlashOffset(addr) != ~0u || In(addr, kHalfWordOptionBase, kHalfWordOptionBytes) ||
           FlashSizeWord(flash_, addr) || In(addr, kBase, 0x400);
}

uint32_t HalfWordFlashController::BootWord(uint32_t offset) const {
    if (offset + 4 > flash_.flashBytes) return 0;
    return LoadLe(store_.Region(kFlash).data() + offset, 4);
}

void HalfWordFlashController::Run(uint64_t nowNs, uint64_t ns) {
    op_.Start(nowNs, ns);
    if (faults_.optionBusy && (cr_ & (kCrOptpg | kCrOpter))) op_.never = true;
}

void HalfWordFlashController::Settle(uint64_t nowNs) {
    if (op_.TakeEnd(nowNs)) sr_ |= kSrEop;
}

bool HalfWordFlashController::PageProtected(uint32_t offset) const {
    const uint32_t bit = std::min<uint32_t>(offset / kProtectionGroupBytes, 31);
    return !(wrpr_ >> bit & 1);
}

BusReply HalfWordFlashController::Read(uint32_t addr, int size, uint64_t nowNs) {
    Settle(nowNs);
    if (In(addr, kBase, 0x400)) return ReadRegister(addr - kBase, nowNs);
    if (auto word = FlashSizeWord(flash_, addr))
        return {true, (*word >> (8 * (addr & 3))) & SizeMask(size), nowNs};
    if (In(addr, kHalfWordOptionBase, kHalfWordOptionBytes))
        return {true, LoadLe(store_.Region(kOptions).data() + (addr - kHalfWordOptionBase), size),
                nowNs};
    const uint32_t offset = FlashOffset(addr);
    if (level_ >= 1) return {false, 0, nowNs};
    const uint64_t at = op_.FreeAt(nowNs);
    return {true, LoadLe(store_.Region(kFlash).data() + offset, size), at};
}

BusReply HalfWordFlashController::Write(uint32_t addr, int size, uint32_t value, uint64_t nowNs) {
    Settle(nowNs);
    if (In(addr, kBase, 0x400)) {
        if (size != 4) return {false, 0, nowNs};
        return WriteRegister(addr - kBase, value, nowNs);
    }
    if (FlashSizeWord(flash_, addr)) return {true, 0, nowNs};
    if (In(addr, kHalfWordOptionBase, kHalfWordOptionBytes))
        return ProgramOption(addr, size, value, nowNs);
    return ProgramFlash(FlashOffset(addr), size, value, nowNs);
}

BusReply HalfWordFlashController::ReadRegister(uint32_t off, uint64_t nowNs) {
    uint32_t v = 0;
    switch (off) {
        case kAcr:
            v = acr_;
            break;
        case kSr:
            v = sr_ | faults_.errorFlags | (op_.Busy(nowNs) || faults_.busy ? kSrBsy : 0);
            break;
        case kCr:
            v = cr_ | (crLock_.locked ? kCrLock : 0) | (optLock_.locked ? 0 : kCrOptwre);
            break;
        case kAr:
            v = ar_;
            break;
        case kObr:
            v = obr_;
            break;
        case kWrpr:
            v = wrpr_;
            break;
        default:
            break;
    }
    return {true, v, nowNs};
}

BusReply HalfWordFlashController::WriteRegister(uint32_t off, uint32_t value, uint64_t nowNs) {
    switch (off) {
        case kAcr:
            acr_ = value & 0x37;
            break;
        case kKeyr:
            if (!crLock_.Key(value, kKey1, kKey2)) return {false, 0, nowNs};
            if (faults_.lockHeld) crLock_.locked = true;
            break;
        case kOptKeyr:
            if (crLock_.locked) break;
            if (!optLock_.Key(value, kKey1, kKey2)) return {false, 0, nowNs};
            if (faults_.optionLockHeld) optLock_.locked = true;
            break;
        case kSr:
            sr_ &= ~(value & (kSrPgerr | kSrWrprterr | kSrEop));
            break;
        case kCr: {
            if (crLock_.locked) break;
            const uint64_t at = op_.FreeAt(nowNs);  // CR waits for the running operation's end
            if (at == kNever) return {true, 0, kNever};
            Settle(at);
            WriteControl(value, at);
            return {true, 0, at};
        }
        case kAr:
            ar_ = value;
            break;
        default:
            break;
    }
    return {true, 0, nowNs};
}

void HalfWordFlashController::WriteControl(uint32_t value, uint64_t nowNs) {
    // OPTWRE is set by the option keys only; a write of 0 clears it.
    if (!(value & kCrOptwre)) optLock_.Lock();
    cr_ = value & (kCrPg | kCrPer | kCrMer | kCrOptpg | kCrOpter | 0x1400);
    if (value & kCrStrt) {
        std::span<uint8_t> flash = store_.Region(kFlash);
        if (value & kCrOpter) {
            if (!optLock_.locked) {
                std::span<uint8_t> o = store_.Region(kOptions);
                std::memset(o.data(), 0xFF, o.size());
                Run(nowNs, flash_.sectorEraseNs + LeaveLevelOne());
            }
        } else if (value & kCrMer) {
            if (level_ >= 1 || wrpr_ != 0xFFFFFFFF) {
                sr_ |= kSrWrprterr;
            } else {
                std::memset(flash.data(), 0xFF, flash.size());
                Run(nowNs, flash_.massEraseNs);
            }
        } else if (value & kCrPer) {
            const uint32_t offset = FlashOffset(ar_);
            if (offset == ~0u || level_ >= 1 || PageProtected(offset)) {
                sr_ |= kSrWrprterr;
            } else {
                const uint32_t page = offset - offset % flash_.pageBytes;
                std::memset(flash.data() + page, 0xFF, flash_.pageBytes);
                Run(nowNs, flash_.sectorEraseNs);
            }
        }
    }
    if (value & kCrOblLaunch) resetRequest_ = true;
    if (value & kCrLock) {
        crLock_.Lock();
        optLock_.Lock();
    }
}

BusReply HalfWordFlashController::ProgramFlash(uint32_t offset, int size, uint32_t value,
                                               uint64_t nowNs) {
    if (level_ >= 1) return {false, 0, nowNs};
    const uint64_t start = op_.FreeAt(nowNs);  // a write while busy waits for the end
    if (start == kNever) return {true, 0, kNever};
    Settle(start);
    if (!(cr_ & kCrPg) || size != 2) {
        sr_ |= kSrPgerr;
        return {true, 0, start};
    }
    uint8_t* p = store_.Region(kFlash).data() + offset;
    if (PageProtected(offset)) {
        sr_ |= kSrWrprterr;
    } else if (LoadLe(p, 2) != 0xFFFF) {
        sr_ |= kSrPgerr;
    } else {
        StoreLe(p, 2, value);
        Run(start, flash_.wordProgramNs);
    }
    return {true, 0, start};
}

BusReply HalfWordFlashController::ProgramOption(uint32_t addr, int size, uint32_t value,
                                                uint64_t nowNs) {
    const uint64_t start = op_.FreeAt(nowNs);
    if (start == kNever) return {true, 0, kNever};
    Settle(start);
    if (!(cr_ & kCrOptpg) || optLock_.locked || size != 2) {
        sr_ |= kSrPgerr;
        return {true, 0, start};
    }
    uint8_t* p = store_.Region(kOptions).data() + (addr - kHalfWordOptionBase);
    if (LoadLe(p, 2) != 0xFFFF) {
        sr_ |= kSrPgerr;
        return {true, 0, start};
    }
    const uint8_t byte = static_cast<uint8_t>(value);
    p[0] = byte;
    p[1] = static_cast<uint8_t>(~byte);  // the complement is the chip's own
    uint64_t ns = flash_.optionProgramNs;
    if (addr == kHalfWordOptionBase && byte == kRdpLevel0) ns += LeaveLevelOne();
    Run(start, ns);
    return {true, 0, start};
}

}  // namespace sim::swd
