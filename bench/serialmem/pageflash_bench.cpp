// pageflash_spi_264: Erase, Program and Verify of the whole 2048-page chip in one AUTO run at
// SpeedClass 0. Floor: every byte at 12.5 MHz, 2048 page programs and 256 block erases.
// Simulated time: the chip's clock at its last frame. Exit status 1 when the run fails or
// misses its targets (floor_report.h).
#include <cstring>

#include "floor_report.h"
#include "pageflash_job.h"

int main() {
    const bool ok = ReportFloor("pageflash_spi_264 Erase+Program+Verify", [] {
        PageFlashJob job;
        std::strncpy(job.param.AutoSeq, "524", sizeof job.param.AutoSeq);
        job.param.SpeedClass = 0;
        const ProgramResult r = job.Run("0");
        const dataflash::Counters c = job.Counters();
        const double hz = 25e6 / (25000000 / 12000000);
        const double floor = c.bytes * 8 / hz + 2048 * job.preset.pageProgramNs / 1e9 +
                             256 * job.preset.blockEraseNs / 1e9;
        const bool held = job.Array() == job.image && c.blockErases == 256;
        return FloorRun{r.status == 5 && held, c.lastFrameNs / 1e9, floor};
    });
    return ok ? 0 : 1;
}
