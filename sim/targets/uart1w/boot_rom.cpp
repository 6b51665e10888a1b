#include "boot_rom.h"

#include <algorithm>
#include <numeric>

namespace uart1w {

namespace {

constexpr uint8_t kSoh = 0x01, kStx = 0x02, kEtx = 0x03, kEtb = 0x17, kEntryByte = 0x3A;
constexpr int kFlagErase = 1, kFlagProgram = 2, kFlagBootRewrite = 4;
constexpr uint8_t kFactoryBootBlocks = 3;

uint32_t Addr24(const uint8_t* p) {
    return p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
}
void PutAddr24(std::vector<uint8_t>& v, uint32_t a) {
    for (int s = 0; s < 24; s += 8) v.push_back(static_cast<uint8_t>(a >> s));
}
// LEN or 0 for 256 data bytes.
size_t Count(uint8_t len) {
    return len == 0 ? 256 : len;
}
bool SumsToZero(std::span<const uint8_t> bytes) {
    return (std::accumulate(bytes.begin(), bytes.end(), 0u) & 0xFF) == 0;
}
std::vector<uint8_t> StatusFrame(std::span<const uint8_t> body) {
    std::vector<uint8_t> f(body.size() + 4);
    f[0] = kStx;
    f[1] = static_cast<uint8_t>(body.size());
    std::copy(body.begin(), body.end(), f.begin() + 2);
    f[f.size() - 2] = static_cast<uint8_t>(-std::accumulate(f.begin() + 1, f.end() - 2, 0u));
    f.back() = kEtx;
    return f;
}

}  // namespace

BootRom::BootRom(const Preset& preset, std::span<uint8_t> code, std::span<uint8_t> data, Nv& nv,
                 Stats& stats, const Options& options)
    : preset_(preset),
      code_(code),
      data_(data),
      nv_(nv),
      stats_(stats),
      rates_(options.rates[0] > 0 ? options.rates : preset.rates),
      silent_(options.silent) {}

void BootRom::Reset() {
    phase_ = Phase::kEntry;
    baud_ = kEntryRate;
    activeFlags_ = nv_.written ? nv_.flags : 0xFF;
    frame_.clear();
    out_.Clear();
}

void BootRom::Stop() {
    phase_ = Phase::kStopped;
    frame_.clear();
    out_.Clear();
}

std::array<uint8_t, kSignatureSize> BootRom::Signature() const {
    std::vector<uint8_t> s{preset_.maker, preset_.device, 0x00};
    for (size_t i = 0; i < 10; ++i) {
        s.push_back(i < preset_.deviceName.size() ? static_cast<uint8_t>(preset_.deviceName[i])
                                                  : uint8_t{' '});
    }
    PutAddr24(s, preset_.codeSize - 1);
    PutAddr24(s, kDataFlashStart + kDataFlashSize - 1);
    for (uint8_t v : {0x01, 0x00, 0x00}) s.push_back(v);  // firmware version
    std::array<uint8_t, kSignatureSize> out{};
    std::copy(s.begin(), s.end(), out.begin());
    return out;
}

void BootRom::Receive(const sim::UartByte& byte, const sim::UartFormat& format) {
    if (silent_ || phase_ == Phase::kStopped || phase_ == Phase::kDead) return;
    const bool framed = format.dataBits == 8 && format.parity == 'N' && format.stopBits == 1;
    if (!framed || !sim::UartRatesMatch(byte.baud, baud_)) return;  // a framing error
    if (phase_ == Phase::kEntry) {
        // Anything but the entry byte leaves the ROM waiting for the next reset.
        phase_ = byte.value == kEntryByte ? Phase::kCommands : Phase::kDead;
        if (phase_ == Phase::kCommands) ++stats_.entries;
        return;
    }
    if (frame_.empty() && byte.value != kSoh && byte.value != kStx) return;  // between frames
    frame_.push_back(byte.value);
    if (frame_.size() >= 2 && frame_.size() == Count(frame_[1]) + 4) {
        Frame(byte.endNs);
        frame_.clear();
    }
}

void BootRom::Frame(uint64_t at) {
    const std::span<const uint8_t> body(frame_.begin() + 1, frame_.end() - 1);  // LEN to SUM
    const uint8_t end = frame_.back();
    if (frame_[0] == kSoh) {
        if (end != kEtx || !SumsToZero(body)) return Status({kStSumError}, at);
        return Command(at);
    }
    if (phase_ == Phase::kSecurityData) {
        if (end != kEtx || !SumsToZero(body)) return Status({kStSumError}, at);
        return SecurityFrame(at);
    }
    if (phase_ != Phase::kData) return;  // a data frame nobody asked for
    if ((end != kEtx && end != kEtb) || !SumsToZero(body)) {
        return Status({kStSumError, kStSumError}, at);
    }
    DataFrame(at);
}

void BootRom::Command(uint64_t at) {
    const uint8_t len = frame_[1], com = frame_[2];
    const uint8_t* d = &frame_[3];
    auto lengthIs = [&](uint8_t n) { return len == n; };
    switch (com) {
        case 0x9A: {
            if (!lengthIs(3) || d[0] >= rates_.size()) return Status({kStParameterError}, at);
            Status({kStAck, d[0], d[1]}, at);
            baud_ = rates_[d[0]];
            ++stats_.rateSets;
            return;
        }
        case 0x00:
            ++stats_.resets;
            return Status({kStAck}, at);
        case 0xC0: {
            if (!lengthIs(1)) return Status({kStParameterError}, at);
            ++stats_.signatures;
            Status({kStAck}, at);
            const auto signature = Signature();
            return DataReply(signature, out_.LineFreeNs(), 0);
        }
        case 0x40:
        case 0x13: {
            if (!lengthIs(7)) return Status({kStParameterError}, at);
            const uint32_t start = Addr24(d), end = Addr24(d + 3);
            if (Range(start, end).empty()) return Status({kStParameterError}, at);
            if (com == 0x40) {
                if (const uint8_t refusal = Refusal(start, end, false)) {
                    return Status({refusal}, at);
                }
            }
            use_ = com == 0x40 ? DataUse::kProgram : DataUse::kVerify;
            next_ = start;
            end_ = end;
            blockRefused_ = walkFailed_ = false;
            phase_ = Phase::kData;
            return Status({kStAck}, at);
        }
        case 0x32: {
            if (!lengthIs(8)) return Status({kStParameterError}, at);
            const uint32_t start = Addr24(d), end = Addr24(d + 3);
            const std::span<uint8_t> range = Range(start, end);
            if (range.empty()) return Status({kStParameterError}, at);
            ++stats_.blankChecks;
            stats_.blankStart = start;
            stats_.blankEnd = end;
            const bool blank =
                std::all_of(range.begin(), range.end(), [](uint8_t b) { return b == 0xFF; });
            return Status({blank ? kStAck : kStWriteError}, at,
                          preset_.timing.blankBlockNs * (range.size() / kBlockSize));
        }
        case 0x22: {
            if (!lengthIs(4)) return Status({kStParameterError}, at);
            const uint32_t start = Addr24(d);
            const std::span<uint8_t> block = Range(start, start + kBlockSize - 1);
            if (block.empty()) return Status({kStParameterError}, at);
            if (const uint8_t refusal = Refusal(start, start, true)) return Status({refusal}, at);
            ++stats_.blockErases;
            std::fill(block.begin(), block.end(), 0xFF);
            return Status({kStAck}, at, preset_.timing.eraseBlockNs);
        }
        case 0xA0:
            if (!lengthIs(1)) return Status({kStParameterError}, at);
            phase_ = Phase::kSecurityData;
            return Status({kStAck}, at);
        default:
            return Status({kStCommandError}, at);
    }
}

void BootRom::DataFrame(uint64_t at) {
    const size_t n = Count(frame_[1]);
    const std::span<const uint8_t> bytes(&frame_[2], n);
    const bool last = frame_.back() == kEtx;
    if (n > end_ - next_ + 1 || (!last && n == end_ - next_ + 1)) {
        phase_ = Phase::kCommands;
        return Status({kStParameterError, kStParameterError}, at);
    }
    const std::span<uint8_t> target = Range(next_ & ~(kBlockSize - 1), next_ | (kBlockSize - 1));
    uint8_t* p = target.data() + (next_ % kBlockSize);
    uint8_t st2 = kStAck;
    uint64_t work = 0;
    if (use_ == DataUse::kProgram) {
        ++stats_.programFrames;
        // The block must be blank when its programming begins; later frames of a refused block
        // are refused too.
        const bool blockStart = next_ % kBlockSize == 0;
        if (blockStart) {
            blockRefused_ =
                !std::all_of(target.begin(), target.end(), [](uint8_t b) { return b == 0xFF; });
        }
        if (blockRefused_) {
            st2 = kStWriteError;
        } else {
            for (size_t i = 0; i < n; ++i) p[i] &= bytes[i];
            if (!std::equal(bytes.begin(), bytes.end(), p)) st2 = kStWriteError;
        }
        work = preset_.timing.programFrameNs * n / 256;
    } else {
        ++stats_.verifyFrames;
        if (!std::equal(bytes.begin(), bytes.end(), p)) st2 = kStVerifyError;
        work = preset_.timing.verifyFrameNs * n / 256;
    }
    if (st2 != kStAck) walkFailed_ = true;
    next_ += static_cast<uint32_t>(n);
    Status({kStAck, st2}, at, work);
    if (!last) return;
    phase_ = Phase::kCommands;
    if (use_ == DataUse::kProgram) {
        Status({walkFailed_ ? kStWriteError : kStAck}, out_.LineFreeNs());
    }
}

void BootRom::SecurityFrame(uint64_t at) {
    phase_ = Phase::kCommands;
    if (frame_[1] < 2) return Status({kStParameterError}, at);
    const uint8_t flags = frame_[2], bootBlocks = frame_[3];
    // A flag once cleared stays cleared.
    nv_.flags = nv_.written ? static_cast<uint8_t>(nv_.flags & flags) : flags;
    if (!nv_.written || (nv_.flags >> kFlagBootRewrite & 1)) nv_.bootBlocks = bootBlocks;
    nv_.written = 1;
    ++stats_.securitySets;
    stats_.lastFlags = flags;
    Status({kStAck}, at, preset_.timing.securityNs);
}

void BootRom::Status(std::initializer_list<uint8_t> codes, uint64_t at, uint64_t workNs) {
    const std::vector<uint8_t> f =
        StatusFrame(std::span<const uint8_t>(codes.begin(), codes.size()));
    out_.Send(f, at + preset_.timing.replyNs + workNs, baud_);
}

void BootRom::DataReply(std::span<const uint8_t> data, uint64_t at, uint64_t workNs) {
    out_.Send(StatusFrame(data), at + preset_.timing.replyNs + workNs, baud_);
}

std::span<uint8_t> BootRom::Range(uint32_t start, uint32_t end) {
    if (end < start || start % kBlockSize != 0 || (end + 1) % kBlockSize != 0) return {};
    const uint32_t n = end - start + 1;
    if (end < code_.size()) return code_.subspan(start, n);
    if (start >= kDataFlashStart && end - kDataFlashStart < data_.size()) {
        return data_.subspan(start - kDataFlashStart, n);
    }
    return {};
}

uint8_t BootRom::Refusal(uint32_t start, uint32_t end, bool erase) const {
    if (!Allowed(erase ? kFlagErase : kFlagProgram)) return kStProtectError;
    const uint32_t bootEnd =
        (uint32_t{nv_.written ? nv_.bootBlocks : kFactoryBootBlocks} + 1) * kBlockSize;
    if (!Allowed(kFlagBootRewrite) && start < bootEnd && end < code_.size()) {
        return kStProtectError;
    }
    return 0;
}

}  // namespace uart1w
