#include "isotp_peer.h"

#include <algorithm>

namespace sim::can {
namespace {

constexpr uint8_t kSingle = 0x00, kFirst = 0x10, kConsecutive = 0x20, kFlow = 0x30;
constexpr uint64_t kMs = 1'000'000;

uint64_t StMinNs(uint8_t stMin) {
    if (stMin <= 0x7F) return stMin * kMs;
    if (stMin >= 0xF1 && stMin <= 0xF9) return (stMin - 0xF0) * 100'000ull;
    return 0x7F * kMs;  // reserved values count as the longest
}

}  // namespace

IsoTpPeer::IsoTpPeer(PeerSettings settings) : s_(std::move(settings)) {}

void IsoTpPeer::Queue(uint64_t ns, std::vector<uint8_t> bytes) {
    Frame f;
    f.id = s_.txId;
    f.length = static_cast<uint8_t>(std::min<size_t>(bytes.size(), 8));
    std::copy_n(bytes.begin(), f.length, f.data);
    f.ns = planned_.empty() ? ns : std::max(ns, planned_.back().ns);
    planned_.push_back(f);
}

void IsoTpPeer::FlowControl(uint64_t ns, uint8_t status) {
    Queue(ns, {static_cast<uint8_t>(kFlow | status), s_.blockSize, s_.stMin});
}

void IsoTpPeer::FromHost(const Frame& frame) {
    if (frame.id != s_.rxId || frame.length == 0) return;
    const uint8_t pci = frame.data[0];
    const uint64_t answer = frame.ns + s_.answerNs;
    switch (pci & 0xF0) {
        case kSingle: {
            const size_t n = std::min<size_t>(pci & 0x0F, frame.length - 1u);
            received_.assign(frame.data + 1, frame.data + 1 + n);
            ++counts_.messagesIn;
            expected_ = 0;
            break;
        }
        case kFirst: {
            if (frame.length < 8) break;
            expected_ = static_cast<size_t>((pci & 0x0F) << 8 | frame.data[1]);
            incoming_.assign(frame.data + 2, frame.data + 8);
            nextSequence_ = 1;
            inBlock_ = 0;
            lastConsecutiveNs_ = 0;
            if (s_.faults.noFlowControl) break;
            if (s_.faults.overflow) {
                FlowControl(answer, 2);
                expected_ = 0;
                break;
            }
            FlowControl(answer, 0);
            break;
        }
        case kConsecutive: {
            if (expected_ == 0 || (pci & 0x0F) != nextSequence_) {
                ++counts_.sequenceErrors;
                expected_ = 0;
                break;
            }
            if (lastConsecutiveNs_ && frame.ns - lastConsecutiveNs_ < StMinNs(s_.stMin))
                ++counts_.stMinViolations;
            lastConsecutiveNs_ = frame.ns;
            nextSequence_ = (nextSequence_ + 1) & 0x0F;
            const size_t room = expected_ - incoming_.size();
            const size_t n = std::min<size_t>(room, frame.length - 1u);
            incoming_.insert(incoming_.end(), frame.data + 1, frame.data + 1 + n);
            if (incoming_.size() >= expected_) {
                received_ = incoming_;
                ++counts_.messagesIn;
                expected_ = 0;
            } else if (s_.blockSize && ++inBlock_ == s_.blockSize) {
                inBlock_ = 0;
                FlowControl(answer, 0);
            }
            break;
        }
        case kFlow: {
            ++counts_.flowControlsIn;
            if (!awaitingFlow_ || (pci & 0x0F) != 0) break;
            awaitingFlow_ = false;
            const uint8_t bs = frame.length > 1 ? frame.data[1] : 0;
            const uint8_t st = frame.length > 2 ? frame.data[2] : 0;
            SendBlock(answer, bs, StMinNs(st));
            break;
        }
        default:
            break;
    }
}

void IsoTpPeer::StartSending(uint64_t ns) {
    sendStarted_ = true;
    const std::vector<uint8_t>& m = s_.message;
    const size_t announced = m.size() + (s_.faults.wrongLength ? 1 : 0);
    if (m.size() <= 7) {
        std::vector<uint8_t> frame{static_cast<uint8_t>(announced & 0x0F)};
        frame.insert(frame.end(), m.begin(), m.end());
        if (s_.faults.shortLast) frame.pop_back();
        Queue(ns, frame);
        return;
    }
    std::vector<uint8_t> frame{static_cast<uint8_t>(kFirst | (announced >> 8 & 0x0F)),
                               static_cast<uint8_t>(announced & 0xFF)};
    frame.insert(frame.end(), m.begin(), m.begin() + 6);
    if (s_.faults.shortFirst) frame.pop_back();
    Queue(ns, frame);
    sentBytes_ = 6;
    sendSequence_ = 1;
    awaitingFlow_ = true;
}

void IsoTpPeer::SendBlock(uint64_t ns, uint8_t blockSize, uint64_t gapNs) {
    const std::vector<uint8_t>& m = s_.message;
    int inBlock = 0;
    uint64_t at = ns;
    while (sentBytes_ < m.size()) {
        const size_t part = std::min<size_t>(7, m.size() - sentBytes_);
        const bool last = sentBytes_ + part == m.size();
        int sequence = sendSequence_;
        if (last && s_.faults.wrongSequence) sequence = (sequence + 1) & 0x0F;
        std::vector<uint8_t> frame{static_cast<uint8_t>(kConsecutive | sequence)};
        frame.insert(frame.end(), m.begin() + static_cast<long>(sentBytes_),
                     m.begin() + static_cast<long>(sentBytes_ + part));
        if (last && s_.faults.shortLast) frame.pop_back();
        Queue(at, frame);
        sentBytes_ += part;
        sendSequence_ = (sendSequence_ + 1) & 0x0F;
        at += std::max<uint64_t>(gapNs, 1);
        if (blockSize && ++inBlock == blockSize && sentBytes_ < m.size()) {
            awaitingFlow_ = true;
            return;
        }
    }
}

}  // namespace sim::can
