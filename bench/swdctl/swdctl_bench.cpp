// Program and Verify of the whole flash of each controller program's largest preset on the
// simulated board, the PC on the USB link. For each: the wall time, the board time on the
// program's virtual clock (up to its last SWD clock) and its floor: the operation's sequence of
// SWD bits at the engine's rate (a bit cell is three bus accesses: SWDIO set or sampled, clock
// high, clock low), the sequence's fixed waits (the power-on's settling, the direct-write
// program's 10 µs after each word) and the chip's own programming time, which the half-word
// and keyed-command programs overlap with the next transfers on the wire (there the larger of
// the two counts).
// Exit status 1 when a run fails, a board time exceeds 1.5 times its floor, or a Program takes
// 10 s of wall time or more.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "chip_presets.h"
#include "ctl_board.h"
#include "sim.h"

namespace {

constexpr uint64_t kTransferBits = 46;  // request 8, turnaround, ack 3, turnaround, data 33
constexpr uint64_t kLineStartBits = 4 * 128 + 16;
constexpr uint64_t kEngineBitNs = 3 * sim::kAccessNs;
constexpr uint64_t kMs = 1'000'000, kUs = 1'000;

struct Bench {
    const CtlProgram& program;
    const char* preset;
    int verifyOp;
    uint64_t connectTransfers;  // the connect's DP and AP transfers
    uint64_t settleNs;          // the power-on's fixed waits before the line start
    // Program's transfers (besides the connect) and fixed waits, and the chip's time, for
    // bytes of flash.
    uint64_t (*programTransfers)(uint64_t bytes);
    uint64_t (*programWaitNs)(const sim::swd::FlashSpec& f, uint64_t bytes);
    bool overlapped = false;  // the chip programs while the wire goes on
};

// A connect's base: IDCODE, ABORT, CTRL/STAT read, write and read, SELECT, two IDR reads, SELECT.
constexpr uint64_t kPowerUp = 9;
constexpr uint64_t kMemWrite = 3, kMemRead = 4;

const Bench kBenches[] = {
    // Keys, PG on with CSW 16-bit; TAR and DRW per half-word; the chip's half-word time.
    {HalfWord(), "m0-halfword-128k", 4,
     kPowerUp + 6 * kMemWrite + kMemRead + 4 * kMemWrite + kMemRead, 103 * kMs,
     [](uint64_t n) { return 2 * kMemWrite + 4 + n / 4 * 4; },
     [](const sim::swd::FlashSpec& f, uint64_t n) { return n / 2 * f.wordProgramNs; }, true},
    // PECR and program-memory keys, PECR; per half-page TAR, CSW, 32 words, then the busy
    // poll's TAR, CSW, discarded and first read; the chip's half-page time.
    {Eeprom(), "m3-eeprom-128k", 4, kPowerUp + 4 * kMemWrite + kMemRead, 103 * kMs,
     [](uint64_t n) { return 5 * kMemWrite + n / 128 * (2 + 32 + 4); },
     [](const sim::swd::FlashSpec& f, uint64_t n) { return n / 128 * f.wordProgramNs; }},
    // Per word address, data and command, then one command read, during whose TAR and CSW the
    // chip programs the word.
    {KeyedCmd(), "m4-keyed-128k", 4, kPowerUp + 8 * kMemWrite + 2 * kMemRead, 104 * kMs,
     [](uint64_t n) { return n / 4 * (3 * kMemWrite + kMemRead); },
     [](const sim::swd::FlashSpec& f, uint64_t n) { return n / 4 * f.wordProgramNs; }, true},
    // The key; TAR and DRW per word and 10 µs after it (longer than the chip's word time).
    {DirectWrite(), "m4-direct-256k", 4, kPowerUp + 4 * kMemWrite + kMemRead, 552 * kMs,
     [](uint64_t n) { return kMemWrite + n / 4 * 2; },
     [](const sim::swd::FlashSpec&, uint64_t n) { return n / 4 * 10 * kUs; }},
};

uint64_t Stat(const CtlBoard& board, int word) {
    const Bytes s = board.Box().Read("/.board/swd_engine.stats");
    uint64_t v = 0;
    if (s.size() >= 8u * (word + 1)) std::memcpy(&v, s.data() + 8 * word, 8);
    return v;
}

bool Measure(const CtlBoard& board, const char* what, int op, uint64_t floorNs, double* wall) {
    const auto t0 = std::chrono::steady_clock::now();
    const ProbeResult r = board.Run(op);
    *wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (r.status != 5) {
        std::printf("  %s failed: %s", what, board.FailInfo().c_str());
        return false;
    }
    const double boardS = Stat(board, 2) / 1e9, floorS = floorNs / 1e9;
    std::printf("  %-8s wall %6.2f s | board %7.3f s | floor %7.3f s | ratio %.2f\n", what, *wall,
                boardS, floorS, boardS / floorS);
    std::fflush(stdout);
    return boardS <= 1.5 * floorS;
}

}  // namespace

int main() {
    bool ok = true;
    for (const Bench& b : kBenches) {
        const CtlProgram program{b.program.name, b.program.path, b.preset, b.program.opNames};
        CtlBoard board(program);
        const sim::swd::FlashSpec& f = board.Chip().flash;
        const uint64_t bytes = f.flashBytes;
        board.Box().WriteParam(CtlParam(program, int64_t(bytes)));
        const uint64_t start = kLineStartBits + b.connectTransfers * kTransferBits;
        const uint64_t wireNs = (start + b.programTransfers(bytes) * kTransferBits) * kEngineBitNs;
        const uint64_t chipNs = b.programWaitNs(f, bytes);
        const uint64_t programNs =
            b.settleNs + (b.overlapped ? std::max(wireNs, chipNs) : wireNs + chipNs);
        const uint64_t verifyNs =
            b.settleNs + (start + (bytes / 1024 * 3 + bytes / 4) * kTransferBits) * kEngineBitNs;
        std::printf("%s on %s, %llu KiB\n", b.program.name, b.preset,
                    static_cast<unsigned long long>(bytes >> 10));
        double programWall = 0, verifyWall = 0;
        const bool programOk = Measure(board, "Program", 2, programNs, &programWall);
        const bool verifyOk = Measure(board, "Verify", b.verifyOp, verifyNs, &verifyWall);
        if (programWall >= 10.0) std::printf("  Program took 10 s of wall time or more\n");
        ok = ok && programOk && verifyOk && programWall < 10.0;
    }
    return ok ? 0 : 1;
}
