// UART1 behind its registers (the SoC's layout, PCLK 50 MHz, FIFOs not modelled: one holding
// register each way). A byte written to UTXH goes out at the rate and format set and reaches the
// target when its stop bit ends; bytes from the target land in the one-byte receive holding
// register (a newer one overwrites an unread one and flags an overrun). Both directions need
// the pins in their UART function and the target powered. A byte whose rate is further from
// the receiver's than its frame allows ("uart1.tolerance" in percent, or what sampling each
// bit in its middle allows) is a framing error. The lines can be traced as "TXD1" and "RXD1";
// their edges are written when the program next touches the UART.
#include "uart1.h"

#include <deque>
#include <string>

#include "sim.h"

namespace sim {
namespace {

constexpr uint32_t kUlcon = 0x00, kUcon = 0x04, kUfcon = 0x08, kUmcon = 0x0C, kUtrstat = 0x10,
                   kUerstat = 0x14, kUfstat = 0x18, kUmstat = 0x1C, kUtxh = 0x20, kUrxh = 0x24,
                   kUbrdiv = 0x28;
constexpr double kPclk = 50e6;
constexpr uint32_t kRxReady = 0x01, kTxEmpty = 0x06;
constexpr uint32_t kOverrun = 0x01, kFrameError = 0x04;
constexpr int kUartFunction = 2;              // GPH4 TXD1, GPH5 RXD1
constexpr uint64_t kLookAheadNs = 2'000'000;  // longer than a frame at 9600 bit/s

struct Edge {
    uint64_t ns;
    bool tx;
    int level;
};

class Uart1 final : public WindowModel {
  public:
    Uart1() {
        if (Target* t = SocketTarget()) peer_ = dynamic_cast<UartPeer*>(t);
        // A receiver with another sampler can be given its own limit (in percent).
        const std::string tolerance = BoardParam("uart1.tolerance");
        if (!tolerance.empty()) tolerance_ = std::stod(tolerance) / 100;
        traced_ = TraceWanted("TXD1") || TraceWanted("RXD1");
        // Both lines idle high, so the first start bit is an edge in the trace.
        if (traced_) {
            TraceLevel("TXD1", 1);
            TraceLevel("RXD1", 1);
        }
    }

    uint32_t Read(uint32_t off, int width) override {
        AdvanceNs(kAccessNs);
        Pump();
        switch (off) {
            case kUlcon:
                return ulcon_;
            case kUcon:
                return ucon_;
            case kUfcon:
                return ufcon_;
            case kUmcon:
                return umcon_;
            case kUtrstat:
                return (rxFull_ ? kRxReady : 0) | (NowNs() >= txBusyUntil_ ? kTxEmpty : 0);
            case kUerstat: {
                const uint32_t e = errors_;
                errors_ = 0;
                return e;
            }
            case kUfstat:
                return 0;
            case kUmstat:
                return 0x01;  // CTS asserted
            case kUrxh:
                rxFull_ = false;
                return rx_;
            case kUbrdiv:
                return ubrdiv_;
            default:
                return 0;
        }
    }

    void Write(uint32_t off, uint32_t value, int width) override {
        AdvanceNs(kAccessNs);
        Pump();
        switch (off) {
            case kUlcon:
                ulcon_ = value & 0x7F;
                break;
            case kUcon:
                ucon_ = value & 0x7FF;
                break;
            case kUfcon:
                ufcon_ = value & 0xF7;
                break;
            case kUmcon:
                umcon_ = value & 0x11;
                break;
            case kUbrdiv:
                ubrdiv_ = value & 0xFFFF;
                break;
            case kUtxh:
                Send(static_cast<uint8_t>(value));
                break;
            default:
                break;
        }
    }

  private:
    double Baud() const { return kPclk / ((ubrdiv_ + 1.0) * 16.0); }
    UartFormat Format() const {
        UartFormat f;
        f.dataBits = 5 + static_cast<int>(ulcon_ & 3);
        f.stopBits = (ulcon_ & 4) ? 2 : 1;
        switch ((ulcon_ >> 3) & 7) {
            case 4:
                f.parity = 'O';
                break;
            case 5:
                f.parity = 'E';
                break;
            case 6:
                f.parity = '1';
                break;
            case 7:
                f.parity = '0';
                break;
            default:
                f.parity = 'N';
                break;
        }
        return f;
    }
    bool TransmitOn() const { return ((ucon_ >> 2) & 3) != 0; }
    bool ReceiveOn() const { return (ucon_ & 3) != 0; }

    void Send(uint8_t value) {
        if (!TransmitOn()) return;
        const UartFormat f = Format();
        const double baud = Baud();
        const uint64_t start = std::max(NowNs(), txBusyUntil_);
        txBusyUntil_ = start + UartFrameNs(f, baud);
        const bool wired = PinFunction(PH, 4) == kUartFunction && TargetPowered();
        if (traced_) QueueFrame(true, value, f, baud, start);
        if (peer_ && wired) peer_->UartFromBoard({value, txBusyUntil_, baud}, f);
    }

    // Takes what the target sent by now into the holding register. A traced line learns of a
    // byte one look-ahead early, so that its edges are written as they happen.
    void Pump() {
        if (peer_) {
            const uint64_t now = NowNs();
            UartByte b;
            while (peer_->UartToBoard(traced_ ? now + kLookAheadNs : now, b)) {
                if (traced_) {
                    const UartFormat f;  // the targets here talk 8N1
                    QueueFrame(false, b.value, f, b.baud, b.endNs - UartFrameNs(f, b.baud));
                }
                arriving_.push_back(b);
            }
            while (!arriving_.empty() && arriving_.front().endNs <= now) {
                Land(arriving_.front());
                arriving_.pop_front();
            }
        }
        if (traced_) FlushEdges();
    }

    void Land(const UartByte& b) {
        if (!ReceiveOn() || PinFunction(PH, 5) != kUartFunction) return;
        const double tolerance =
            tolerance_ > 0 ? tolerance_ : UartRateTolerance(UartFrameBits(Format()));
        if (!UartRatesMatch(b.baud, Baud(), tolerance)) {
            errors_ |= kFrameError;
            return;
        }
        if (rxFull_) errors_ |= kOverrun;
        rx_ = b.value;
        rxFull_ = true;
    }

    void QueueFrame(bool tx, uint8_t value, const UartFormat& f, double baud, uint64_t start) {
        const double bitNs = 1e9 / baud;
        int bit = 0;
        auto at = [&](int level) {
            edges_.push_back({start + static_cast<uint64_t>(bit * bitNs), tx, level});
            ++bit;
        };
        at(0);
        int ones = 0;
        for (int i = 0; i < f.dataBits; ++i) {
            const int level = value >> i & 1;
            ones += level;
            at(level);
        }
        if (f.parity == 'O') at((ones & 1) ? 0 : 1);
        if (f.parity == 'E') at(ones & 1);
        if (f.parity == '1') at(1);
        if (f.parity == '0') at(0);
        at(1);
    }
    void FlushEdges() {
        const uint64_t now = NowNs();
        while (!edges_.empty()) {
            auto first = edges_.begin();
            for (auto it = edges_.begin(); it != edges_.end(); ++it) {
                if (it->ns < first->ns) first = it;
            }
            if (first->ns > now) break;
            TraceLevelAt(first->tx ? "TXD1" : "RXD1", first->level, first->ns);
            edges_.erase(first);
        }
    }

    UartPeer* peer_ = nullptr;
    double tolerance_ = 0;  // 0: what sampling each bit in its middle allows
    bool traced_ = false;
    uint32_t ulcon_ = 0, ucon_ = 0, ufcon_ = 0, umcon_ = 0, ubrdiv_ = 0;
    uint64_t txBusyUntil_ = 0;
    bool rxFull_ = false;
    uint8_t rx_ = 0;
    uint32_t errors_ = 0;
    std::deque<Edge> edges_;
    std::deque<UartByte> arriving_;
};

SIM_REGISTER(RegisterWindow(0x50004000, [] { return std::make_unique<Uart1>(); }));

}  // namespace
}  // namespace sim
