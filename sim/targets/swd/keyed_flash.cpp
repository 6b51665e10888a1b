#include "keyed_flash.h"

#include <cstring>

namespace sim::swd {

namespace {
constexpr uint32_t kCommandOff = 0x00, kAddressOff = 0x0C, kDataOff = 0x10;
constexpr uint32_t kKey = 0xA5A5;
constexpr uint32_t kProgramWord = 0x0101, kChipErase = 0x0105, kInfoErase = 0x0103;
constexpr uint32_t kSecurityOffsets[] = {0x18, 0x1C};
}  // namespace

KeyedFlashController::KeyedFlashController(const FlashSpec& flash, std::span<uint8_t> store)
    : flash_(flash), layout_(Layout(flash)), store_(store, kMagic, layout_) {
    store_.TakeFresh();
    PowerOnReset();
}

bool KeyedFlashController::SecurityProgrammed() const {
    for (uint32_t off : kSecurityOffsets)
        if (LoadLe(store_.Region(kInfo).data() + off, 4) != 0xFFFFFFFF) return true;
    return false;
}

void KeyedFlashController::Reset() {
    command_ = address_ = data_ = 0;
    busyUntil_ = 0;
}

void KeyedFlashController::PowerOnReset() {
    secured_ = SecurityProgrammed();
    Reset();
}

bool KeyedFlashController::Owns(uint32_t addr) const {
    return In(addr, flash_.base, flash_.flashBytes) || In(addr, kKeyedInfoBase, kKeyedInfoBytes) ||
           In(addr, kKeyedBase, 0x100);
}

uint32_t KeyedFlashController::BootWord(uint32_t offset) const {
    if (offset + 4 > flash_.flashBytes) return 0;
    return LoadLe(store_.Region(kFlash).data() + offset, 4);
}

BusReply KeyedFlashController::Read(uint32_t addr, int size, uint64_t nowNs) {
    if (In(addr, kKeyedBase, 0x100)) {
        uint32_t v = 0;
        switch (addr - kKeyedBase) {
            case kCommandOff:
                v = (command_ & ~1u) | (Busy(nowNs) ? 1 : 0);
                break;
            case kAddressOff:
                v = address_;
                break;
            case kDataOff:
                v = data_;
                break;
            default:
                break;
        }
        return {true, v, nowNs};
    }
    const uint64_t at = faults_.busy ? nowNs : std::max(nowNs, busyUntil_);
    if (In(addr, kKeyedInfoBase, kKeyedInfoBytes))
        return {true, LoadLe(store_.Region(kInfo).data() + (addr - kKeyedInfoBase), size), at};
    if (secured_) return {false, 0, nowNs};
    return {true, LoadLe(store_.Region(kFlash).data() + (addr - flash_.base), size), at};
}

BusReply KeyedFlashController::Write(uint32_t addr, int size, uint32_t value, uint64_t nowNs) {
    if (!In(addr, kKeyedBase, 0x100) || size != 4) return {false, 0, nowNs};
    switch (addr - kKeyedBase) {
        case kCommandOff:
            Command(value, nowNs);
            break;
        case kAddressOff:
            address_ = value;
            break;
        case kDataOff:
            data_ = value;
            break;
        default:
            break;
    }
    return {true, 0, nowNs};
}

void KeyedFlashController::Command(uint32_t value, uint64_t nowNs) {
    if ((value >> 16) != kKey || Busy(nowNs)) return;
    command_ = value & 0xFFFF;
    switch (command_) {
        case kProgramWord: {
            const uint32_t a = address_ & ~3u;
            uint8_t* p = nullptr;
            if (In(a, flash_.base, flash_.flashBytes))
                p = store_.Region(kFlash).data() + (a - flash_.base);
            else if (In(a, kKeyedInfoBase, kKeyedInfoBytes))
                p = store_.Region(kInfo).data() + (a - kKeyedInfoBase);
            if (!p) return;
            StoreLe(p, 4, LoadLe(p, 4) & data_);
            busyUntil_ = nowNs + flash_.wordProgramNs;
            break;
        }
        case kChipErase: {
            std::span<uint8_t> flash = store_.Region(kFlash);
            std::memset(flash.data(), 0xFF, flash.size());
            busyUntil_ = nowNs + flash_.massEraseNs;
            break;
        }
        case kInfoErase: {
            std::span<uint8_t> info = store_.Region(kInfo);
            std::memset(info.data(), 0xFF, info.size());
            secured_ = false;
            busyUntil_ = nowNs + flash_.infoEraseNs;
            break;
        }
        default:
            break;
    }
}

}  // namespace sim::swd
