// Program and Verify of the largest mcu16_jtag preset (256 KiB) and of a flash-FPGA preset of
// 1024 rows of 128 fuses with fpga_jtag_optable, on the simulated board with the PC on the USB
// link. For each run: the wall time, the board time (the program's virtual clock at its last
// TCK edge), the TCK clocks the socket counted against those the Part's sequences make, and
// the floor: those clocks at the TCK period (mcu16_jtag: two engine writes and two DelayUs(1);
// the FPGA program: two pin read-modify-writes), plus the sequences' fixed waits and the chip's
// busy times. Exit status 1 when a run fails, its board time exceeds 1.5 x the floor, or it
// takes 30 s of wall time or more.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "jtag_board.h"
#include "random_bytes.h"
#include "sim.h"

namespace {

constexpr double kMsNs = 1200 * sim::kUnitNs;  // DelayMs(1)
constexpr double kUsNs = sim::kUnitNs;         // DelayUs(1..9) per microsecond

struct Floor {
    uint64_t clocks;
    double waitNs;  // fixed waits and busy times
};

bool Measure(const JtagBoard& board, const char* name, const char* program, int op,
             const PcData& data, const Floor& floor, double clockNs) {
    const sim::jtag::WireStats before = board.Stats();
    const auto t0 = std::chrono::steady_clock::now();
    const RunResult r = board.Run(program, op, data);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const sim::jtag::WireStats after = board.Stats();
    if (r.status != 5) {
        std::printf("%s failed: status %d, %s\n", name, r.status, board.FailInfo().c_str());
        return false;
    }
    const uint64_t clocks = after.risingEdges - before.risingEdges;
    const double floorS = (floor.clocks * clockNs + floor.waitNs) / 1e9;
    const double boardS = after.lastEdgeNs / 1e9;
    std::printf(
        "%-16s wall %6.2f s | board %7.3f s | clocks %9llu (sequence %9llu) | floor %7.3f s | "
        "ratio %.2f\n",
        name, wall, boardS, static_cast<unsigned long long>(clocks),
        static_cast<unsigned long long>(floor.clocks), floorS, boardS / floorS);
    // Flushed before the next board's set-up forks, so that no child writes it again.
    std::fflush(stdout);
    return boardS <= 1.5 * floorS && wall < 30;
}

// --- mcu16_jtag ---------------------------------------------------------------------------

// A debug command of n data bits: into Shift-DR (3), code (4), turnaround (1), the ready wait
// (the chip's ready clocks and the clock that shows it), data, Exit1-DR and Pause-DR (2).
uint64_t Command(const sim::jtag::JtagPreset& p, int n) {
    return 3 + 4 + 1 + (p.readyClocks + 1) + n + 2;
}
uint64_t Assign(const sim::jtag::JtagPreset& p) {
    return Command(p, 24) + Command(p, 16);
}
// Power-up (10 + 10 reset clocks) and the connect: IR, control DR, IR, command 14, two status
// reads, command 0, 13 assignments, the read-back.
uint64_t Connect(const sim::jtag::JtagPreset& p) {
    return 20 + 15 + 8 + 15 + Command(p, 16) + 2 * Command(p, 16) + Command(p, 8) + 13 * Assign(p) +
           Command(p, 16);
}
// Power-up's waits: 1 + 1 + 1 + 50 + 10 + 1 ms and 300 + 100 + 100 us.
constexpr double kMcu16PowerUpNs = 64 * kMsNs + 500 * kUsNs;

bool Mcu16(int64_t length) {
    JtagBoard board("mcu16-256k");
    const sim::jtag::JtagPreset& p = board.Preset();
    ParamBlock param =
        MakeParam("ReadId,Program,Read,Verify,Erase,BlankCheck,Protect", "", 0, length);
    board.WriteParam(param);
    const Bytes image = RandomBytes(static_cast<size_t>(length), 17);
    const uint64_t blocks = (length - 0x1000) / 0x1000;  // the block at 0xF000 is skipped
    const uint64_t pages = blocks * 32;
    // Per page: enter page mode (2 assignments), the page address, 64 words, write the page
    // (2 assignments), the status address and the status read that finds it ready.
    const uint64_t page = 4 * Assign(p) + 2 * Command(p, 24) + 64 * Command(p, 16) + Command(p, 16);
    const Floor program{Connect(p) + pages * page,
                        kMcu16PowerUpNs + pages * double(p.pageProgramNs)};
    // Verify: the read unlock (6 assignments), the address at 0 and 0x10000, every word.
    const Floor verify{
        Connect(p) + 6 * Assign(p) + 2 * Command(p, 24) + blocks * 2048 * Command(p, 16),
        kMcu16PowerUpNs};
    const double clockNs = 2 * sim::kAccessNs + 2 * kUsNs;
    std::printf("mcu16_jtag on %.*s, %lld bytes (the 4 KiB at 0xF000 skipped)\n",
                static_cast<int>(p.name.size()), p.name.data(), static_cast<long long>(length));
    const bool ok = Measure(board, "Program", MCU16_JTAG, 2, AreaData({image}), program, clockNs);
    return Measure(board, "Verify", MCU16_JTAG, 4, AreaData({image}), verify, clockNs) && ok;
}

// --- fpga_jtag_optable ----------------------------------------------------------------------

constexpr uint64_t kIr = 14;  // Run-Test/Idle to Shift-IR (4), 8 bits, Update-IR and back (2)
uint64_t Dr(int n) {
    return 3 + n + 2;
}

bool Optable() {
    JtagBoard board("optable-1k");
    const sim::jtag::JtagPreset& p = board.Preset();
    board.WriteParam(FpgaParam(p));
    Bytes fuses = RandomBytes(static_cast<size_t>(p.rows * p.rowBits + 80), 19);
    for (uint8_t& f : fuses) f &= 1;
    const PcData data = AreaData({fuses, {0x12, 0x34, 0x56, 0x78}});
    const uint64_t rows = static_cast<uint64_t>(p.rows);
    // Power-up (reset, 8 clocks), preload, enable, address initialisation.
    const uint64_t start = 8 + kIr + Dr(p.bsrBits) + kIr + Dr(8) + 2 + kIr + Dr(8) + 2;
    const uint64_t finish = kIr + 2 + kIr + 100;
    const double startNs = (1 + 10 + 20 + 10) * kMsNs, finishNs = 30 * kMsNs;
    // A poll round: into Shift-DR, Exit1-DR, Pause-DR, then Exit2-DR and Update-DR; a row's
    // flag reads busy in the first round (its programming outlasts the clocks before it) and
    // ready in the second, each followed by 1 ms.
    const uint64_t round = 3 + 2 + 2;
    const uint64_t row = kIr + Dr(p.rowBits) + 2 + kIr + 2 + 2 * round;
    // A feature poll round starts with 2 idle clocks and 100 ms; the feature programming
    // (150 ms) reads ready in the second.
    const uint64_t feature = kIr + 2 * (2 + round) + 1;
    const Floor program{start + rows * row + kIr + Dr(64) + feature + kIr + Dr(16) + feature + kIr +
                            Dr(32) + 2 + kIr + 2 + kIr + finish,
                        startNs + rows * 2 * kMsNs + 4 * 100 * kMsNs + 2 * 50 * kMsNs + finishNs};
    // Verify: 10 ms, the row instruction, per row 2 idle clocks, 1 ms and its DR read; the
    // feature row, feature bits and user code, each with 2 idle clocks and 1 ms.
    const Floor verify{start + kIr + rows * (2 + Dr(p.rowBits)) + 3 * (kIr + 2) + Dr(64) + Dr(16) +
                           Dr(32) + finish,
                       startNs + 10 * kMsNs + rows * kMsNs + 3 * kMsNs + finishNs};
    const double clockNs = 4 * sim::kAccessNs;  // SetPin and ClrPin, a read-modify-write each
    std::printf("fpga_jtag_optable on %.*s, %d rows of %d fuses\n", static_cast<int>(p.name.size()),
                p.name.data(), p.rows, p.rowBits);
    const bool ok = Measure(board, "Program", FPGA_OPTABLE, 2, data, program, clockNs);
    return Measure(board, "Verify", FPGA_OPTABLE, 4, data, verify, clockNs) && ok;
}

}  // namespace

int main() {
    const bool mcu16 = Mcu16(256 << 10);
    const bool optable = Optable();
    return mcu16 && optable ? 0 : 1;
}
