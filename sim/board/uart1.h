// The link between UART1 and a target that talks over the UART lines (RXD1 on GPH5, TXD1 on
// GPH4). Bytes travel with the time their stop bit ends and the bit rate they were sent at; a
// receiver whose own rate is too far from the sender's gets nothing but a framing error.
#pragma once

#include <cmath>
#include <cstdint>

namespace sim {

struct UartFormat {
    int dataBits = 8;
    int stopBits = 1;
    char parity = 'N';  // 'N', 'O', 'E', '1' (forced 1), '0' (forced 0)
};

struct UartByte {
    uint8_t value = 0;
    uint64_t endNs = 0;  // the end of its stop bit
    double baud = 0;
};

// Start bit, data, parity and stop bits.
inline int UartFrameBits(const UartFormat& f) {
    return 1 + f.dataBits + (f.parity == 'N' ? 0 : 1) + f.stopBits;
}
inline uint64_t UartFrameNs(const UartFormat& f, double baud) {
    return static_cast<uint64_t>(std::llround(UartFrameBits(f) * 1e9 / baud));
}
// How far apart (as a fraction of the receiver's rate) the sender's rate may be for a receiver
// that samples each bit in its middle: timed from the start edge, the last sample of a frame
// falls frameBits - 1/2 of its own bits later and must stay inside the sender's last bit, that
// is within half a bit. 5.26 % for a 10-bit frame.
constexpr double UartRateTolerance(int frameBits) {
    return 0.5 / (frameBits - 0.5);
}
constexpr double kUartTolerance8N1 = UartRateTolerance(10);

inline bool UartRatesMatch(double sender, double receiver, double tolerance = kUartTolerance8N1) {
    return sender > 0 && receiver > 0 && std::fabs(sender - receiver) / receiver < tolerance;
}

class UartPeer {
  public:
    virtual ~UartPeer() = default;
    // A byte the board sent, in the board's format, complete at byte.endNs.
    virtual void UartFromBoard(const UartByte& byte, const UartFormat& format) = 0;
    // The next byte toward the board whose stop bit ended by nowNs, oldest first.
    virtual bool UartToBoard(uint64_t nowNs, UartByte& byte) = 0;
};

}  // namespace sim
