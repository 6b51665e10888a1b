// Erase, program and verify 64 MiB at SpeedClass 0 (12.5 MHz) in one AUTO run, with
// nor_spi_seg64m (flag64m: 1024 sector erases, flag-status polls) and with Device1 of
// nor_spi_dual (bank64m_otp: a chip erase, the array and its 512-byte OTP region): the wall
// time, and the simulated time against the chip's floor (the SPI bits at the clock, every
// page's program time and the erase time), which it must stay within 1.5 times of, in under
// 60 s of wall time each. The simulated time is the end of a quiet line's trace.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "job_param.h"
#include "nor_bench.h"
#include "presets.h"
#include "test_board.h"
#include "trace_end.h"

namespace {

constexpr uint32_t kChip = 64u << 20;

struct Run {
    const char* title;
    const char* program;
    const char* preset;
    const char* ops;
    const char* autoSeq;  // Erase, Program, Verify
    int64_t length;       // of area 0
    const char* quiet;    // the traced line nothing changes
    int eraseCount;       // erases of the preset's erase time: sectors, or 1 chip erase
    bool sectorErase;
};

bool Bench(const Run& run) {
    const spinor::Preset& chip = *spinor::FindPreset(run.preset);
    TestBoard board({.target = "spinor",
                     .preset = run.preset,
                     .trace = {run.quiet},
                     .traceFile = "/tmp/q.vcd"});
    ParamBlock p = MakeParam(run.ops, run.autoSeq, 0, run.length);
    p.AreaLength[1] = run.length;  // nor_spi_dual checks only Device1's here
    p.SpeedClass = 0;
    p.IdMaker = chip.jedec[0];
    p.IdDevice = chip.jedec[1] << 8 | chip.jedec[2];
    board.WriteParam(p);
    const Bytes image = NoiseImage(static_cast<size_t>(run.length));

    const auto t0 = std::chrono::steady_clock::now();
    const ProgramResult r = board.Run(
        {.program = run.program, .pcData = ImageData(image), .limit = std::chrono::seconds(120)});
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    std::ifstream array(board.Host("/.board/spinor.array"), std::ios::binary);
    Bytes held(kChip);
    array.read(reinterpret_cast<char*>(held.data()), kChip);
    const bool ok = r.status == 5 && std::equal(held.begin(), held.end(), image.begin());

    const double pages = static_cast<double>(run.length) / 256.0;
    const double eraseNs = run.sectorErase ? static_cast<double>(chip.sectorEraseNs)
                                           : static_cast<double>(chip.chipEraseNs);
    const NorFloor floor{.bits = 2.0 * static_cast<double>(run.length) * 8,
                         .pages = pages,
                         .pageSeconds = chip.pageProgramNs / 1e9,
                         .eraseSeconds = run.eraseCount * eraseNs / 1e9};
    const bool passed = Report(run.title, ok, wall, TraceEnd(board.TraceOf(r.pid)), floor, 1.5, 60);
    if (!ok) std::printf("%s%s\n", r.out.c_str(), board.FailInfo().c_str());
    return passed;
}

}  // namespace

int main() {
    const Run runs[] = {
        {"nor_spi_seg64m, flag64m, 64 MiB Erase + Program + Verify", NOR_SEG64M, "flag64m",
         "ReadId,Program,Read,Verify,BlankCheck,Erase,Protect,Unprotect", "624", kChip, "GPH7",
         1024, true},
        {"nor_spi_dual Device1, bank64m_otp, 64 MiB + 512 Erase1 + Program1 + Verify1", NOR_DUAL,
         "bank64m_otp",
         "ReadId1,Program1,Read1,Verify1,BlankCheck1,Erase1,Protect1,Unprotect1,ReadId2,Program2,"
         "Read2,Verify2,BlankCheck2,Erase2,Protect2,Unprotect2",
         "624", kChip + 512, "GPB0", 1, false},
    };
    bool all = true;
    for (const Run& run : runs) all = Bench(run) && all;
    return all ? 0 : 1;
}
