// The board's single-wire adapter: UART1's transmit and receive lines share one target line
// through a buffer whose direction the program sets on target line 6 (GPG7). While it is high
// the board drives the line and the target hears the board; while it is low the target drives
// it and the board hears the target. The board never hears its own bytes.
//
// A byte crosses only when the direction stayed right from its start bit to its stop bit. The
// owner reports each level of the direction line with its moment, hands over the board's bytes
// as UART1 sends them, and asks which of them the target heard once they have ended.
#pragma once

#include <cstdint>
#include <deque>

#include "uart1.h"

namespace sim {

class SingleWireLine {
  public:
    // The direction line's level from atNs on (repeated levels are ignored).
    void Direction(bool high, uint64_t atNs);
    bool DirectionHigh() const { return level_; }

    // A byte UART1 started to send (complete at byte.endNs).
    void FromBoard(const UartByte& byte, const UartFormat& format);
    // The oldest board byte that has ended by nowNs and crossed to the target; bytes that did
    // not cross are dropped on the way.
    bool Heard(uint64_t nowNs, UartByte& byte, UartFormat& format);
    // Whether a target byte crosses to the board: the direction low from its start bit on, up
    // to its stop bit or nowNs, whichever comes first (a byte UART1 takes before its end is
    // judged by the direction so far).
    bool ReachesBoard(const UartByte& byte, uint64_t nowNs) const;

    // A new power cycle: nothing in flight.
    void Clear() { sent_.clear(); }

    // One pump of UART1 at realNs (it asks for bytes that end by nowNs, which may lie ahead
    // when its lines are traced): the target hears the board bytes that crossed, then the
    // target's next byte that crosses to the board goes to out. A target byte is judged once
    // its start bit has begun; till then it waits.
    template <typename Target>
    bool Pump(Target& target, uint64_t nowNs, uint64_t realNs, UartByte& out) {
        UartByte heard;
        UartFormat format;
        while (Heard(realNs, heard, format)) target.Receive(heard, format);
        while (const UartByte* next = target.Peek()) {
            if (next->endNs > nowNs) return false;
            if (next->endNs - UartFrameNs(UartFormat{}, next->baud) > realNs) return false;
            target.Next(nowNs, out);
            if (ReachesBoard(out, realNs)) return true;
        }
        return false;
    }

  private:
    struct Edge {
        uint64_t ns;
        bool high;
    };
    struct Sent {
        UartByte byte;
        UartFormat format;
    };
    // Whether the direction was high throughout [fromNs, toNs] (wanted) or low (!wanted).
    bool Held(bool wanted, uint64_t fromNs, uint64_t toNs) const;
    bool LevelAt(uint64_t ns) const;

    static constexpr size_t kEdgesKept = 4096;  // well over a reply's time of per-byte toggles

    bool level_ = false;
    bool levelBeforeEdges_ = false;
    std::deque<Edge> edges_;
    std::deque<Sent> sent_;
};

}  // namespace sim
