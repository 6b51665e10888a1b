// Program and verify 16 MiB with nor_spi_sectorunprotect (one AUTO run of Program and Verify)
// on the simulated board: the wall time, and the board's simulated time against the chip's
// own floor, the page program time of every page plus the array's bits at the SPI clock.
// The simulated time is the end of the run's line trace (one quiet line, the second chip
// select, so that the trace costs nothing).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "job_param.h"
#include "nor_bench.h"
#include "presets.h"
#include "test_board.h"
#include "trace_end.h"

namespace {

constexpr uint32_t kBytes = 16u << 20;

}  // namespace

int main() {
    const spinor::Preset& chip = spinor::kPresets[0];
    TestBoard board({.target = "spinor",
                     .preset = std::string(chip.name),
                     .trace = {"GPH7"},
                     .traceFile = "/tmp/clock.vcd"});
    ParamBlock p =
        MakeParam("ReadId,Program,Read,Verify,BlankCheck,Erase,Protect,Unprotect", "24", 0, kBytes);
    p.SpeedClass = 0;
    const Bytes image = NoiseImage(kBytes);
    board.WriteParam(p);

    const auto t0 = std::chrono::steady_clock::now();
    const ProgramResult r = board.Run(
        {.program = NOR_PROGRAM, .pcData = ImageData(image), .limit = std::chrono::seconds(60)});
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    std::ifstream array(board.Host("/.board/spinor.array"), std::ios::binary);
    Bytes held(kBytes);
    array.read(reinterpret_cast<char*>(held.data()), kBytes);
    const bool ok = r.status == 5 && held == image;

    const NorFloor floor{.bits = 2.0 * kBytes * 8,  // written once, read once
                         .pages = kBytes / 256.0,
                         .pageSeconds = chip.pageProgramNs / 1e9,
                         .eraseSeconds = 0};
    const bool passed = Report("nor_spi_sectorunprotect, " + std::string(chip.name) +
                                   ", 16 MiB Program + Verify at 12.5 MHz",
                               ok, wall, TraceEnd(board.TraceOf(r.pid)), floor, 1.5, 30);
    if (!ok) std::printf("%s%s\n", r.out.c_str(), board.FailInfo().c_str());
    return passed ? 0 : 1;
}
