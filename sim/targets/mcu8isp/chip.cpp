#include "chip.h"

#include <algorithm>
#include <cstring>

namespace mcu8isp {

namespace {

constexpr uint8_t kProgramming = 0xAC, kEnable = 0x53;
constexpr uint8_t kReadFuses = 0x21, kReadLock = 0x24, kReadSignature = 0x28;
constexpr uint8_t kWriteCode = 0x50, kReadCode = 0x30, kWriteEeprom = 0xD0, kReadEeprom = 0xB0;
constexpr uint8_t kWriteUserByte = 0x42, kReadUserByte = 0x22, kReadUserPage = 0x32;
constexpr uint8_t kSignatureBase = 0x30;

}  // namespace

Chip::Chip(const Preset& preset, std::span<uint8_t> image, Counters& counters, Clock clock,
           Options options)
    : preset_(preset),
      image_(image),
      counters_(counters),
      clock_(std::move(clock)),
      options_(options) {
    if (Header().magic != kImageMagic) {  // a new chip: erased, fuses unprogrammed, unlocked
        std::fill(image_.begin(), image_.end(), 0xFF);
        Header() = {.magic = kImageMagic, .fuses = 0x0F, .lock = 0x00, .pad = {}};
    }
}

void Chip::PowerUp() {
    powered_ = true;
    inReset_ = enabled_ = false;
    busyUntil_ = 0;
    index_ = 0;
    ++counters_.powerUps;
}

void Chip::PowerDown() {
    powered_ = inReset_ = enabled_ = false;
}

void Chip::ResetHigh() {
    if (!powered_) return;
    inReset_ = true;
    enabled_ = false;
    index_ = 0;
}

void Chip::ResetLow() {
    inReset_ = enabled_ = false;
}

bool Chip::Busy() const {
    return clock_() < busyUntil_;
}

void Chip::StartBusy(uint64_t ns) {
    busyUntil_ = clock_() + ns;
}

uint32_t Chip::Length() const {
    switch (head_[0]) {
        case kWriteCode:
        case kReadCode:
        case kReadUserPage:
            return 3 + kCodePage;
        case kWriteEeprom:
        case kReadEeprom:
            return 3 + kEepromPage;
        default:
            return 4;
    }
}

uint8_t Chip::Transfer(uint8_t mosi, bool clocked) {
    if (!powered_ || !inReset_) return 0xFF;
    counters_.lastByteNs = clock_();
    if (!clocked) {
        ++counters_.noClockBytes;
        return 0xFF;
    }
    ++counters_.bytes;
    const uint32_t i = index_;
    if (i < head_.size())
        head_[i] = mosi;
    else
        data_[(i - head_.size()) % data_.size()] = mosi;
    if (i == 0) {
        taken_ = true;
        if (Busy()) {
            ++counters_.whileBusy;
            if (options_.strict) {
                taken_ = false;
                ++counters_.ignoredBusy;
            }
        }
    }
    const uint8_t out = Out(i);
    if (++index_ == Length()) {
        index_ = 0;
        if (taken_) Execute();
    }
    return out;
}

uint8_t Chip::Out(uint32_t i) {
    const uint8_t op = head_[0];
    if (i == 3 && op == kProgramming && head_[1] == kEnable) return preset_.enableEcho;
    if (!enabled_ || !taken_ || i < 3) return 0xFF;
    const uint32_t address = uint32_t{head_[1]} << 8 | head_[2];
    const uint32_t at = i - 3;
    switch (op) {
        case kReadFuses:
            return Header().fuses & 0x0F;
        case kReadLock:
            return Header().lock & 0x07;
        case kReadSignature: {
            const uint32_t n = head_[2] - kSignatureBase;
            return n < preset_.signature.size() ? preset_.signature[n] : 0xFF;
        }
        case kReadCode: {
            const uint32_t a = (address & ~(kCodePage - 1)) + at;
            return a < preset_.codeBytes && !ReadLocked() ? Code()[a] : 0xFF;
        }
        case kReadEeprom: {
            const uint32_t a = (address & (preset_.eepromBytes - 1) & ~(kEepromPage - 1)) + at;
            return ReadLocked() ? 0xFF : Eeprom()[a];
        }
        case kReadUserByte:
            return ReadLocked() ? 0xFF : UserSignature()[head_[2] % kUserSignatureBytes];
        case kReadUserPage:
            return ReadLocked() ? 0xFF : UserSignature()[at];
        default:
            return 0xFF;
    }
}

// A page takes only what its bits allow: programming clears bits, only the erase sets them.
void Chip::WritePage(std::span<uint8_t> memory, uint32_t at, uint32_t size) {
    for (uint32_t k = 0; k < size; ++k) memory[at + k] &= data_[k];
    StartBusy(preset_.pageWriteNs);
}

void Chip::Execute() {
    const uint8_t op = head_[0];
    if (op == kProgramming && head_[1] == kEnable) {
        enabled_ = true;
        ++counters_.enables;
        return;
    }
    if (!enabled_) return;
    ++counters_.instructions;
    const uint32_t address = uint32_t{head_[1]} << 8 | head_[2];
    const bool writes = op == kWriteCode || op == kWriteEeprom || op == kWriteUserByte;
    if (writes && WriteLocked()) {
        ++counters_.refusedLocked;
        return;
    }
    switch (op) {
        case kProgramming: {
            const uint8_t what = head_[1];
            if (what >= 0x80 && what <= 0x9F) {
                std::fill(Code().begin(), Code().end(), 0xFF);
                std::fill(Eeprom().begin(), Eeprom().end(), 0xFF);
                const bool clears = preset_.eraseClearsUserSignature && !options_.keepUserSignature;
                if (clears) std::fill(UserSignature().begin(), UserSignature().end(), 0xFF);
                Header().lock = 0;
                ++counters_.chipErases;
                StartBusy(preset_.chipEraseNs);
            } else if ((what & 0xF0) == 0x10) {
                Header().fuses = what & 0x0F;
                StartBusy(preset_.fuseWriteNs);
            } else if ((what & 0xF8) == 0xE0) {
                Header().lock |= what & 0x07;  // programmed until the next chip erase
                StartBusy(preset_.lockWriteNs);
            }
            break;
        }
        case kWriteCode: {
            const uint32_t page = address & ~(kCodePage - 1);
            if (page >= preset_.codeBytes) break;
            WritePage(Code(), page, kCodePage);
            ++counters_.codePages;
            break;
        }
        case kWriteEeprom:
            WritePage(Eeprom(), address & (preset_.eepromBytes - 1) & ~(kEepromPage - 1),
                      kEepromPage);
            ++counters_.eepromPages;
            break;
        case kWriteUserByte:
            UserSignature()[head_[2] % kUserSignatureBytes] &= data_[0];
            StartBusy(preset_.pageWriteNs);
            break;
        default:
            break;
    }
}

}  // namespace mcu8isp
