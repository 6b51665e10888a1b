#include "pecr_flash.h"

#include <algorithm>
#include <cstring>

namespace sim::swd {
using namespace pecrreg;

namespace {
constexpr uint8_t kRdpLevel0 = 0xAA, kRdpLevel2 = 0xCC;
constexpr uint32_t kHalfPageBytes = 128;
constexpr uint32_t kProtectionSectorBytes = 4096;  // one WRP bit

int LevelOf(uint8_t rdp) {
    return rdp == kRdpLevel0 ? 0 : rdp == kRdpLevel2 ? 2 : 1;
}

// An option word holds its half-word and the complement above it.
bool Complemented(uint32_t word) {
    return (word >> 16) == (~word & 0xFFFF);
}
}  // namespace

void PecrFlashController::FactoryOptions(std::span<uint8_t> options) {
    constexpr uint32_t kWords[8] = {0xFF5500AA, 0xFF870078, 0xFFFF0000, 0xFFFF0000,
                                    0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000};
    for (int i = 0; i < 8; ++i) StoreLe(options.data() + 4 * i, 4, kWords[i]);
}

PecrFlashController::PecrFlashController(const FlashSpec& flash, std::span<uint8_t> store)
    : flash_(flash), layout_(Layout(flash)), store_(store, kMagic, layout_) {
    if (store_.TakeFresh()) FactoryOptions(store_.Region(kOptions));
    Reset();
}

uint32_t PecrFlashController::OptionWord(int index) const {
    return LoadLe(store_.Region(kOptions).data() + 4 * index, 4);
}

void PecrFlashController::Reset() {
    const uint32_t rdp = OptionWord(0), user = OptionWord(1);
    const uint32_t wrp1 = OptionWord(2), wrp2 = OptionWord(3);
    sr_ = kSrReady | kSrEndhv;
    const bool rdpOk = Complemented(rdp);
    level_ = rdpOk ? LevelOf(static_cast<uint8_t>(rdp)) : 1;
    if (!rdpOk || !Complemented(user) || !Complemented(wrp1) || !Complemented(wrp2))
        sr_ |= kSrOptverr;
    obr_ = (rdpOk ? rdp & 0xFF : 0x00) | (Complemented(user) ? (user & 0xFF) << 16 : 0xFF0000);
    wrpr_ =
        (Complemented(wrp1) ? wrp1 & 0xFFFF : 0) | (Complemented(wrp2) ? (wrp2 & 0xFFFF) << 16 : 0);
    peLock_ = prgLock_ = optLock_ = {};
    pecr_ = acr_ = 0;
    op_ = {};
    resetRequest_ = false;
    unitWords_ = 0;
}

bool PecrFlashController::TakeResetRequest() {
    const bool r = resetRequest_;
    resetRequest_ = false;
    return r;
}

uint32_t PecrFlashController::FlashOffset(uint32_t addr) const {
    if (In(addr, flash_.base, flash_.flashBytes)) return addr - flash_.base;
    if (flash_.aliasAtZero && In(addr, 0, flash_.flashBytes)) return addr;
    return ~0u;
}

bool PecrFlashController::Owns(uint32_t addr) const {
    return FlashOffset(addr) != ~0u || In(addr, kPecrEepromBase, flash_.eepromBytes) ||
           In(addr, kPecrOptionBase, kPecrOptionBytes) || FlashSizeWord(flash_, addr) ||
           In(addr, kBase, 0x400);
}

uint32_t PecrFlashController::BootWord(uint32_t offset) const {
    if (offset + 4 > flash_.flashBytes) return 0;
    return LoadLe(store_.Region(kFlash).data() + offset, 4);
}

void PecrFlashController::Run(uint64_t nowNs, uint64_t ns) {
    op_.Start(nowNs, ns);
    if (faults_.optionBusy && In(unitAt_, kPecrOptionBase, kPecrOptionBytes)) op_.never = true;
}

void PecrFlashController::Settle(uint64_t nowNs) {
    if (op_.TakeEnd(nowNs)) sr_ |= kSrEop;
}

std::optional<uint64_t> PecrFlashController::Wait(uint64_t nowNs) {
    const uint64_t at = op_.FreeAt(nowNs);
    if (at == kNever) return std::nullopt;
    Settle(at);
    return at;
}

BusReply PecrFlashController::Read(uint32_t addr, int size, uint64_t nowNs) {
    Settle(nowNs);
    if (In(addr, kBase, 0x400)) return ReadRegister(addr - kBase, nowNs);
    if (auto word = FlashSizeWord(flash_, addr))
        return {true, (*word >> (8 * (addr & 3))) & SizeMask(size), nowNs};
    if (In(addr, kPecrOptionBase, kPecrOptionBytes))
        return {true, LoadLe(store_.Region(kOptions).data() + (addr - kPecrOptionBase), size),
                nowNs};
    if (level_ >= 1) return {false, 0, nowNs};
    const auto at = Wait(nowNs);
    if (!at) return {true, 0, kNever};
    const uint32_t offset = FlashOffset(addr);
    const uint8_t* p = offset != ~0u ? store_.Region(kFlash).data() + offset
                                     : store_.Region(kEeprom).data() + (addr - kPecrEepromBase);
    return {true, LoadLe(p, size), *at};
}

BusReply PecrFlashController::Write(uint32_t addr, int size, uint32_t value, uint64_t nowNs) {
    Settle(nowNs);
    if (In(addr, kBase, 0x400)) {
        if (size != 4) return {false, 0, nowNs};
        return WriteRegister(addr - kBase, value, nowNs);
    }
    if (FlashSizeWord(flash_, addr)) return {true, 0, nowNs};
    if (In(addr, kPecrOptionBase, kPecrOptionBytes)) return WriteOption(addr, size, value, nowNs);
    if (level_ >= 1) return {false, 0, nowNs};
    const uint32_t offset = FlashOffset(addr);
    if (offset != ~0u) return WriteProgramMemory(offset, size, value, nowNs);
    return WriteEeprom(addr - kPecrEepromBase, size, value, nowNs);
}

BusReply PecrFlashController::ReadRegister(uint32_t off, uint64_t nowNs) {
    uint32_t v = 0;
    switch (off) {
        case kAcr:
            v = acr_;
            break;
        case kPecr:
            v = pecr_ | (peLock_.locked ? kPeLock : 0) | (prgLock_.locked ? kPrgLock : 0) |
                (optLock_.locked ? kOptLock : 0);
            break;
        case kSr:
            v = sr_ | faults_.errorFlags;
            if (op_.Busy(nowNs) || faults_.busy) v = (v | kSrBsy) & ~(kSrReady | kSrEndhv);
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

BusReply PecrFlashController::WriteRegister(uint32_t off, uint32_t value, uint64_t nowNs) {
    switch (off) {
        case kAcr:
            acr_ = value & 0x1F;
            break;
        case kPekeyr:
            if (!peLock_.Key(value, kPeKey1, kPeKey2)) return {false, 0, nowNs};
            if (faults_.lockHeld) peLock_.locked = true;
            break;
        case kPrgkeyr:
            if (peLock_.locked || !prgLock_.Key(value, kPrgKey1, kPrgKey2))
                return {false, 0, nowNs};
            break;
        case kOptkeyr:
            if (peLock_.locked || !optLock_.Key(value, kOptKey1, kOptKey2))
                return {false, 0, nowNs};
            if (faults_.optionLockHeld) optLock_.locked = true;
            break;
        case kSr:
            sr_ &= ~(value & (kSrEop | kSrWrperr | kSrPgaerr | kSrSizerr | kSrOptverr));
            break;
        case kPecr:
            if (peLock_.locked) break;
            pecr_ = value & (kProg | kData | kFtdw | kErase | kFprg | 0x30000);
            unitWords_ = 0;
            if ((value & kOblLaunch) && !optLock_.locked) resetRequest_ = true;
            if (value & kPeLock) {
                pecr_ = 0;  // locking PECR takes it back to its reset value, every lock set
                peLock_.Lock();
            }
            if (value & (kPeLock | kPrgLock)) prgLock_.Lock();
            if (value & (kPeLock | kOptLock)) optLock_.Lock();
            break;
        default:
            break;
    }
    return {true, 0, nowNs};
}

BusReply PecrFlashController::WriteProgramMemory(uint32_t offset, int size, uint32_t value,
                                                 uint64_t nowNs) {
    const auto at = Wait(nowNs);
    if (!at) return {true, 0, kNever};
    std::span<uint8_t> flash = store_.Region(kFlash);
    if (peLock_.locked || prgLock_.locked ||
        wrpr_ >> std::min<uint32_t>(offset / kProtectionSectorBytes, 31) & 1) {
        sr_ |= kSrWrperr;
        return {true, 0, *at};
    }
    if (size != 4) {
        sr_ |= kSrSizerr;
        return {true, 0, *at};
    }
    if ((pecr_ & (kProg | kErase)) == (kProg | kErase)) {
        const uint32_t page = offset - offset % flash_.pageBytes;
        std::memset(flash.data() + page, 0, flash_.pageBytes);
        Run(*at, flash_.sectorEraseNs);
    } else if ((pecr_ & (kProg | kFprg)) == (kProg | kFprg)) {
        if (unitWords_ == 0) unitAt_ = offset;
        if (offset / kHalfPageBytes != unitAt_ / kHalfPageBytes) {
            sr_ |= kSrPgaerr;  // the half-page's words must stay in its half-page
            unitWords_ = 0;
            return {true, 0, *at};
        }
        unit_[unitWords_++] = value;
        if (unitWords_ == 32) {
            const uint32_t base = unitAt_ - unitAt_ % kHalfPageBytes;
            for (int i = 0; i < 32; ++i) {
                uint8_t* p = flash.data() + base + 4 * i;
                StoreLe(p, 4, LoadLe(p, 4) | unit_[i]);  // programming only sets bits
            }
            unitWords_ = 0;
            Run(*at, flash_.wordProgramNs);
        }
    } else {
        uint8_t* p = flash.data() + offset;
        StoreLe(p, 4, LoadLe(p, 4) | value);
        Run(*at, flash_.wordProgramNs);
    }
    return {true, 0, *at};
}

BusReply PecrFlashController::WriteEeprom(uint32_t offset, int size, uint32_t value,
                                          uint64_t nowNs) {
    const auto at = Wait(nowNs);
    if (!at) return {true, 0, kNever};
    if (peLock_.locked) {
        sr_ |= kSrWrperr;
        return {true, 0, *at};
    }
    uint8_t* eeprom = store_.Region(kEeprom).data();
    if ((pecr_ & (kData | kErase)) == (kData | kErase)) {
        std::memset(eeprom + (offset & ~3u), 0, 4);
        Run(*at, flash_.eepromWordNs);
    } else if ((pecr_ & (kData | kFprg)) == (kData | kFprg)) {
        if (size != 4 || (unitWords_ == 0 && offset % 8 != 0) ||
            (unitWords_ == 1 && offset != unitAt_ + 4)) {
            sr_ |= size != 4 ? kSrSizerr : kSrPgaerr;
            unitWords_ = 0;
            return {true, 0, *at};
        }
        if (unitWords_ == 0) unitAt_ = offset;
        unit_[unitWords_++] = value;
        if (unitWords_ == 2) {
            StoreLe(eeprom + unitAt_, 4, unit_[0]);
            StoreLe(eeprom + unitAt_ + 4, 4, unit_[1]);
            unitWords_ = 0;
            Run(*at, flash_.eepromDoubleNs);
        }
    } else {
        StoreLe(eeprom + offset, size, value);  // the cell is erased on the way
        Run(*at, flash_.eepromWordNs);
    }
    return {true, 0, *at};
}

BusReply PecrFlashController::WriteOption(uint32_t addr, int size, uint32_t value, uint64_t nowNs) {
    const auto at = Wait(nowNs);
    if (!at) return {true, 0, kNever};
    if (peLock_.locked || optLock_.locked) {
        sr_ |= kSrWrperr;
        return {true, 0, *at};
    }
    if (size != 4) {
        sr_ |= kSrSizerr;
        return {true, 0, *at};
    }
    const uint32_t index = (addr - kPecrOptionBase) / 4;
    const uint32_t before = OptionWord(static_cast<int>(index));
    StoreLe(store_.Region(kOptions).data() + 4 * index, 4, value);
    uint64_t ns = flash_.optionProgramNs;
    // Back to level 0 from level 1 (as stored, loaded or not): flash and EEPROM are erased.
    if (index == 0 && LevelOf(static_cast<uint8_t>(before)) == 1 &&
        static_cast<uint8_t>(value) == kRdpLevel0) {
        for (Region r : {kFlash, kEeprom}) {
            std::span<uint8_t> m = store_.Region(r);
            std::memset(m.data(), 0, m.size());
        }
        ns += flash_.massEraseNs;
    }
    unitAt_ = addr;
    Run(*at, ns);
    return {true, 0, *at};
}

}  // namespace sim::swd
