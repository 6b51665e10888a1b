// Program and Verify, the PC on the USB link, of: a 256 KiB mcu16_bdm_paged image (blocks
// 0x7C-0x7F) and the whole map mcu8_bdm_eeprom reaches (flash 0x1000-0x13FF and 0x1900-0xFFFF,
// both EEPROM halves) on the bit engine; the whole flash and EEPROM of mcu8_bdm_byteeng and a
// 128 KiB mcu32_bdm image on the byte engine. For each: the wall time, the board time (from
// the first bit cell to the end of the last) and the floor. On the bit engine: every cell sent
// at the bit delay the program sets (its strobe, DelayUs of the integer delay in the board's
// delay units), every cell received at the target clock (16 cycles), the engine's read delay
// (150 clocks) before every receive that follows a send, and the flash module's command
// times; on the byte engine: every cell at the target clock, the pause after each received
// bit (mcu32_bdm's 1 us), the read delay and the module's times. The status polls that run
// while a command is busy count both as cells and as command time, so a Program floor can
// lie above the board time. Exit status 1 when a run fails, the board time exceeds 1.5 x the
// floor, or a run takes 60 s (bit engine) or 30 s (byte engine) of wall time or more.
#include <chrono>
#include <cstdio>

#include "bdm_job.h"
#include "framework/engines/bdm_bit.h"
#include "random_bytes.h"
#include "sim.h"

namespace {

namespace eng = engine::bdm;

// What a cell costs at least: the bit delay of a sent one (the byte engine: 0, its cells are
// at the target clock), the pause after a received one.
struct Floor {
    int sentUs;
    double recvPauseUs;
    double targetHz;
    double wallLimit;
};

bool Measure(BdmJob& job, const char* name, int op, const Floor& f) {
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
    const uint64_t turns = after.readTurns - before.readTurns;
    const double flash = (job.Counts().flashBusyNs - cBefore.flashBusyNs) / 1e9;
    const double cell = 16 / f.targetHz;
    // The strobe is held for DelayUs(bit delay): below 10 us, one delay unit of the board a
    // microsecond.
    if (f.sentUs > 9) {
        std::printf("%s: bit delay %d us beyond the floor's delay units\n", name, f.sentUs);
        return false;
    }
    const double strobe = f.sentUs * (sim::kUnitNs * 1e-9);
    const double floor = sent * (f.sentUs ? strobe : cell) +
                         received * (cell + f.recvPauseUs * 1e-6) +
                         turns * (eng::kReadDelayClocks / f.targetHz) + flash;
    const double board = (after.lastCellEndNs - after.firstCellNs) / 1e9;
    std::printf(
        "%-16s wall %6.2f s | board %8.3f s | cells %9llu out %8llu in | flash %7.3f s"
        " | floor %8.3f s | ratio %.2f\n",
        name, wall, board, static_cast<unsigned long long>(sent),
        static_cast<unsigned long long>(received), flash, floor, board / floor);
    std::fflush(stdout);  // before the next board's set-up forks
    return board <= 1.5 * floor && wall < f.wallLimit;
}

bool Paged() {
    BdmJob job(PAGED_PATH, "paged");
    job.param.ParamBytes[0] = 0x7C;
    job.param.ParamWords[0] = 3 * 0x10000 + 0xFF0F;
    job.param.AreaLength[0] = 0x40000;
    job.image = RandomBytes(0x40000, 41);
    // BdmSync measures at 32 MHz and sets 320 / f us.
    const double hz = job.preset.clock.hz;
    const int f = 40960 / SyncCount(32e6, hz);
    const Floor floor{.sentUs = 320 / f, .recvPauseUs = 0, .targetHz = hz, .wallLimit = 60};
    bool ok = Measure(job, "paged Program", kOpProgram, floor);
    return Measure(job, "paged Verify", kOpVerify, floor) && ok;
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
    const double hz = ChipHz(job.preset, {.divider = 0x00});
    const int f = 20480 / SyncCount(16e6, hz);
    const Floor floor{.sentUs = 160 / f + 1, .recvPauseUs = 0, .targetHz = hz, .wallLimit = 60};
    bool ok = Measure(job, "eeprom Program", kOpProgram, floor);
    return Measure(job, "eeprom Verify", kOpVerify, floor) && ok;
}

bool Byteeng() {
    BdmJob job(BYTEENG_PATH, "byteeng", "", true, "BDMBYTE");
    job.param.ParamWords[0] = 0x3200;  // and the low range 0x1040-0x2FFF
    job.param.ParamWords[1] = 0x3200;  // the whole EEPROM
    job.param.ParamWords[2] = 0xFF6E;
    job.param.ParamWords[3] = 0xFF6F;
    job.param.AreaLength[0] = 0x10000;
    job.param.ConfigBlock[0] = 0x12;
    job.param.ConfigBlock[1] = 0x7A;
    job.image = RandomBytes(0x10000, 43);
    // BdmSync runs it undivided.
    const Floor floor{.sentUs = 0,
                      .recvPauseUs = 0,
                      .targetHz = ChipHz(job.preset, {.divider = 0x00}),
                      .wallLimit = 30};
    bool ok = Measure(job, "byteeng Program", kOpProgram, floor);
    return Measure(job, "byteeng Verify", kOpVerify, floor) && ok;
}

bool Mcu32() {
    BdmJob job(MCU32_PATH, "mcu32", "", true, "BDMBYTE");
    job.param.ParamWords[1] = 0xFF803A;
    job.param.ParamWords[2] = 0xFF8039;
    job.param.ParamWords[3] = 0xFF8038;
    job.param.AreaLength[0] = 0x20000;
    job.param.ConfigBlock[0] = 0x12;
    job.param.ConfigBlock[1] = 0x7A;
    job.image = RandomBytes(0x20000, 44);
    // SpeedClass 0: the clock divider 1.
    const Floor floor{.sentUs = 0,
                      .recvPauseUs = 1,
                      .targetHz = ChipHz(job.preset, {.divider = 0x00}),
                      .wallLimit = 30};
    bool ok = Measure(job, "mcu32 Program", kOpProgram, floor);
    return Measure(job, "mcu32 Verify", kOpVerify, floor) && ok;
}

}  // namespace

int main() {
    bool ok = Paged();
    ok = Eeprom() && ok;
    ok = Byteeng() && ok;
    ok = Mcu32() && ok;
    return ok ? 0 : 1;
}
