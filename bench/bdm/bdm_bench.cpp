// Program and Verify of a 256 KiB mcu16_bdm_paged image (blocks 0x7C-0x7F) and of the whole
// map mcu8_bdm_eeprom reaches (flash 0x1000-0x13FF and 0x1900-0xFFFF, both EEPROM halves),
// the PC on the USB link. For each: the wall time, the board time (the virtual time of the
// last bit cell) and the floor: every cell sent at the bit delay the program sets, every
// cell received at the target clock (16 cycles), and the flash module's command times.
// Exit status 1 when a run fails, the board time exceeds 1.5 x the floor, or a run takes 60 s
// of wall time or more.
#include <chrono>
#include <cmath>
#include <cstdio>

#include "bdm_job.h"
#include "clock.h"
#include "random_bytes.h"

namespace {

// The count of a sync answer (128 target cycles) in synthesizer clocks.
int Count(double synthHz, double targetHz) {
    return static_cast<int>(std::floor(128 * synthHz / targetHz + 1e-6));
}

bool Measure(BdmJob& job, const char* name, int op, double bitDelayUs, double targetHz) {
    const BdmEngineStats before = job.Engine();
    const sim::bdm::Counts cBefore = job.Counts();
    const auto t0 = std::chrono::steady_clock::now();
    const ProgramResult r = job.Run(op);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (r.status != 5) {
        std::printf("%s failed: %s\n", name, job.board.FailInfo().c_str());
        return false;
    }
    const BdmEngineStats after = job.Engine();
    const uint64_t sent = after.cellsSent - before.cellsSent;
    const uint64_t received = after.cellsReceived - before.cellsReceived;
    const double flash = (job.Counts().flashBusyNs - cBefore.flashBusyNs) / 1e9;
    const double floor = sent * bitDelayUs * 1e-6 + received * 16 / targetHz + flash;
    const double board = after.lastCellEndNs / 1e9;
    std::printf(
        "%-16s wall %6.2f s | board %8.3f s | cells %9llu out %8llu in | flash %7.3f s"
        " | floor %8.3f s | ratio %.2f\n",
        name, wall, board, static_cast<unsigned long long>(sent),
        static_cast<unsigned long long>(received), flash, floor, board / floor);
    std::fflush(stdout);  // before the next board's set-up forks
    return board <= 1.5 * floor && wall < 60;
}

bool Paged() {
    BdmJob job(PAGED_PATH, "paged");
    job.param.ParamBytes[0] = 0x7C;
    job.param.ParamWords[0] = 3 * 0x10000 + 0xFF0F;
    job.param.AreaLength[0] = 0x40000;
    job.image = RandomBytes(0x40000, 41);
    // BdmSync measures at 32 MHz and sets 320 / f us.
    const double hz = job.preset.clock.hz;
    const int f = 40960 / Count(32e6, hz);
    bool ok = Measure(job, "paged Program", kOpProgram, 320 / f, hz);
    return Measure(job, "paged Verify", kOpVerify, 320 / f, hz) && ok;
}

bool Eeprom() {
    BdmJob job(EEPROM_PATH, "eeprom");
    job.param.ParamWords[0] = 0x1000;
    job.param.ParamWords[1] = 0x1400;
    job.param.ParamWords[2] = 0x1900;
    job.param.ParamWords[3] = 0x1400;
    job.param.AreaLength[0] = 0x10000;
    job.image = RandomBytes(0x10000, 42);
    // SpeedClass 0: the clock divider 1; the second BdmSync measures at 16 MHz and sets
    // 160 / f + 1 us.
    sim::bdm::TargetClock clock(job.preset.clock);
    clock.Write(job.preset.clock.divReg, 0x00);
    const int f = 20480 / Count(16e6, clock.Hz());
    bool ok = Measure(job, "eeprom Program", kOpProgram, 160 / f + 1, clock.Hz());
    return Measure(job, "eeprom Verify", kOpVerify, 160 / f + 1, clock.Hz()) && ok;
}

}  // namespace

int main() {
    bool ok = Paged();
    ok = Eeprom() && ok;
    return ok ? 0 : 1;
}
