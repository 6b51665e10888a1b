#include "link.h"

#include <algorithm>

namespace sim::swim {
namespace {

constexpr uint64_t kUs = 1000;
constexpr uint64_t kC = kTargetClockNs;
constexpr uint64_t kBitClocks = 22;
// Entry sequence: the first low, then eight segments of 500 us and eight of 250 us.
constexpr uint64_t kFirstLowMinNs = 16 * kUs;
constexpr int kEntrySegments = 16;
constexpr uint64_t kSyncDelayNs = 16 * kUs, kSyncClocks = 128;
// The target answers two clocks after the host's bit; a data frame needs time to fetch.
constexpr uint64_t kAnswerGapNs = 2 * kC, kFetchNs = 2 * kUs;
// A frame whose next bit is this late is dropped.
constexpr uint64_t kFrameGapMaxNs = 100 * kUs;

enum Command : int { kSrst = 0, kRotf = 1, kWotf = 2 };

bool Near(uint64_t got, uint64_t want) {
    return got * 10 >= want * 8 && got * 10 <= want * 12;
}

uint64_t EntrySegmentNs(int step) {
    return (step <= 8 ? 500 : 250) * kUs;
}

int Parity(int value, int bits) {
    int p = 0;
    for (int i = 0; i < bits; ++i) p ^= value >> i & 1;
    return p;
}

}  // namespace

SwimLink::SwimLink(Chip& chip, Powered powered, LinkFaults faults)
    : chip_(chip), powered_(std::move(powered)), faults_(faults) {}

void SwimLink::CheckPower(uint64_t ns) {
    const bool on = powered_();
    if (!on && state_ != State::kOff) {
        chip_.PowerDown();
        state_ = State::kOff;
        planned_.clear();
    } else if (on && state_ == State::kOff) {
        chip_.Reset();
        state_ = State::kEntry;
        entryStep_ = hostLevel_ ? -1 : 0;
        lastEdgeNs_ = ns;
    }
}

void SwimLink::HostDrive(const Edge& edge) {
    CheckPower(edge.ns);
    if (edge.level == hostLevel_) return;
    if (state_ == State::kOff) {
        hostLevel_ = edge.level;
        return;
    }
    if (state_ == State::kEntry) {
        Entry(edge);
    } else if (edge.level == 0) {
        fallNs_ = edge.ns;
    } else {
        const uint64_t low = edge.ns - fallNs_;
        int bit = -1;
        if (low >= 1 * kC && low <= 4 * kC) bit = 1;
        if (low >= 16 * kC && low <= 24 * kC) bit = 0;
        // The high part of the bit before must have had its length too.
        const uint64_t high = fallNs_ - lastRiseNs_;
        const bool highShort = !bits_.empty() && high < (lastBit_ ? 18 : 1) * kC;
        if (bit < 0 || highShort) {
            ++counts_.bitErrors;
            DropFrame();
        } else {
            if (!bits_.empty() && high > kFrameGapMaxNs) DropFrame();
            lastRiseNs_ = edge.ns;
            lastBit_ = bit;
            Bit(bit, fallNs_);
        }
    }
    hostLevel_ = edge.level;
    lastEdgeNs_ = edge.ns;
}

void SwimLink::Entry(const Edge& edge) {
    const uint64_t segment = edge.ns - lastEdgeNs_;
    if (entryStep_ < 0) {
        if (edge.level == 0) entryStep_ = 0;
        return;
    }
    const bool ok =
        entryStep_ == 0 ? segment >= kFirstLowMinNs : Near(segment, EntrySegmentNs(entryStep_));
    if (!ok) {
        entryStep_ = edge.level == 0 ? 0 : -1;  // a new low may start it over
        return;
    }
    if (++entryStep_ <= kEntrySegments) return;
    // The last low of the 2 kHz pulses ended: the port is active and says so.
    ++counts_.activations;
    state_ = State::kCommand;
    bits_.clear();
    lastRiseNs_ = edge.ns;
    const uint64_t sync = edge.ns + kSyncDelayNs;
    planned_.push_back({sync, 0});
    planned_.push_back({sync + kSyncClocks * kC, 1});
    busyUntilNs_ = sync + kSyncClocks * kC;
}

void SwimLink::DropFrame() {
    bits_.clear();
}

void SwimLink::Bit(int bit, uint64_t fallNs) {
    const uint64_t endNs = fallNs + kBitClocks * kC;
    if (state_ == State::kHostAck) {
        if (bit == 1) {
            ++address_;
            if (--count_ == 0) {
                state_ = State::kCommand;
                return;
            }
        }
        SendData(endNs + kAnswerGapNs + kFetchNs);  // the next byte, or this one again
        return;
    }
    if (bits_.empty() && bit != 0) return;  // a host frame starts with header 0
    bits_.push_back(bit);
    const size_t want = state_ == State::kCommand ? 5 : 10;
    if (bits_.size() == want) Frame(endNs);
}

void SwimLink::Frame(uint64_t endNs) {
    ++counts_.frames;
    int value = 0;
    const size_t payload = bits_.size() - 2;
    for (size_t i = 1; i <= payload; ++i) value = value << 1 | bits_[i];
    const int parity = bits_.back();
    bits_.clear();
    if (parity != Parity(value, static_cast<int>(payload))) {
        Answer(false, endNs);
        return;
    }
    if (state_ == State::kCommand)
        Command(value, endNs);
    else
        Byte(static_cast<uint8_t>(value), endNs);
}

void SwimLink::Command(int command, uint64_t endNs) {
    switch (command) {
        case kSrst:
            Answer(true, endNs);
            chip_.Reset();
            break;
        case kRotf:
        case kWotf:
            // Writes wait until the flash has finished what it is doing.
            if (command == kWotf && chip_.Busy(endNs)) {
                Answer(false, endNs);
                break;
            }
            Answer(true, endNs);
            write_ = command == kWotf;
            state_ = State::kByte;
            step_ = Step::kCount;
            break;
        default:
            Answer(false, endNs);
    }
}

void SwimLink::Byte(uint8_t value, uint64_t endNs) {
    if (faults_.nackBytes) {
        Answer(false, endNs);
        return;
    }
    switch (step_) {
        case Step::kCount:
            count_ = value ? value : 256;
            step_ = Step::kAddress;
            addressBytes_ = 0;
            address_ = 0;
            Answer(true, endNs);
            break;
        case Step::kAddress:
            address_ = address_ << 8 | value;
            Answer(true, endNs);
            if (++addressBytes_ < 3) break;
            if (write_) {
                step_ = Step::kWriteData;
            } else {
                state_ = State::kHostAck;
                if (!faults_.muteRead) SendData(busyUntilNs_ + kFetchNs);
            }
            break;
        case Step::kWriteData:
            if (!chip_.Write(address_, value, endNs)) {
                Answer(false, endNs);
                break;
            }
            Answer(true, endNs);
            ++address_;
            if (--count_ == 0) state_ = State::kCommand;
            break;
    }
}

void SwimLink::Answer(bool ack, uint64_t endNs) {
    if (!ack) ++counts_.nacks;
    SendBit(ack ? 1 : 0, std::max(endNs + kAnswerGapNs, busyUntilNs_));
}

void SwimLink::SendBit(int bit, uint64_t startNs) {
    planned_.push_back({startNs, 0});
    planned_.push_back({startNs + (bit ? 2 : 20) * kC, 1});
    busyUntilNs_ = startNs + kBitClocks * kC;
}

void SwimLink::SendData(uint64_t startNs) {
    startNs = std::max(startNs, busyUntilNs_);
    data_ = chip_.Read(address_, startNs);
    SendBit(1, startNs);  // header 1: from the target
    for (int i = 7; i >= 0; --i) SendBit(data_ >> i & 1, busyUntilNs_);
    SendBit(Parity(data_, 8), busyUntilNs_);
}

void SwimLink::TargetDrive(uint64_t ns, std::vector<Edge>& out) {
    if (!powered_()) CheckPower(ns);
    while (!planned_.empty() && planned_.front().ns <= ns) {
        out.push_back(planned_.front());
        planned_.pop_front();
    }
}

}  // namespace sim::swim
