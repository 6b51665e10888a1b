#include "direct_flash.h"

#include <algorithm>
#include <cstring>

namespace sim::swd {
using namespace directreg;

DirectFlashController::DirectFlashController(const FlashSpec& flash, std::span<uint8_t> store)
    : flash_(flash), layout_(Layout(flash)), store_(store, kMagic, layout_) {
    store_.TakeFresh();
    Reset();
}

void DirectFlashController::Reset() {
    writeArmed_ = eraseArmed_ = false;
    flags_ = sector_ = sectorAddr_ = 0;
    programUntil_ = eraseUntil_ = 0;
}

bool DirectFlashController::Owns(uint32_t addr) const {
    return In(addr, flash_.base, flash_.flashBytes) || In(addr, kDirectBase, 0x100);
}

uint32_t DirectFlashController::BootWord(uint32_t offset) const {
    if (offset + 4 > flash_.flashBytes) return 0;
    return LoadLe(store_.Region(kFlash).data() + offset, 4);
}

uint32_t DirectFlashController::BusyBits(uint64_t nowNs) const {
    if (faults_.busy) return kBusyProgram | kBusyErase;
    return (nowNs < programUntil_ ? kBusyProgram : 0) | (nowNs < eraseUntil_ ? kBusyErase : 0);
}

BusReply DirectFlashController::Read(uint32_t addr, int size, uint64_t nowNs) {
    if (In(addr, kDirectBase, 0x100)) {
        uint32_t v = 0;
        switch (addr - kDirectBase) {
            case kStatus:
                v = flags_ | faults_.errorFlags | BusyBits(nowNs);
                break;
            case kSector:
                v = sector_;
                break;
            case kSectorAddr:
                v = sectorAddr_;
                break;
            default:
                break;
        }
        return {true, v, nowNs};
    }
    // A read while the flash is busy waits for its end.
    const uint64_t at = faults_.busy ? nowNs : std::max({nowNs, programUntil_, eraseUntil_});
    return {true, LoadLe(store_.Region(kFlash).data() + (addr - flash_.base), size), at};
}

BusReply DirectFlashController::Write(uint32_t addr, int size, uint32_t value, uint64_t nowNs) {
    if (In(addr, kDirectBase, 0x100)) {
        if (size != 4) return {false, 0, nowNs};
        switch (addr - kDirectBase) {
            case kKey:
                writeArmed_ = eraseArmed_ = value == kKeyValue;
                break;
            case kStatus:
                flags_ &= ~(value & (kWriteWhileBusy | kRefused));
                break;
            case kSector:
                sector_ = value & (kDirectSectors - 1);
                break;
            case kSectorAddr:
                sectorAddr_ = value;
                break;
            case kStart: {
                const bool matching = sectorAddr_ == ((sector_ << 25) & 0x3E000000);
                const bool running = nowNs < programUntil_ || nowNs < eraseUntil_;
                if (value != kStartValue || !eraseArmed_ || !matching || running) {
                    flags_ |= kRefused;
                    break;
                }
                eraseArmed_ = false;
                const uint32_t bytes = flash_.flashBytes / kDirectSectors;
                std::memset(store_.Region(kFlash).data() + sector_ * bytes, 0xFF, bytes);
                eraseUntil_ = nowNs + flash_.sectorEraseNs;
                break;
            }
            default:
                break;
        }
        return {true, 0, nowNs};
    }
    if (BusyBits(nowNs)) {
        flags_ |= kWriteWhileBusy;
        return {true, 0, nowNs};
    }
    if (!writeArmed_ || size != 4) {
        flags_ |= kRefused;
        return {true, 0, nowNs};
    }
    uint8_t* p = store_.Region(kFlash).data() + (addr - flash_.base);
    StoreLe(p, 4, LoadLe(p, 4) & value);
    programUntil_ = nowNs + flash_.wordProgramNs;
    return {true, 0, nowNs};
}

}  // namespace sim::swd
