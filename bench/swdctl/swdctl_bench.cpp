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

// The ROM-IAP program: every access is ABORT, SELECT and the access (a read one RDBUFF more), in
// bit cells of two delays of 11 empty-loop passes (SpinWait) besides the three bus accesses;
// each call waits CoreRun's 300000 passes, during which the chip copies its 256 bytes.
bool IapBench() {
    CtlBoard board(Iap());
    const sim::swd::FlashSpec& f = board.Chip().flash;
    const uint64_t bytes = f.flashBytes, blocks = bytes / 256;
    Bytes image(bytes, 0x5A);
    image[0] = 0x00, image[1] = 0x10, image[2] = 0x00, image[3] = 0x02;  // SP in SRAM
    board.Box().WriteParam(CtlParam(Iap(), int64_t(bytes)));
    // A bit cell: three bus accesses and two delays; a write's parity bit has no delays.
    constexpr uint64_t kCellNs = 3 * sim::kAccessNs + 2 * 11 * sim::kStepNs;
    constexpr uint64_t kWriteNs = (kTransferBits - 1) * kCellNs + 3 * sim::kAccessNs;
    constexpr uint64_t kReadNs = kTransferBits * kCellNs;
    constexpr uint64_t kTriple = 3 * kWriteNs;                    // ABORT, SELECT, the write
    constexpr uint64_t kReadTriple = 2 * kWriteNs + 2 * kReadNs;  // ... the read and RDBUFF
    constexpr uint64_t kMemWrite32 = 2 * kTriple, kMemRead32 = kTriple + kReadTriple;
    constexpr uint64_t kCoreRunNs = 300000 * sim::kStepNs;
    // CoreHalt (a write and a read), the command word, R0, R1 and LR, the trap, PC, CoreRun,
    // one DHCSR read that finds the core halted, the status read.
    constexpr uint64_t kCallNs = kMemWrite32 + kMemRead32 + kMemWrite32 + 3 * 2 * kMemWrite32 +
                                 kMemWrite32 + 2 * kMemWrite32 + kMemWrite32 + kMemRead32 +
                                 kMemRead32 + kCoreRunNs;
    // Per block: the prepare (two parameters and a call), TAR and 64 words, four parameters
    // and the copy's call, CoreReset (a write and a read).
    const uint64_t blockNs = 2 * kMemWrite32 + kCallNs + kTriple + 64 * kTriple + 4 * kMemWrite32 +
                             kCallNs + kMemWrite32 + kMemRead32;
    // The chip copies a block (its program time) during CoreRun's wait, which is the longer.
    const uint64_t programNs =
        13 * kMs + blocks * (blockNs - kCoreRunNs + std::max(kCoreRunNs, f.wordProgramNs));
    const uint64_t verifyNs = 13 * kMs + blocks * blockNs;
    std::printf("iap on %s, %llu KiB\n", Iap().preset,
                static_cast<unsigned long long>(bytes >> 10));
    std::fflush(stdout);
    double programWall = 0, verifyWall = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const ProbeResult r = board.Run(2, "_m1_", ImageData(image));
    programWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    bool ok = r.status == 5;
    const double programBoard = Stat(board, 2) / 1e9;
    std::printf("  Program  wall %6.2f s | board %7.3f s | floor %7.3f s | ratio %.2f %s\n",
                programWall, programBoard, programNs / 1e9, programBoard / (programNs / 1e9),
                ok ? "" : board.FailInfo().c_str());
    std::fflush(stdout);
    const auto t1 = std::chrono::steady_clock::now();
    const ProbeResult v = board.Run(4, "_m1_", ImageData(image));
    verifyWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
    const double verifyBoard = Stat(board, 2) / 1e9;
    std::printf("  Verify   wall %6.2f s | board %7.3f s | floor %7.3f s | ratio %.2f %s\n",
                verifyWall, verifyBoard, verifyNs / 1e9, verifyBoard / (verifyNs / 1e9),
                v.status == 5 ? "" : board.FailInfo().c_str());
    std::fflush(stdout);
    ok = ok && v.status == 5 && programBoard <= 1.5 * programNs / 1e9 &&
         verifyBoard <= 1.5 * verifyNs / 1e9 && programWall < 30.0;
    if (programWall >= 30.0) std::printf("  Program took 30 s of wall time or more\n");
    return ok;
}

// The SROM program: undelayed bit cells of three bus accesses; the fixed waits of its sequence
// (200 µs after each of a memory write's two transfers, 1 ms after each row, the power-on's
// 102 ms); the chip's time for each latch load and row programming. The SROM waits' polls
// overlap the chip's time and are not counted.
bool SromBench() {
    CtlBoard board(Srom());
    const sim::swd::FlashSpec& f = board.Chip().flash;
    const uint64_t bytes = f.flashBytes, rows = bytes / 128;
    Bytes image(bytes, 0x5A);
    ParamBlock p = CtlParam(Srom(), int64_t(bytes));
    board.Box().WriteParam(p);
    constexpr uint64_t kBitNs = 3 * sim::kAccessNs;
    constexpr uint64_t kWait200 = 240 * sim::kUnitNs;  // DelayUs(200)
    constexpr uint64_t kMemWrite = 2 * kTransferBits * kBitNs + 2 * kWait200;
    constexpr uint64_t kMemRead = 3 * kTransferBits * kBitNs;
    // SYSARG and SYSREQ, one poll, SYSARG read.
    constexpr uint64_t kCall = 2 * kMemWrite + 2 * kMemRead;
    constexpr uint64_t kLatchNs = 50'000;
    const uint64_t rowNs = (2 + 32) * kMemWrite + kCall + kLatchNs + kMemWrite + kCall +
                           f.wordProgramNs + 1200 * sim::kUnitNs;
    constexpr uint64_t kPowerOnNs = 102 * kMs + 2 * 12 * sim::kUnitNs;
    constexpr uint64_t kAcquireNs = (62 + kTransferBits) * kBitNs + 3 * kTransferBits * kBitNs +
                                    kMemWrite + kMemRead + kMemRead;
    const uint64_t programNs = kPowerOnNs + kAcquireNs + rows * rowNs;
    const uint64_t verifyNs = kPowerOnNs + kAcquireNs + bytes / 4 * kMemRead;
    std::printf("srom on %s, %llu KiB\n", Srom().preset,
                static_cast<unsigned long long>(bytes >> 10));
    std::fflush(stdout);
    double programWall = 0, verifyWall = 0;
    auto t0 = std::chrono::steady_clock::now();
    const ProbeResult r = board.Run(2, "_m1_", ImageData(image));
    programWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double programBoard = Stat(board, 2) / 1e9;
    std::printf("  Program  wall %6.2f s | board %7.3f s | floor %7.3f s | ratio %.2f %s\n",
                programWall, programBoard, programNs / 1e9, programBoard / (programNs / 1e9),
                r.status == 5 ? "" : board.FailInfo().c_str());
    std::fflush(stdout);
    t0 = std::chrono::steady_clock::now();
    const ProbeResult v = board.Run(4, "_m1_", ImageData(image));
    verifyWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double verifyBoard = Stat(board, 2) / 1e9;
    std::printf("  Verify   wall %6.2f s | board %7.3f s | floor %7.3f s | ratio %.2f %s\n",
                verifyWall, verifyBoard, verifyNs / 1e9, verifyBoard / (verifyNs / 1e9),
                v.status == 5 ? "" : board.FailInfo().c_str());
    std::fflush(stdout);
    if (programWall >= 10.0) std::printf("  Program took 10 s of wall time or more\n");
    return r.status == 5 && v.status == 5 && programBoard <= 1.5 * programNs / 1e9 &&
           verifyBoard <= 1.5 * verifyNs / 1e9 && programWall < 10.0;
}

int main() {
    bool ok = IapBench();
    ok = SromBench() && ok;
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
        std::fflush(stdout);
        double programWall = 0, verifyWall = 0;
        const bool programOk = Measure(board, "Program", 2, programNs, &programWall);
        const bool verifyOk = Measure(board, "Verify", b.verifyOp, verifyNs, &verifyWall);
        if (programWall >= 10.0) std::printf("  Program took 10 s of wall time or more\n");
        ok = ok && programOk && verifyOk && programWall < 10.0;
    }
    return ok ? 0 : 1;
}
