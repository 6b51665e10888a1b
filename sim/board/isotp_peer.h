// The ISO 15765-2 node at the far end of the simulated CAN bus: it takes the programmer's frames
// as they come off the bus, answers a first frame with flow control, reassembles the message,
// and sends a message of its own (single frame, or first frame and consecutive frames paced by
// the programmer's flow control). Faults a test asks for bend exactly one rule each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace sim::can {

struct Frame {
    uint32_t id = 0;
    uint8_t length = 0;
    uint8_t data[8] = {};
    uint64_t ns = 0;  // when the frame was whole on the bus
};

struct PeerFaults {
    bool noFlowControl = false;  // a first frame is never answered
    bool overflow = false;       // a first frame is answered with flow status 2 (overflow)
    bool wrongLength = false;    // the message sent announces one byte more than it has
    bool wrongSequence = false;  // the last consecutive frame carries the next number but one
    bool shortLast = false;      // the last frame of the message sent is one byte short
    bool shortFirst = false;     // the first frame of the message sent is one byte short
};

struct PeerSettings {
    uint32_t rxId = 0x7E0, txId = 0x7E8;
    uint8_t blockSize = 0, stMin = 0;  // in the peer's own flow control
    std::vector<uint8_t> message;      // sent at sendAtNs, when not empty
    uint64_t sendAtNs = 0;
    uint64_t answerNs = 1'000'000;  // the peer's reaction time
    PeerFaults faults;
};

// What the peer saw, for tests.
struct PeerCounts {
    uint32_t messagesIn = 0;      // messages reassembled
    uint32_t sequenceErrors = 0;  // consecutive frames out of order or unexpected
    uint32_t stMinViolations = 0;
    uint32_t flowControlsIn = 0;
};

class IsoTpPeer {
  public:
    explicit IsoTpPeer(PeerSettings settings);

    // A frame of the programmer's, whole on the bus at frame.ns.
    void FromHost(const Frame& frame);
    // Moves the peer's frames that are whole on the bus by ns to out, in order; frameNs gives
    // a frame's time on the bus.
    template <typename BusTime>
    void Due(uint64_t ns, BusTime frameNs, std::vector<Frame>& out);

    const std::vector<uint8_t>& LastMessage() const { return received_; }
    const PeerCounts& Counts() const { return counts_; }

  private:
    void Queue(uint64_t ns, std::vector<uint8_t> bytes);
    void FlowControl(uint64_t ns, uint8_t status);
    void StartSending(uint64_t ns);
    void SendBlock(uint64_t ns, uint8_t blockSize, uint64_t gapNs);

    PeerSettings s_;
    PeerCounts counts_;
    std::deque<Frame> planned_;  // not yet on the bus, in time order
    // Receiving.
    std::vector<uint8_t> incoming_, received_;
    size_t expected_ = 0;
    int nextSequence_ = 0, inBlock_ = 0;
    uint64_t lastConsecutiveNs_ = 0;
    // Sending.
    bool sendStarted_ = false, awaitingFlow_ = false;
    size_t sentBytes_ = 0;
    int sendSequence_ = 1;
};

template <typename BusTime>
void IsoTpPeer::Due(uint64_t ns, BusTime frameNs, std::vector<Frame>& out) {
    if (!sendStarted_ && !s_.message.empty() && ns >= s_.sendAtNs) StartSending(s_.sendAtNs);
    while (!planned_.empty()) {
        Frame f = planned_.front();
        f.ns += frameNs(f.length);
        if (f.ns > ns) break;
        planned_.pop_front();
        out.push_back(f);
    }
}

}  // namespace sim::can
