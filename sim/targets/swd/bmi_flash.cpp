#include "bmi_flash.h"

#include <algorithm>

namespace sim::swd {

namespace {
constexpr uint32_t kRomBytes = 0x2000, kSramTop = 0x20002000, kResetHandler = 0x00000201;
constexpr uint32_t kClock = 0x40004000, kUart = 0x40008000, kFlashRegs = 0x4000C000;
constexpr uint32_t kBufferOffset = 0x100, kKey = 0x5AA5;
constexpr uint32_t kBusy = 1, kError = 2, kPllOn = 0x80, kLocked = 1, kRxne = 1, kTxe = 2;
constexpr double kOscHz = 8e6;
constexpr uint64_t kLockNs = 100'000;
}  // namespace

BmiFlashController::BmiFlashController(const FlashSpec& flash, std::span<uint8_t> store)
    : spec_(flash), store_(store) {}

bool BmiFlashController::Owns(uint32_t addr) const {
    return addr < kRomBytes || In(addr, kBmiFlashBase, spec_.flashBytes) ||
           In(addr, kClock, 0x10) || In(addr, kUart, 0x10) || In(addr, kFlashRegs, 0x200);
}

void BmiFlashController::Reset() {
    pllcon_ = clksel_ = addr_ = key_ = 0;
    brg_ = 52;  // the ROM's 9600 Bd from the oscillator
    lockAt_ = busyUntil_ = 0;
    error_ = false;
    buffer_.fill(0xFFFFFFFF);
}

uint32_t BmiFlashController::BootWord(uint32_t offset) const {
    return offset == 0 ? kSramTop : kResetHandler;
}

uint16_t BmiFlashController::Index() const {
    return static_cast<uint16_t>(LoadLe(&store_[kBmiIndexOffset], 2));
}

double BmiFlashController::CoreHz(uint64_t nowNs) const {
    const bool pll = clksel_ && (pllcon_ & kPllOn) && nowNs >= lockAt_;
    return pll ? kOscHz * std::max(1u, pllcon_ & 0xF) : kOscHz;
}

double BmiFlashController::Baud(uint64_t nowNs) const {
    return CoreHz(nowNs) / (16.0 * std::max(1u, brg_));
}

uint32_t BmiFlashController::Flash(uint32_t offset, int size) const {
    return LoadLe(&store_[offset], size);
}

BusReply BmiFlashController::Read(uint32_t addr, int size, uint64_t nowNs) {
    const uint32_t previous = lastStatus_;
    lastStatus_ = ~0u;
    if (addr < kRomBytes) {
        const uint32_t word = addr >> 2 == 0            ? kSramTop
                              : addr >> 2 == 1          ? kResetHandler
                              : addr >> 2 == 0x108 >> 2 ? kBmiRoutine | 1
                                                        : 0;
        return {true, (word >> 8 * (addr & 3)) & SizeMask(size), nowNs};
    }
    if (In(addr, kBmiFlashBase, spec_.flashBytes))
        return {true, Flash(addr - kBmiFlashBase, size), nowNs};
    const uint32_t value = Register(addr & ~3u, nowNs);
    BusReply r{true, (value >> 8 * (addr & 3)) & SizeMask(size), nowNs};
    // The same status twice running: the core polls it and can idle until it changes (a byte
    // received, room to send, the flash done).
    const uint32_t reg = addr & ~3u;
    if (reg == kUart + 4 || reg == kFlashRegs + 8) {
        if (previous == (reg | value)) {
            if (reg == kFlashRegs + 8 && (value & kBusy) && !faults_.busy) {
                r.wait = true;
                r.doneNs = busyUntil_;
            } else if (reg == kUart + 4 && !(value & kTxe) && serial_) {
                r.wait = true;
                r.doneNs = serial_->TxFreeAt();
            } else if (reg == kUart + 4 && !(value & kRxne)) {
                r.wait = true;
                r.doneNs = 0;
            }
        }
        lastStatus_ = reg | value;
    }
    return r;
}

uint32_t BmiFlashController::Register(uint32_t addr, uint64_t nowNs) {
    switch (addr) {
        case kClock:
            return pllcon_;
        case kClock + 4:
            return (pllcon_ & kPllOn) && nowNs >= lockAt_ ? kLocked : 0;
        case kClock + 8:
            return clksel_;
        case kUart:
            return serial_ && serial_->Received(nowNs) ? serial_->Take(nowNs) : 0;
        case kUart + 4:
            return (serial_ && serial_->Received(nowNs) ? kRxne : 0) |
                   (serial_ && serial_->TxFree(nowNs) ? kTxe : 0);
        case kUart + 8:
            return brg_;
        case kFlashRegs + 4:
            return addr_;
        case kFlashRegs + 8:
            return (Busy(nowNs) || faults_.busy ? kBusy : 0) |
                   (error_ || (faults_.errorFlags & kError) ? kError : 0);
        case kFlashRegs + 0x10:
            return spec_.flashBytes;
        default:
            if (In(addr, kFlashRegs + kBufferOffset, kBmiPage))
                return buffer_[(addr - kFlashRegs - kBufferOffset) / 4];
            return 0;
    }
}

BusReply BmiFlashController::Write(uint32_t addr, int size, uint32_t value, uint64_t nowNs) {
    lastStatus_ = ~0u;
    const uint32_t word = value << 8 * (addr & 3);
    switch (addr & ~3u) {
        case kClock:
            if ((word & kPllOn) && !(pllcon_ & kPllOn)) lockAt_ = nowNs + kLockNs;
            pllcon_ = word & 0x8F;
            break;
        case kClock + 8:
            clksel_ = (word & 1) && (pllcon_ & kPllOn) && nowNs >= lockAt_;
            break;
        case kUart:
            if (serial_) serial_->Transmit(static_cast<uint8_t>(word), nowNs, Baud(nowNs));
            break;
        case kUart + 8:
            brg_ = word & 0xFFFF;
            break;
        case kFlashRegs:
            Command(word, nowNs);
            break;
        case kFlashRegs + 4:
            addr_ = word;
            break;
        case kFlashRegs + 8:
            if (word & kError) error_ = false;
            break;
        case kFlashRegs + 0xC:
            key_ = word;
            break;
        default:
            if (In(addr, kFlashRegs + kBufferOffset, kBmiPage) && size == 4)
                buffer_[(addr - kFlashRegs - kBufferOffset) / 4] = value;
            break;
    }
    return {true, 0, nowNs};
}

void BmiFlashController::Command(uint32_t command, uint64_t nowNs) {
    const bool keyed = key_ == kKey;
    key_ = 0;
    const uint32_t offset = addr_ - kBmiFlashBase;
    const bool page = In(addr_, kBmiFlashBase, spec_.flashBytes) && offset % kBmiPage == 0;
    if (!keyed || !page || Busy(nowNs) || (command != 1 && command != 2)) {
        error_ = true;
        return;
    }
    uint8_t* p = &store_[offset];
    if (command == 1) {
        for (uint32_t i = 0; i < kBmiPage; ++i)
            p[i] &= static_cast<uint8_t>(buffer_[i / 4] >> 8 * (i % 4));
        busyUntil_ = nowNs + spec_.wordProgramNs;
    } else {
        std::fill_n(p, kBmiPage, 0xFF);
        busyUntil_ = nowNs + spec_.sectorEraseNs;
    }
}

RomResult BmiFlashController::RomCall(uint32_t, RomCpu& cpu) {
    uint8_t* p = &store_[kBmiIndexOffset];
    std::fill_n(p, kBmiPage, 0xFF);
    StoreLe(p, 4, cpu.regs[0] & 0xFFFF);
    return {false, spec_.sectorEraseNs + spec_.wordProgramNs};
}

}  // namespace sim::swd
