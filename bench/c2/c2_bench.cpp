// Program and Verify of the whole 0x3E00-byte flash with mcu8_c2, the PC on the USB link. For
// each: the wall time, the board time (the program's virtual clock at its last C2CK edge), the
// strobes the device took against those of the frames with one status poll a wait, and the
// floor: each strobe at pin-access speed (the clock pin's two read-modify-writes, and the data
// pin's one: a read-modify-write for a bit the programmer drives, a read for one the device
// drives), plus the device's byte programming and the program's fixed waits before its last
// edge. Exit status 1 when a run fails, its board time exceeds 1.5 x the floor, or it takes
// 10 s of wall time or more.
#include <chrono>
#include <cstdio>

#include "c2_job.h"
#include "sim.h"

namespace {

constexpr double kMsNs = 1200 * sim::kUnitNs;  // DelayMs(1)
constexpr double kStrobeNs = 4 * sim::kAccessNs, kHostBitNs = 2 * sim::kAccessNs,
                 kDeviceBitNs = sim::kAccessNs;

struct Frames {
    uint64_t strobes = 0, hostBits = 0, deviceBits = 0;
    Frames& operator+=(const Frames& f) {
        strobes += f.strobes, hostBits += f.hostBits, deviceBits += f.deviceBits;
        return *this;
    }
    Frames operator*(uint64_t n) const { return {strobes * n, hostBits * n, deviceBits * n}; }
    Frames operator+(const Frames& f) const { return Frames(*this) += f; }
    double Ns() const {
        return strobes * kStrobeNs + hostBits * kHostBitNs + deviceBits * kDeviceBitNs;
    }
};

// START and STOP carry no bit; WAIT is the device's zeros and its 1.
Frames AddrWrite() {
    return {12, 10, 0};
}
Frames AddrRead() {
    return {12, 2, 8};
}
Frames DataWrite(int wait) {
    return {1 + 2 + 2 + 8 + uint64_t(wait) + 1, 12, uint64_t(wait)};
}
Frames DataRead(int wait) {
    return {1 + 2 + 2 + uint64_t(wait) + 8 + 1, 4, 8 + uint64_t(wait)};
}

bool Measure(const C2Job& job, const char* name, int op, const Frames& frames, double waitNs) {
    const sim::c2::WireStats before = job.Stats();
    const auto t0 = std::chrono::steady_clock::now();
    const ProgramResult r = job.Run(op);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const sim::c2::WireStats after = job.Stats();
    if (r.status != 5) {
        std::printf("%s failed: status %d, %s\n", name, r.status, job.board.FailInfo().c_str());
        return false;
    }
    // The reset pulse's rising edge is not a strobe.
    const uint64_t strobes = after.strobes - before.strobes;
    const double floorS = (frames.Ns() + waitNs) / 1e9;
    const double boardS = after.lastEdgeNs / 1e9;
    std::printf(
        "%-8s wall %5.2f s | board %6.3f s | strobes %8llu (frames %8llu) | floor %6.3f s | "
        "ratio %.2f\n",
        name, wall, boardS, static_cast<unsigned long long>(strobes),
        static_cast<unsigned long long>(frames.strobes), floorS, boardS / floorS);
    std::fflush(stdout);
    return boardS <= 1.5 * floorS && wall < 10;
}

}  // namespace

int main() {
    C2Job job;
    const int w = job.preset.waitStrobes + 1;
    const uint64_t bytes = kC2Flash, blocks = bytes / 64;
    const Frames command = DataWrite(w) + AddrRead() * 2 + DataRead(w);
    const Frames init = AddrWrite() * 3 + DataWrite(w) * 4;
    const Frames setup = AddrWrite() + command * 2 + (DataWrite(w) + AddrRead()) * 2;
    // Power-up 3 x 20 ms, the reset pulse 40 + 4 ms, 80 us, and 50 ms after the key.
    const double fixedNs = (60 + 44 + 50) * kMsNs + 80 * 1.2 * sim::kUnitNs;

    std::printf("mcu8_c2 on %.*s, 0x%llX bytes\n", static_cast<int>(job.preset.name.size()),
                job.preset.name.data(), static_cast<unsigned long long>(bytes));
    const Frames program =
        init + (setup + AddrRead()) * blocks + (DataWrite(w) + AddrRead()) * bytes;
    bool ok = Measure(job, "Program", kOpProgram, program,
                      fixedNs + bytes * double(job.preset.byteProgramNs));
    const Frames verify = init + setup * blocks + (AddrRead() + DataRead(w)) * bytes;
    ok = Measure(job, "Verify", kOpVerify, verify, fixedNs) && ok;
    return ok ? 0 : 1;
}
