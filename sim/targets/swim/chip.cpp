#include "chip.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace sim::swim {
namespace {

constexpr uint8_t kProgKey1 = 0x56, kProgKey2 = 0xAE;  // FLASH_PUKR order
constexpr uint8_t kDataKey1 = 0xAE, kDataKey2 = 0x56;  // FLASH_DUKR order
constexpr uint32_t kUbcOption = 1;                     // 0x4801: protected pages from 0x8000
constexpr uint32_t kEraseWord = 4;

bool IsComplement(uint32_t index) {
    return (index >= 2 && index <= 0x0E && index % 2 == 0) || index == 0x7F;
}

}  // namespace

Chip::Chip(const Preset& preset, std::span<uint8_t> image, ChipFaults faults)
    : preset_(preset), image_(image), faults_(faults) {
    uint32_t header[3];
    std::memcpy(header, image_.data(), sizeof header);
    if (header[0] != kImageMagic || header[1] != preset.flashBytes ||
        header[2] != preset.eepromBytes)
        Format();
    Reset();
}

void Chip::DefaultOptions(std::span<uint8_t> options) {
    for (uint32_t i = 0; i < options.size(); ++i) options[i] = IsComplement(i) ? 0xFF : 0x00;
}

void Chip::Format() {
    std::fill(image_.begin(), image_.end(), 0);
    const uint32_t header[3] = {kImageMagic, preset_.flashBytes, preset_.eepromBytes};
    std::memcpy(image_.data(), header, sizeof header);
    DefaultOptions(Options());
}

void Chip::Reset() {
    ropLatched_ = Options()[0] == kRopOn;
    pul_ = dul_ = progKeyDead_ = dataKeyDead_ = false;
    progKeyStep_ = dataKeyStep_ = 0;
    pendingCr2_ = mode_ = 0;
    eop_ = wrPgDis_ = false;
    dmCsr2_ = 0;
    blockFill_ = 0;
}

void Chip::PowerDown() {
    op_ = Op::kNone;
    swimCsr_ = 0;
}

bool Chip::Busy(uint64_t ns) {
    Settle(ns);
    return op_ != Op::kNone;
}

void Chip::Start(Op op, uint64_t ns, uint64_t duration) {
    op_ = op;
    const bool block = op == Op::kProgramBlock || op == Op::kEraseBlock;
    busyUntil_ = faults_.flashStuck && block ? UINT64_MAX : ns + duration;
}

void Chip::Settle(uint64_t ns) {
    if (op_ == Op::kNone || ns < busyUntil_) return;
    Place r;
    switch (op_) {
        case Op::kProgramBlock:
            if (Locate(blockAddress_, r))
                for (uint32_t i = 0; i < preset_.blockBytes; ++i)
                    r.bytes[r.offset + i] |= block_[i];
            break;
        case Op::kEraseBlock:
            if (Locate(blockAddress_, r))
                std::fill_n(r.bytes.begin() + r.offset, preset_.blockBytes, 0);
            break;
        case Op::kByte:
            if (Locate(opAddress_, r)) r.bytes[r.offset] = opValue_;
            break;
        case Op::kOption:
            if (opAddress_ == kOptionBase && ropLatched_) {
                // Lifting the protection takes the memories and the options with it.
                std::fill(Flash().begin(), Flash().end(), 0);
                std::fill(Eeprom().begin(), Eeprom().end(), 0);
                DefaultOptions(Options());
            }
            if (!faults_.optionStuck) Options()[opAddress_ - kOptionBase] = opValue_;
            break;
        case Op::kNone:
            break;
    }
    op_ = Op::kNone;
    eop_ = true;
    if (mode_ & (kCr2Fprg | kCr2Erase)) mode_ = 0;  // block modes end with their operation
    blockFill_ = 0;
}

bool Chip::Locate(uint32_t address, Place& r) {
    if (address >= kFlashBase && address - kFlashBase < preset_.flashBytes) {
        r = {Flash(), address - kFlashBase, true};
        return true;
    }
    if (address >= kEepromBase && address - kEepromBase < preset_.eepromBytes) {
        r = {Eeprom(), address - kEepromBase, false};
        return true;
    }
    return false;
}

uint8_t Chip::Read(uint32_t address, uint64_t ns) {
    Settle(ns);
    Place r;
    if (Locate(address, r)) return ropLatched_ ? 0 : r.bytes[r.offset];
    if (address >= kOptionBase && address < kOptionBase + kOptionCount)
        return Options()[address - kOptionBase];
    if (address < sizeof ram_) return ram_[address];
    switch (address) {
        case kFlashIapsr: {
            const uint8_t v = (wrPgDis_ ? kWrPgDis : 0) | (pul_ ? kPul : 0) | (eop_ ? kEop : 0) |
                              (dul_ ? kDul : 0) | (op_ == Op::kNone ? kHvOff : 0);
            eop_ = wrPgDis_ = false;  // cleared by reading
            return v;
        }
        case kFlashCr2:
            return mode_;
        case kFlashNcr2:
            return static_cast<uint8_t>(~mode_);
        case kSwimCsr:
            return swimCsr_;
        case kDmCsr2:
            return dmCsr2_;
        default:
            return 0;
    }
}

bool Chip::Write(uint32_t address, uint8_t value, uint64_t ns) {
    if (Busy(ns)) return false;
    Place r;
    if (Locate(address, r)) {
        WriteMemory(address, value, ns);
    } else if (address >= kOptionBase && address < kOptionBase + kOptionCount) {
        WriteOption(address, value, ns);
    } else if (address < sizeof ram_) {
        ram_[address] = value;
    } else {
        WriteRegister(address, value);
    }
    return true;
}

void Chip::WriteRegister(uint32_t address, uint8_t value) {
    if (address == kSwimCsr) {
        swimCsr_ = value;
        return;
    }
    if (address == kDmCsr2) {
        if (swimCsr_ & kSwimDm) dmCsr2_ = value;
        return;
    }
    // The flash interface belongs to the core until the debug module stalls it.
    if (!(dmCsr2_ & kStall)) return;
    switch (address) {
        case kFlashCr2:
            pendingCr2_ = value;
            break;
        case kFlashNcr2:
            // The mode takes effect only with its complement; anything else sets none.
            mode_ = value == static_cast<uint8_t>(~pendingCr2_) ? pendingCr2_ : 0;
            blockFill_ = 0;
            break;
        case kFlashPukr:
            if (progKeyDead_ || pul_) break;
            if (value == (progKeyStep_ == 0 ? kProgKey1 : kProgKey2)) {
                if (++progKeyStep_ == 2) pul_ = true;
            } else {
                progKeyDead_ = true;  // a wrong key locks until the next reset
            }
            break;
        case kFlashDukr:
            if (dataKeyDead_ || dul_) break;
            if (value == (dataKeyStep_ == 0 ? kDataKey1 : kDataKey2)) {
                if (++dataKeyStep_ == 2) dul_ = true;
            } else {
                dataKeyDead_ = true;
            }
            break;
        default:
            break;
    }
}

void Chip::WriteMemory(uint32_t address, uint8_t value, uint64_t ns) {
    Place r;
    if (!Locate(address, r)) return;       // outside flash and EEPROM: nothing there
    if (!(r.flash ? pul_ : dul_)) return;  // locked: the write is ignored
    const bool ubc = r.flash && r.offset < Options()[kUbcOption] * uint32_t{preset_.pageBytes};
    if (ropLatched_ || ubc) {
        wrPgDis_ = true;
        if (mode_ & (kCr2Fprg | kCr2Erase)) mode_ = 0;
        blockFill_ = 0;
        return;
    }
    if (mode_ & (kCr2Fprg | kCr2Erase)) {
        if (blockFill_ == 0) {
            if (r.offset % preset_.blockBytes != 0) return;  // a block starts aligned
            blockAddress_ = address;
        } else if (address != blockAddress_ + blockFill_) {
            blockFill_ = 0;
            return;
        }
        block_[blockFill_++] = value;
        if ((mode_ & kCr2Erase) && blockFill_ == kEraseWord) {
            const bool zeros =
                std::all_of(block_, block_ + kEraseWord, [](uint8_t b) { return !b; });
            if (zeros) Start(Op::kEraseBlock, ns, preset_.blockEraseNs);
            blockFill_ = 0;
        } else if ((mode_ & kCr2Fprg) && blockFill_ == preset_.blockBytes) {
            Start(Op::kProgramBlock, ns, preset_.blockProgramNs);
        }
        return;
    }
    opAddress_ = address;
    opValue_ = value;
    Start(Op::kByte, ns, preset_.byteProgramNs);
}

void Chip::WriteOption(uint32_t address, uint8_t value, uint64_t ns) {
    if (!(mode_ & kCr2Opt) || !dul_) return;
    opAddress_ = address;
    opValue_ = value;
    Start(Op::kOption, ns, preset_.optionWriteNs);
}

}  // namespace sim::swim
