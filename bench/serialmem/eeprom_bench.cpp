// eeprom_i2c_addr16: Program and Verify of a 64-KiB chip (128-byte pages) at SpeedClass 2.
// Floor: every SCL clock outside the write cycles at twice the 10-us bit delay, and every page's
// write cycle. Simulated time: the chip's clock at the last edge on the bus. The board's
// DelayUs(10) is 11 calibrated units of 833 ns (9.2 us), so the ratio can come out below 1.
// Exit status 1 when a run fails or misses its targets (floor_report.h).
#include "eeprom_job.h"
#include "floor_report.h"

int main() {
    EepromJob job(EepromProgram::kAddr16, "addr16-64k");
    job.param.SpeedClass = 2;
    const auto run = [&job](int op) {
        return [&job, op] {
            const i2ceeprom::Counters before = job.Counters();
            const ProgramResult r = job.Run(op);
            const i2ceeprom::Counters c = job.Counters();
            const double clocks = (c.clocks - before.clocks) - (c.busyClocks - before.busyClocks);
            const double cycles = c.writeCycles - before.writeCycles;
            const double floor = clocks * 20e-6 + cycles * i2ceeprom::kWriteCycleNs / 1e9;
            const bool held = op != kOpProgram || job.Memory() == job.image;
            return FloorRun{r.status == 5 && held, c.lastEdgeNs / 1e9, floor};
        };
    };
    bool ok = ReportFloor("eeprom_i2c_addr16 Program 64 KiB", run(kOpProgram));
    ok = ReportFloor("eeprom_i2c_addr16 Verify 64 KiB", run(kOpVerify)) && ok;
    return ok ? 0 : 1;
}
