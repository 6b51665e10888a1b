#include "boot_loader.h"

#include <algorithm>
#include <numeric>

namespace uartboot {

namespace {

constexpr uint8_t kAck = 0x06;
constexpr int kZerosToLock = 16;
constexpr uint64_t kProgramNs = 1'000'000, kEraseBlockNs = 12'000'000, kScanNs = 3'000'000;
constexpr uint32_t kMaxRead = 0x1000;
constexpr uint32_t kEndMark = 0xFFFFFFFF;

uint32_t Be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
void PutBe(std::vector<uint8_t>& v, uint32_t x, int bytes) {
    for (int s = 8 * (bytes - 1); s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}
uint8_t SumTo0(const std::vector<uint8_t>& v) {
    return static_cast<uint8_t>(-std::accumulate(v.begin(), v.end(), 0u));
}
bool SumsToZero(const std::vector<uint8_t>& v) {
    return (std::accumulate(v.begin(), v.end(), 0u) & 0xFF) == 0;
}

}  // namespace

BootLoader::BootLoader(const Config& config, std::span<uint8_t> userFlash,
                       std::span<uint8_t> dataFlash, Stats& stats)
    : config_(config), user_(userFlash), data_(dataFlash), stats_(stats) {}

void BootLoader::Reset() {
    phase_ = Phase::kSync;
    zeros_ = 0;
    baud_ = 0;
    frame_.clear();
    out_.clear();
    lineFreeNs_ = 0;
}

void BootLoader::Receive(const sim::UartByte& byte, const sim::UartFormat& format) {
    if (config_.silent) return;
    const bool framed = format.dataBits == 8 && format.parity == 'N';
    if (phase_ == Phase::kSync) {
        // The rate is measured on the zero bytes: the loader takes the sender's.
        if (byte.value != 0x00 || !framed) return;
        baud_ = byte.baud;
        if (++zeros_ == kZerosToLock) {
            Reply({0x00}, byte.endNs);
            phase_ = Phase::kSynced;
        }
        return;
    }
    if (!framed || !sim::UartRatesMatch(byte.baud, baud_)) return;  // a framing error
    if (phase_ == Phase::kSynced) {
        if (byte.value == 0x55) {
            ++stats_.syncs;
            Reply({0xE6}, byte.endNs);
            phase_ = Phase::kCommands;
        }
        return;
    }
    frame_.push_back(byte.value);
    const size_t length = FrameLength();
    if (length == 0) {
        frame_.clear();  // not a command: ignored
    } else if (frame_.size() >= length) {
        Command(frame_, byte.endNs);
        frame_.clear();  // keeps its capacity for the next frame
    }
}

// The whole frame's length once enough of it is in (SIZE_MAX while unknown), 0 for no command.
size_t BootLoader::FrameLength() const {
    switch (frame_[0]) {
        case 0x06:
        case 0x20:
        case 0x25:
        case 0x26:
        case 0x2A:
        case 0x2B:
        case 0x40:
        case 0x43:
        case 0x48:
        case 0x4B:
        case 0x4D:
        case 0x61:
        case 0x62:
            return 1;
        case 0x10:
        case 0x3F:
        case 0x52:
        case 0x59:
        case 0x60:
            return frame_.size() < 2 ? SIZE_MAX : 3 + frame_[1];
        case 0x50:
            if (frame_.size() < 5) return SIZE_MAX;
            return Be32(&frame_[1]) == kEndMark ? 6 : 262;
        default:
            return 0;
    }
}

void BootLoader::Reply(std::vector<uint8_t> bytes, uint64_t at, uint64_t workNs) {
    const uint64_t frameNs = sim::UartFrameNs(sim::UartFormat{}, baud_);
    uint64_t end = std::max(at + workNs, lineFreeNs_);
    for (uint8_t b : bytes) {
        end += frameNs;
        out_.push_back({b, end, baud_});
    }
    lineFreeNs_ = end;
}

void BootLoader::ReplyData(uint8_t code, const std::vector<uint8_t>& data, uint64_t at,
                           uint64_t workNs, int sizeBytes) {
    std::vector<uint8_t> r{code};
    r.reserve(1 + sizeBytes + data.size() + 1);
    PutBe(r, static_cast<uint32_t>(data.size()), sizeBytes);
    r.insert(r.end(), data.begin(), data.end());
    r.push_back(SumTo0(r));
    Reply(std::move(r), at, workNs);
}

const Area* BootLoader::AreaOf(uint32_t address) const {
    if (config_.user.Contains(address, 1)) return &config_.user;
    if (config_.data.Contains(address, 1)) return &config_.data;
    return nullptr;
}

uint8_t* BootLoader::Flash(uint32_t address, uint32_t count) {
    if (config_.user.Contains(address, count)) return &user_[address - config_.user.start];
    if (config_.data.Contains(address, count)) return &data_[address - config_.data.start];
    return nullptr;
}

void BootLoader::Command(const std::vector<uint8_t>& f, uint64_t at) {
    const bool hasSum = f.size() > 1;
    if (hasSum && !SumsToZero(f)) {
        const uint8_t error = f[0] == 0x10 ? 0x90 : static_cast<uint8_t>(f[0] | 0x80);
        Reply({f[0] == 0x50 ? uint8_t{0xD0} : error, 0x11}, at);
        return;
    }
    switch (f[0]) {
        case 0x20: {
            std::vector<uint8_t> d{1, 8};
            d.reserve(2 + config_.deviceCode.size() + 4);
            d.insert(d.end(), config_.deviceCode.begin(), config_.deviceCode.end());
            for (char c : {'B', 'O', 'O', 'T'}) d.push_back(static_cast<uint8_t>(c));
            ReplyData(0x30, d, at);
            break;
        }
        case 0x10:
            if (f[1] == 4 && std::equal(f.begin() + 2, f.begin() + 6, config_.deviceCode.begin())) {
                Reply({0x46}, at);
            } else {
                Reply({0x90, 0x21}, at);
            }
            break;
        case 0x3F: {
            const uint32_t code = f[1] == 7 ? uint32_t{f[2]} << 8 | f[3] : 0;
            if (code < 96 || code > 5000) {
                Reply({0xBF, 0x24}, at);
                break;
            }
            Reply({kAck}, at);
            baud_ = code * 100.0;  // the loader's own setting of the rate asked for
            ++stats_.rateChanges;
            break;
        }
        case 0x06:
            Reply({kAck}, at);
            break;
        case 0x25:
            ReplyData(0x35, {1, 0x00, 0x00, 0x27, 0x10, 0x00, 0x00, 0x4E, 0x20}, at);
            break;
        case 0x2A:
            ReplyData(0x3A, {0x02}, at);
            break;
        case 0x2B:
            ReplyData(0x3B, {1, 0x00, 0x00, 0x13, 0x88, 0x00, 0x00, 0x9C, 0x40}, at);
            break;
        case 0x26: {
            std::vector<uint8_t> d{0xDD};
            for (const Area* a : {&config_.user, &config_.data}) {
                PutBe(d, a->start, 4);
                PutBe(d, a->blockSize, 4);
                PutBe(d, a->blockCount, 4);
            }
            ReplyData(0x36, d, at, kReplyNs, 2);
            break;
        }
        case 0x40:
            Reply({config_.protectedChip ? uint8_t{0x56}
                   : config_.idCode      ? uint8_t{0x16}
                                         : kAck},
                  at);
            break;
        case 0x60:
            ++stats_.idCodeFrames;
            if (f[1] == 16 && config_.idCode &&
                std::equal(f.begin() + 2, f.begin() + 18, config_.idCode->begin())) {
                Reply({kAck}, at);
            } else {
                Reply({0xE0, 0x61}, at);
            }
            break;
        case 0x43:
            if (!config_.selectMute) Reply({kAck}, at);
            break;
        case 0x48:
            Reply({kAck}, at);
            break;
        case 0x50: {
            ++stats_.programFrames;
            const uint32_t address = Be32(&f[1]);
            if (address == kEndMark) {
                Reply({kAck}, at);
                break;
            }
            uint8_t* p = (address & 0xFF) == 0 ? Flash(address, 256) : nullptr;
            if (!p) {
                Reply({0xD0, 0x2A}, at);
                break;
            }
            for (int i = 0; i < 256; ++i) p[i] &= f[5 + i];
            Reply({kAck}, at, kProgramNs);
            break;
        }
        case 0x52: {
            ++stats_.readFrames;
            if (f[1] != 9) {
                Reply({0xD2, 0x2B}, at);
                break;
            }
            const uint32_t address = Be32(&f[3]), size = Be32(&f[7]);
            if (config_.readRefused) {
                Reply({0xD2, 0x99}, at);
                break;
            }
            if (size == 0 || size > kMaxRead) {
                Reply({0xD2, 0x2B}, at);
                break;
            }
            const uint32_t sent = config_.readSizeOff ? size + 1 : size;
            const uint8_t* p = Flash(address, sent);
            if (!p) {
                Reply({0xD2, 0x2A}, at);
                break;
            }
            ReplyData(0x52, std::vector<uint8_t>(p, p + sent), at, kReplyNs, 4);
            break;
        }
        case 0x59: {
            ++stats_.eraseFrames;
            const uint32_t address = f[1] >= 4 ? Be32(&f[2]) : 0;
            if (address == kEndMark) {
                Reply({kAck}, at);
                break;
            }
            const Area* a = AreaOf(address);
            if (!a || f[1] != 4 || (address - a->start) % a->blockSize != 0) {
                Reply({0xD9, 0x29}, at);
                break;
            }
            std::fill_n(Flash(address, a->blockSize), a->blockSize, 0xFF);
            Reply({kAck}, at, kEraseBlockNs);
            break;
        }
        case 0x4B:
        case 0x61: {
            const auto area = f[0] == 0x4B ? user_ : data_;
            uint32_t sum = std::accumulate(area.begin(), area.end(), 0u);
            if (config_.sumOff) ++sum;
            std::vector<uint8_t> d;
            PutBe(d, sum, 4);
            ReplyData(f[0] == 0x4B ? 0x5B : 0x71, d, at, kScanNs);
            break;
        }
        case 0x4D:
        case 0x62: {
            const auto area = f[0] == 0x4D ? user_ : data_;
            const bool blank =
                std::all_of(area.begin(), area.end(), [](uint8_t b) { return b == 0xFF; });
            if (blank) {
                Reply({kAck}, at, kScanNs);
            } else {
                Reply({f[0] == 0x4D ? uint8_t{0xCD} : uint8_t{0xE2}, 0x52}, at, kScanNs);
            }
            break;
        }
        default:
            break;
    }
}

bool BootLoader::Next(uint64_t nowNs, sim::UartByte& out) {
    if (out_.empty() || out_.front().endNs > nowNs) return false;
    out = out_.front();
    out_.pop_front();
    return true;
}

}  // namespace uartboot
