// mcu8_spi: Program of 12 KiB of code and 2 KiB of EEPROM (0x3800 bytes) at SpeedClass 0.
// Floor: every byte at 403 kHz and the program's fixed waits before the last byte. Simulated
// time: the chip's clock at the last byte. Exit status 1 when the run fails or misses its
// targets (floor_report.h).
#include "floor_report.h"
#include "mcu8_job.h"

int main() {
    const bool ok = ReportFloor("mcu8_spi Program 0x3800", [] {
        Mcu8Job job;
        job.param.SpeedClass = 0;
        const ProgramResult r = job.Run(kOpProgram);
        const mcu8isp::Counters c = job.Counters();
        const double hz = 25e6 / (25000000 / 400000);
        // Power-up 30 ms, the enable 10 ms, the erase 20 ms and 5 ms after each of 256 pages;
        // the fuse write is the last instruction.
        const double waits = 0.030 + 0.010 + 0.020 + 256 * 0.005;
        const bool held = job.Code() == Slice(job.buffer, 0, 0x3000) &&
                          job.Eeprom() == Slice(job.buffer, 0x3000, 0x800);
        return FloorRun{r.status == 5 && held, c.lastByteNs / 1e9, c.bytes * 8 / hz + waits};
    });
    return ok ? 0 : 1;
}
