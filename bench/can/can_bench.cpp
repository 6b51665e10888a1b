// A 4095-byte CanSend by a small program on the simulated board, the ISO-TP peer at the far
// end of the bus at 125 kbit/s: the wall time, the board time (the virtual time the call took)
// and the floor: its fixed waits (12 ms after the flow control, 50 ms after each full
// consecutive frame), the peer's reaction to the first frame and every frame's time on the
// bus. Exit status 1 when the peer does not get the message, the board time exceeds 1.5 x the
// floor, or the run takes 5 s of wall time or more.
#include <chrono>
#include <cstdio>
#include <string>

#include "capture.h"
#include "random_bytes.h"
#include "sim.h"
#include "test_board.h"

namespace {

constexpr int kMessage = 4095;
constexpr double kBitS = 1 / 125e3;
constexpr double kMsS = 1200 * sim::kUnitNs * 1e-9;  // DelayMs(1)

// A frame of n data bytes on the bus: 47 bits of frame and 8 a byte (no stuffing).
double FrameS(int n) {
    return (47 + 8 * n) * kBitS;
}

}  // namespace

int main() {
    TestBoard board;
    const Bytes message = RandomBytes(kMessage, 1);
    board.Write("/tmp/send.bin", message);
    const auto t0 = std::chrono::steady_clock::now();
    const std::string out = Capture("BOARD_SIM_ROOT=" + board.Root() + " " + CAN_PROBE + " timed " +
                                    board.Host("/tmp/send.bin") + " 2>&1");
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    int result = 0;
    unsigned long long us = 0;
    const size_t at = out.find("CanSend = ");
    if (at == std::string::npos ||
        std::sscanf(out.c_str() + at, "CanSend = %d after %llu us", &result, &us) != 2) {
        std::printf("CanSend did not run: %s\n", out.c_str());
        return 1;
    }
    const bool delivered = board.Read("/.board/can_peer.rx") == message;
    const int consecutive = kMessage - 6, full = consecutive / 7, rest = consecutive % 7;
    const double waits = (12 + full * 50) * kMsS;
    const double bus = FrameS(8) + FrameS(3) + full * FrameS(8) + (rest ? FrameS(rest + 1) : 0);
    const double floor = waits + 1e-3 + bus;
    const double boardS = us / 1e6;
    std::printf(
        "CanSend %d bytes: wall %.2f s | board %.3f s | frames %d | floor %.3f s (waits %.3f, "
        "bus %.3f) | ratio %.3f | peer %s\n",
        kMessage, wall, boardS, 2 + full + (rest ? 1 : 0), floor, waits, bus, boardS / floor,
        delivered ? "got it" : "did not get it");
    return delivered && result == rest + 1 && boardS <= 1.5 * floor && wall < 5 ? 0 : 1;
}
