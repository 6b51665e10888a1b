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
#include "presets.h"
#include "test_board.h"
#include "trace_end.h"

namespace {

constexpr uint32_t kBytes = 16u << 20;
constexpr double kSpiHz = 25e6 / (25000000 / 12000000);  // SpeedClass 0 asks for 12 MHz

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
    Bytes image(kBytes);
    uint32_t x = 2463534242u;
    for (auto& b : image) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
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

    const double pages = kBytes / 256.0;
    const double programFloor = pages * static_cast<double>(chip.pageProgramNs) / 1e9;
    const double bitsFloor = 2.0 * kBytes * 8 / kSpiHz;  // written once, read once
    const double simulated = TraceEnd(board.TraceOf(r.pid));
    std::printf("nor_spi_sectorunprotect, %s, 16 MiB Program + Verify at %.1f MHz: %s\n",
                std::string(chip.name).c_str(), kSpiHz / 1e6,
                ok ? "chip holds the image, Verify passed" : "FAILED");
    std::printf("  wall time          %8.2f s\n", wall);
    std::printf("  simulated time     %8.2f s\n", simulated);
    std::printf(
        "  chip floor         %8.2f s  (%.0f pages x %.0f us = %.2f s, %.0f Mbit at "
        "the clock = %.2f s)\n",
        programFloor + bitsFloor, pages, chip.pageProgramNs / 1e3, programFloor,
        2.0 * kBytes * 8 / 1e6, bitsFloor);
    std::printf("  simulated / floor  %8.2f\n", simulated / (programFloor + bitsFloor));
    if (!ok) std::printf("%s%s\n", r.out.c_str(), board.FailInfo().c_str());
    return ok && wall < 30 ? 0 : 1;
}
