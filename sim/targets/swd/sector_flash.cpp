#include "sector_flash.h"

#include <algorithm>
#include <cstring>

#include "sector_flash_layout.h"

namespace sim::swd {
using namespace flashreg;

SectorFlashController::SectorFlashController(const FlashSpec& flash, std::span<uint8_t> store)
    : flash_(flash), store_(store, flash.flashBytes) {
    Reset();
}

uint32_t SectorFlashController::Unaliased(uint32_t addr) const {
    return In(addr, 0, flash_.flashBytes) ? addr + kFlashBase : addr;
}

bool SectorFlashController::Owns(uint32_t addr) const {
    return In(addr, 0, flash_.flashBytes) || In(addr, kFlashBase, flash_.flashBytes) ||
           In(addr, kOtpBase, kOtpBytes) || In(addr, kOtpLockBase, kOtpLockBytes) ||
           FlashSizeWord(flash_, addr) || In(addr, kOptionBase1, 16) ||
           (flash_.dualBank && In(addr, kOptionBase2, 16)) || In(addr, kBase, 0x400);
}

void SectorFlashController::Reset() {
    loaded_ = store_.Options();
    crLock_ = optLock_ = {};
    acr_ = cr_ = sr_ = 0;
    neverDone_ = eopPending_ = false;
    optcr_ = (uint32_t(loaded_.extra) << 28) | (uint32_t(loaded_.nwrp1) << 16) |
             (uint32_t(loaded_.rdp) << 8) | loaded_.user;
    optcr1_ = flash_.dualBank ? uint32_t(loaded_.nwrp2) << 16 : 0;
}

void SectorFlashController::PowerLost(uint64_t nowNs) {
    if (pending_.at && nowNs < pending_.untilNs) {
        // Half the bits that were to be cleared made it: never the value asked for.
        const uint32_t cleared = pending_.before & ~pending_.after;
        uint32_t applied = 0;
        int rank = 0;
        for (int bit = 0; bit < 32; ++bit) {
            if (!(cleared >> bit & 1)) continue;
            if (rank++ % 2 == 1) applied |= 1u << bit;
        }
        StoreLe(pending_.at, pending_.size, pending_.before & ~applied);
    }
    pending_ = {};
}

uint32_t SectorFlashController::BootWord(uint32_t offset) const {
    if (offset + 4 > flash_.flashBytes) return 0;
    return LoadLe(store_.Flash().data() + offset, 4);
}

uint8_t* SectorFlashController::Cell(uint32_t addr, bool& isFlash) {
    isFlash = In(addr, kFlashBase, flash_.flashBytes);
    if (isFlash) return store_.Flash().data() + (addr - kFlashBase);
    if (In(addr, kOtpBase, kOtpBytes)) return store_.Otp().data() + (addr - kOtpBase);
    if (In(addr, kOtpLockBase, kOtpLockBytes))
        return store_.OtpLock().data() + (addr - kOtpLockBase);
    return nullptr;
}

uint32_t SectorFlashController::OptionWord(uint32_t addr) const {
    const OptionBytes o = store_.Options();
    const uint32_t word = addr & ~3u;
    if (word == kOptionBase1) return 0xFFFF0000u | uint32_t(o.rdp) << 8 | o.user;
    if (word == kOptionBase1 + 8) return 0xFFFF0000u | uint32_t(o.extra) << 12 | o.nwrp1;
    if (word == kOptionBase2 + 8) return 0xFFFF0000u | o.nwrp2;
    return 0xFFFFFFFFu;
}

void SectorFlashController::Run(uint64_t nowNs, uint64_t ns) {
    busyUntil_ = nowNs + ns;
    if (cr_ & kCrEopie) eopPending_ = true;
}

void SectorFlashController::Settle(uint64_t nowNs) {
    if (eopPending_ && !Busy(nowNs)) {
        sr_ |= kSrEop;
        eopPending_ = false;
    }
}

void SectorFlashController::Error(uint32_t flag) {
    sr_ |= flag;
    if (cr_ & kCrErrie) sr_ |= kSrOperr;
}

BusReply SectorFlashController::Read(uint32_t addr, int size, uint64_t nowNs) {
    addr = Unaliased(addr);
    Settle(nowNs);
    if (In(addr, kBase, 0x400)) return ReadRegister(addr - kBase, nowNs);
    uint32_t word = 0;
    if (In(addr, kOptionBase1, 16) || In(addr, kOptionBase2, 16)) {
        word = OptionWord(addr);
    } else if (auto sizeWord = FlashSizeWord(flash_, addr)) {
        word = *sizeWord;
    } else {
        bool isFlash = false;
        uint8_t* p = Cell(addr, isFlash);
        if (!p || (isFlash && RdpLevel(loaded_.rdp) >= 1)) return {false, 0, nowNs};
        return {true, LoadLe(p, size), FreeAt(nowNs)};
    }
    return {true, (word >> (8 * (addr & 3))) & SizeMask(size), nowNs};
}

BusReply SectorFlashController::Write(uint32_t addr, int size, uint32_t value, uint64_t nowNs) {
    addr = Unaliased(addr);
    Settle(nowNs);
    if (In(addr, kBase, 0x400)) {
        if (size != 4) return {false, 0, nowNs};
        return WriteRegister(addr - kBase, value, nowNs);
    }
    if (In(addr, kOptionBase1, 16) || In(addr, kOptionBase2, 16) || FlashSizeWord(flash_, addr))
        return {true, 0, nowNs};
    return Program(addr, size, value, nowNs);
}

BusReply SectorFlashController::ReadRegister(uint32_t off, uint64_t nowNs) const {
    uint32_t v = 0;
    switch (off) {
        case kAcr:
            v = acr_;
            break;
        case kSr:
            v = sr_ | faults_.errorFlags | (Busy(nowNs) || faults_.busy ? kSrBsy : 0);
            break;
        case kCr:
            v = cr_ | (crLock_.locked ? kCrLock : 0);
            break;
        case kOptCr:
            v = (optcr_ & ~3u) | (optLock_.locked ? 1u : 0u);
            break;
        case kOptCr1:
            v = optcr1_;
            break;
        default:
            break;
    }
    return {true, v, nowNs};
}

BusReply SectorFlashController::WriteRegister(uint32_t off, uint32_t value, uint64_t nowNs) {
    switch (off) {
        case kAcr:
            acr_ = value & 0x1F0F;
            break;
        case kKeyr:
            if (!crLock_.Key(value, kKey1, kKey2)) return {false, 0, nowNs};
            if (faults_.lockHeld) crLock_.locked = true;
            break;
        case kOptKeyr:
            if (!optLock_.Key(value, kOptKey1, kOptKey2)) return {false, 0, nowNs};
            if (faults_.optionLockHeld) optLock_.locked = true;
            break;
        case kSr:
            sr_ &= ~(value & 0x1F3);
            break;
        case kCr: {
            if (crLock_.locked) break;
            // CR takes no write while an operation runs: the bus stalls until its end.
            const uint64_t at = FreeAt(nowNs);
            if (at == kNever) return {true, 0, kNever};
            Settle(at);
            WriteControl(value, at);
            return {true, 0, at};
        }
        case kOptCr:
            if (optLock_.locked) break;
            optcr_ = value & ~3u;
            if (value & kOptStrt) {
                if (Busy(nowNs))
                    Error(kSrPgserr);  // not started
                else
                    StartOptionProgramming(nowNs);
            }
            if (value & kOptLock) optLock_.locked = true;  // applied first, then locked
            break;
        case kOptCr1:
            if (!optLock_.locked && flash_.dualBank) optcr1_ = value & 0x0FFF0000;
            break;
        default:
            break;
    }
    return {true, 0, nowNs};
}

bool SectorFlashController::SectorWriteProtected(int sector) const {
    const uint16_t nwrp = sector < 12 ? loaded_.nwrp1 : loaded_.nwrp2;
    return !(nwrp >> (sector % 12) & 1);
}

void SectorFlashController::WriteControl(uint32_t value, uint64_t nowNs) {
    cr_ = value & 0x0301FFFF & ~kCrStrt;
    if (value & kCrStrt) {
        if (value & kCrSer) {
            const uint32_t snb = (value >> 3) & 0x1F;
            const int sector = (snb & 0x10) ? 12 + (snb & 0x0F) : static_cast<int>(snb);
            auto span = (snb & 0x0F) > 11 ? std::nullopt : SectorByIndex(flash_, sector);
            if (!span) {
                Error(kSrPgserr);
            } else if (SectorWriteProtected(sector) || RdpLevel(loaded_.rdp) >= 1) {
                Error(kSrWrperr);
            } else {
                std::memset(store_.Flash().data() + span->start, 0xFF, span->bytes);
                Run(nowNs, (span->bytes >> 10) * flash_.sectorEraseNs);
            }
        } else if (value & (kCrMer | kCrMer1)) {
            const uint32_t half = flash_.dualBank ? flash_.flashBytes / 2 : flash_.flashBytes;
            const bool bank1 = value & kCrMer, bank2 = flash_.dualBank && (value & kCrMer1);
            const bool protected1 = bank1 && loaded_.nwrp1 != 0x0FFF;
            const bool protected2 = bank2 && loaded_.nwrp2 != 0x0FFF;
            if (protected1 || protected2 || RdpLevel(loaded_.rdp) >= 1) {
                Error(kSrWrperr);
            } else {
                if (bank1) std::memset(store_.Flash().data(), 0xFF, half);
                if (bank2) std::memset(store_.Flash().data() + half, 0xFF, half);
                Run(nowNs, flash_.massEraseNs);
            }
        }
    }
    if (value & kCrLock) {
        crLock_.locked = true;  // the other bits of this write were applied first
    }
}

void SectorFlashController::StartOptionProgramming(uint64_t nowNs) {
    const OptionBytes now = store_.Options();
    busyUntil_ = nowNs + flash_.optionProgramNs;
    if (faults_.optionBusy) neverDone_ = true;
    if (RdpLevel(now.rdp) == 2) return;  // level 2 freezes the option bytes for good
    OptionBytes next;
    next.user = optcr_ & 0xFC;
    next.rdp = (optcr_ >> 8) & 0xFF;
    next.nwrp1 = (optcr_ >> 16) & 0x0FFF;
    next.extra = optcr_ >> 28;
    next.nwrp2 = flash_.dualBank ? (optcr1_ >> 16) & 0x0FFF : now.nwrp2;
    if (RdpLevel(now.rdp) == 1 && next.rdp == kRdpLevel0) {
        std::memset(store_.Flash().data(), 0xFF, flash_.flashBytes);
        busyUntil_ += flash_.massEraseNs;
    }
    store_.SetOptions(next);
}

BusReply SectorFlashController::Program(uint32_t addr, int size, uint32_t value, uint64_t nowNs) {
    bool isFlash = false;
    uint8_t* p = Cell(addr, isFlash);
    if (!p) return {false, 0, nowNs};
    if (isFlash && RdpLevel(loaded_.rdp) >= 1) return {false, 0, nowNs};
    // A write while an operation runs (the previous word, an erase) stalls the bus until its
    // end, and is taken then.
    const uint64_t start = FreeAt(nowNs);
    if (start == kNever) return {true, 0, kNever};
    Settle(start);
    auto refused = [&](uint32_t flag) {
        Error(flag);
        return BusReply{true, 0, start};
    };
    if (!(cr_ & kCrPg)) return refused(kSrPgserr);
    if (size != (1 << ((cr_ >> 8) & 3))) return refused(kSrPgperr);
    if (addr % size) return refused(kSrPgaerr);
    if (isFlash) {
        auto sector = SectorOf(flash_, addr - kFlashBase);
        if (!sector || SectorWriteProtected(sector->index)) return refused(kSrWrperr);
    } else if (In(addr, kOtpBase, kOtpBytes)) {
        if (store_.OtpLock()[(addr - kOtpBase) / kOtpBlockBytes] == 0x00) return refused(kSrWrperr);
    }
    const uint32_t before = LoadLe(p, size);
    const uint32_t after = before & value;
    StoreLe(p, size, after);
    Run(start, flash_.wordProgramNs);
    pending_ = {p, size, before, after, busyUntil_};
    return {true, 0, start};
}

}  // namespace sim::swd
