// The "/dev/can" driver: control code 1 sets the identifier of the frames the programmer sends,
// code 2 the one it receives (other frames are dropped), code 3 the bit rate by index (0: 125,
// 1: 250, 2: 500 kbit/s; 125 until set); codes 4 and 9 are only recorded. Every control code
// is recorded in "$ROOT/.board/nodes.log" as "/dev/can ioctl CODE ARG". A write sends one frame
// of 1 to 8 bytes and takes its time on the bus (47 + 8 x n bits, no stuffing); a read returns
// the data of one received frame (at most the count) or 0 at once, and costs 2 us as a driver
// call does. On the far end sits the ISO 15765-2 peer of the board description ("can.peer.*");
// "can.pcap" names a capture of the bus (link type CAN SocketCAN, per process like the line
// traces). "can.fault = tx-refused": every write fails (EINVAL). The bus is the process's own:
// every descriptor of the node shares it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "isotp_peer.h"
#include "sandbox.h"
#include "sim.h"

namespace sim {
namespace {

using can::Frame;

constexpr uint64_t kReadCallNs = 2000;
constexpr uint32_t kRates[] = {125000, 250000, 500000};
constexpr uint32_t kLinkTypeCanSocketCan = 227;

can::PeerSettings PeerFromBoard() {
    can::PeerSettings s;
    s.rxId = static_cast<uint32_t>(BoardParamInt("can.peer.rx", s.rxId));
    s.txId = static_cast<uint32_t>(BoardParamInt("can.peer.tx", s.txId));
    s.blockSize = static_cast<uint8_t>(BoardParamInt("can.peer.bs", 0));
    s.stMin = static_cast<uint8_t>(BoardParamInt("can.peer.stmin", 0));
    s.sendAtNs = static_cast<uint64_t>(BoardParamInt("can.peer.at", 0)) * 1'000'000;
    const std::string send = BoardParam("can.peer.send");
    if (!send.empty()) {
        std::ifstream in(InSandbox(send), std::ios::binary);
        s.message.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const auto f =
        TargetFaults({"no-fc", "overflow", "wrong-length", "wrong-sn", "short", "short-first"},
                     "can.peer.fault");
    s.faults = {.noFlowControl = f.contains("no-fc"),
                .overflow = f.contains("overflow"),
                .wrongLength = f.contains("wrong-length"),
                .wrongSequence = f.contains("wrong-sn"),
                .shortLast = f.contains("short"),
                .shortFirst = f.contains("short-first")};
    return s;
}

// The capture: pcap with nanosecond stamps, one 16-byte SocketCAN record per frame.
class Capture {
  public:
    Capture() {
        const std::string path = PerProcessPath(BoardParam("can.pcap"));
        if (path.empty()) return;
        out_ = std::fopen(path.c_str(), "wb");
        if (!out_) return;
        const uint32_t header[] = {0xA1B23C4D, 0x00040002, 0, 0, 16, kLinkTypeCanSocketCan};
        std::fwrite(header, sizeof header, 1, out_);
    }
    ~Capture() {
        if (out_) std::fclose(out_);
    }
    void Record(const Frame& f) {
        if (!out_) return;
        const uint32_t stamp[] = {static_cast<uint32_t>(f.ns / 1'000'000'000),
                                  static_cast<uint32_t>(f.ns % 1'000'000'000), 16, 16};
        uint8_t record[16] = {static_cast<uint8_t>(f.id >> 24), static_cast<uint8_t>(f.id >> 16),
                              static_cast<uint8_t>(f.id >> 8), static_cast<uint8_t>(f.id),
                              f.length};
        std::memcpy(record + 8, f.data, f.length);
        std::fwrite(stamp, sizeof stamp, 1, out_);
        std::fwrite(record, sizeof record, 1, out_);
        std::fflush(out_);
    }

  private:
    FILE* out_ = nullptr;
};

class CanBus {
  public:
    CanBus() : peer_(PeerFromBoard()) {}

    void Control(unsigned long code, unsigned long arg) {
        AppendBoardLog("nodes.log",
                       "/dev/can ioctl " + std::to_string(code) + " " + std::to_string(arg));
        if (code == 1) txId_ = static_cast<uint32_t>(arg);
        if (code == 2) rxId_ = static_cast<uint32_t>(arg);
        if (code == 3 && arg < 3) rate_ = kRates[arg];
    }

    ssize_t Send(const uint8_t* data, size_t count) {
        if (count < 1 || count > 8 || txRefused_) {
            errno = EINVAL;
            return -1;
        }
        Collect();
        Frame f;
        f.id = txId_;
        f.length = static_cast<uint8_t>(count);
        std::memcpy(f.data, data, count);
        AdvanceNs(FrameNs(f.length));
        f.ns = NowNs();
        capture_.Record(f);
        peer_.FromHost(f);
        WritePeerMessage();
        return static_cast<ssize_t>(count);
    }

    ssize_t Receive(uint8_t* into, size_t count) {
        AdvanceNs(kReadCallNs);
        Collect();
        if (inbox_.empty()) return 0;
        const Frame f = inbox_.front();
        inbox_.erase(inbox_.begin());
        const size_t n = count < f.length ? count : f.length;
        std::memcpy(into, f.data, n);
        return static_cast<ssize_t>(n);
    }

  private:
    uint64_t FrameNs(uint8_t length) const {
        return (47ull + 8ull * length) * 1'000'000'000ull / rate_;
    }
    void Collect() {
        std::vector<Frame> due;
        peer_.Due(
            NowNs(), [this](uint8_t length) { return FrameNs(length); }, due);
        for (const Frame& f : due) {
            capture_.Record(f);
            if (f.id == rxId_) inbox_.push_back(f);
        }
    }
    // The last message the peer took in, for tests: "$ROOT/.board/can_peer.rx".
    void WritePeerMessage() {
        if (peer_.Counts().messagesIn == written_) return;
        written_ = peer_.Counts().messagesIn;
        const std::vector<uint8_t>& m = peer_.LastMessage();
        std::ofstream out(BoardDir(Root()) + "/can_peer.rx", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(m.data()), static_cast<std::streamsize>(m.size()));
    }

    can::IsoTpPeer peer_;
    Capture capture_;
    std::vector<Frame> inbox_;
    uint32_t txId_ = 0x7E0, rxId_ = 0x7E8, rate_ = kRates[0];
    uint32_t written_ = 0;
    const bool txRefused_ = TargetFaults({"tx-refused"}, "can.fault").contains("tx-refused");
};

CanBus& Bus() {
    static CanBus* bus = new CanBus;  // descriptors may outlive static destruction
    return *bus;
}

class CanNode final : public NodeModel {
  public:
    ssize_t Read(void* buf, size_t count) override {
        return Bus().Receive(static_cast<uint8_t*>(buf), count);
    }
    ssize_t Write(const void* buf, size_t count) override {
        return Bus().Send(static_cast<const uint8_t*>(buf), count);
    }
    int Ioctl(unsigned long code, unsigned long arg) override {
        Bus().Control(code, arg);
        return 0;
    }
};

SIM_REGISTER(RegisterNode("/dev/can", [] { return std::make_unique<CanNode>(); }));

}  // namespace
}  // namespace sim
