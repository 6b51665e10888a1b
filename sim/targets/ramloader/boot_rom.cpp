#include "boot_rom.h"

#include <algorithm>
#include <numeric>

namespace ramloader {

namespace {

constexpr uint8_t kSync = 0x18, kRateCommand = 0x40, kReady = 0xE8;
constexpr uint8_t kProgram = 0x08, kRead = 0x28, kBlankCheck = 0x48, kErase = 0x38;
constexpr uint8_t kTaken = '0', kDone = '1';
constexpr uint8_t kRomAck = 0x01, kRomNak = 0x00;
constexpr size_t kHeaderBytes = 5, kCommandBytes = 4, kRamSize = 2048;

uint32_t Addr24(const uint8_t* p) {
    return p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
}

}  // namespace

uint16_t Crc16(std::span<const uint8_t> bytes) {
    uint16_t crc = 0;
    for (uint8_t b : bytes) {
        crc ^= static_cast<uint16_t>(b << 8);
        for (int i = 0; i < 8; ++i) {
            crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
        }
    }
    return crc;
}

BootRom::BootRom(const Preset& preset, std::span<uint8_t> flash, Stats& stats,
                 const Options& options)
    : preset_(preset),
      flash_(flash),
      stats_(stats),
      options_(options),
      syncAnswer_(options.syncAnswer ? options.syncAnswer : preset.syncAnswer) {}

void BootRom::PowerUp() {
    phase_ = Phase::kSync;
    baud_ = preset_.romRate;
    secured_ = (flash_[preset_.securityAddress - preset_.flashStart] & 0xFE) == 0;
    in_.clear();
    out_.Clear();
}

void BootRom::PowerOff() {
    phase_ = Phase::kOff;
    in_.clear();
    out_.Clear();
}

void BootRom::Receive(const sim::UartByte& byte, const sim::UartFormat& format) {
    if (options_.silent || phase_ == Phase::kOff || phase_ == Phase::kLost) return;
    const bool framed = format.dataBits == 8 && format.parity == 'N' && format.stopBits == 1;
    if (!framed || !sim::UartRatesMatch(byte.baud, baud_)) return;  // a framing error
    switch (phase_) {
        case Phase::kSync:
        case Phase::kDownload:
            return RomByte(byte.value, byte.endNs);
        case Phase::kHandOver:
            return HandOverByte(byte.value, byte.endNs);
        case Phase::kCommands:
            return CommandByte(byte.value, byte.endNs);
        case Phase::kBlockData:
            in_.push_back(byte.value);
            if (in_.size() == kBlockSize + 2) BlockData(byte.endNs);
            return;
        default:
            return;
    }
}

void BootRom::RomByte(uint8_t b, uint64_t at) {
    if (phase_ == Phase::kSync && b == kSync) {
        ++stats_.syncs;
        return Answer({SyncAnswer()}, at);
    }
    phase_ = Phase::kDownload;
    in_.push_back(b);
    if (in_.size() < kHeaderBytes) return;
    const size_t length = size_t{in_[3]} << 8 | in_[4];
    if (length == 0 || length > kRamSize) {  // no room for it: refused at once
        in_.clear();
        phase_ = Phase::kSync;
        return Answer({kRomNak}, at);
    }
    if (in_.size() == kHeaderBytes + length + 1) Download(at);
}

void BootRom::Download(uint64_t at) {
    const uint32_t address = uint32_t{in_[0]} << 16 | uint32_t{in_[1]} << 8 | in_[2];
    const size_t length = size_t{in_[3]} << 8 | in_[4];
    const uint8_t sum = static_cast<uint8_t>(std::accumulate(in_.begin(), in_.end() - 1, 0u));
    const std::span<const uint8_t> image(in_.begin() + kHeaderBytes, length);
    const bool taken = !options_.sumRefused && sum == in_.back() &&
                       address == preset_.loadAddress && length == preset_.loaderSize;
    if (!taken) {
        in_.clear();
        phase_ = Phase::kSync;
        return Answer({kRomNak}, at);
    }
    ++stats_.downloads;
    Answer({kRomAck}, at);
    const std::string_view tag = preset_.loaderTag;
    const bool known =
        image.size() >= tag.size() && std::equal(tag.begin(), tag.end(), image.begin());
    phase_ = known && !options_.loaderSilent ? Phase::kHandOver : Phase::kLost;
    in_.clear();
}

void BootRom::HandOverByte(uint8_t b, uint64_t at) {
    if (in_.empty() && b == kSync) return Answer({0x11}, at);
    if (in_.empty() && b != kRateCommand) return;  // nothing the loader knows yet
    in_.push_back(b);
    if (in_.size() < 1 + kCommandBytes) return;
    const bool zeros = std::all_of(in_.begin() + 1, in_.end(), [](uint8_t v) { return v == 0; });
    in_.clear();
    if (!zeros) return Answer({'A'}, at);
    ++stats_.handOvers;
    Answer({kDone}, at);
    baud_ = preset_.loaderRate;
    phase_ = Phase::kCommands;
}

void BootRom::CommandByte(uint8_t b, uint64_t at) {
    if (in_.empty()) {
        if (b == kReady) return Answer({options_.notReady ? kTaken : kDone}, at);
        if (b != kProgram && b != kRead && b != kBlankCheck && b != kErase) return;
    }
    in_.push_back(b);
    if (in_.size() == kCommandBytes) {
        Command(at);
        if (phase_ == Phase::kCommands) in_.clear();
    }
}

void BootRom::Command(uint64_t at) {
    const uint8_t command = in_[0];
    const uint32_t address = Addr24(&in_[1]);
    Answer({kTaken}, at);
    if (command == kBlankCheck || command == kErase) {
        if (address != preset_.flashStart) return Answer({'A'}, at);
        if (command == kErase) {
            ++stats_.erases;
            std::fill(flash_.begin(), flash_.end(), 0xFF);
            return Answer({kDone}, at, preset_.timing.eraseNs);
        }
        ++stats_.blankChecks;
        const bool blank =
            std::all_of(flash_.begin(), flash_.end(), [](uint8_t v) { return v == 0xFF; });
        return Answer({blank ? kDone : uint8_t{'B'}}, at, preset_.timing.blankCheckNs);
    }
    const std::span<uint8_t> block = Block(&in_[1]);
    if (block.empty()) return Answer({'A'}, at);
    if (command == kProgram) {
        Answer({kDone}, at);
        block_ = block;
        in_.clear();
        phase_ = Phase::kBlockData;
        return;
    }
    if (secured_) return Answer({'P'}, at);
    ++stats_.blocksRead;
    std::vector<uint8_t> reply{kDone};
    reply.insert(reply.end(), block.begin(), block.end());
    const uint16_t crc = Crc16(block);
    reply.push_back(static_cast<uint8_t>(crc >> 8));
    reply.push_back(static_cast<uint8_t>(crc));
    reply.push_back(kDone);
    Answer(reply, at);
}

void BootRom::BlockData(uint64_t at) {
    const std::span<const uint8_t> data(in_.data(), kBlockSize);
    const uint16_t sent = static_cast<uint16_t>(in_[kBlockSize] << 8 | in_[kBlockSize + 1]);
    phase_ = Phase::kCommands;
    Answer({kTaken}, at);
    if (options_.crcRefused || Crc16(data) != sent) {
        ++stats_.crcRefusals;
        Answer({'C'}, at);
    } else {
        ++stats_.blocksProgrammed;
        for (size_t i = 0; i < kBlockSize; ++i) block_[i] &= data[i];
        Answer({kDone}, at, preset_.timing.blockProgramNs);
    }
    in_.clear();
}

void BootRom::Answer(std::span<const uint8_t> bytes, uint64_t at, uint64_t workNs) {
    out_.Send(bytes, at + preset_.timing.replyNs + workNs, baud_);
}

std::span<uint8_t> BootRom::Block(const uint8_t* address) {
    const uint32_t a = Addr24(address);
    if (a % kBlockSize != 0 || a < preset_.flashStart || a - preset_.flashStart >= flash_.size()) {
        return {};
    }
    return flash_.subspan(a - preset_.flashStart, kBlockSize);
}

}  // namespace ramloader
