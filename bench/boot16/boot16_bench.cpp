// The 16-bit boot-loader programs at full size, the PC on the USB link:
// - mcu16_uart1w: Program and Verify of 64 KiB of code and 4 KiB of data flash at 115741 bit/s;
// - mcu16_uartboot_loader: Program of the 64-KiB flash at 38580 bit/s (after the download at
//   4800);
// - mcu16_syncboot: Program of 1 MiB (range 1 and range 2 from 0x14000 to 0x100000).
// For each: the wall time, the board time (the end of the run's trace of one quiet line) and the
// floor the protocol allows. Exit status 1 when a run fails, its board time exceeds 1.5 x the
// floor, or it takes 30 s of wall time or more.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>

#include "board_delays.h"
#include "boot16.h"
#include "random_bytes.h"
#include "targets/ramloader/presets.h"
#include "targets/syncboot/presets.h"
#include "targets/uart1w/presets.h"
#include "trace_end.h"

namespace {

bool Report(const char* name, const ProgramResult& r, const TestBoard& board, double wall,
            double floor) {
    const double simulated = TraceEnd(board.TraceOf(r.pid));
    const bool ok = r.status == 5;
    std::printf("%-22s %s\n", name, ok ? "passed" : ("FAILED " + board.FailInfo()).c_str());
    std::printf("  wall time          %8.2f s\n", wall);
    std::printf("  simulated time     %8.2f s\n", simulated);
    std::printf("  floor              %8.2f s\n", floor);
    std::printf("  simulated / floor  %8.2f\n", simulated / floor);
    std::fflush(stdout);  // the next board's helper processes start with a copy of the buffer
    return ok && wall < 30 && simulated <= 1.5 * floor;
}

template <typename F>
double Timed(F run, ProgramResult& r) {
    const auto t0 = std::chrono::steady_clock::now();
    r = run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Frames of the single-wire protocol: a command frame is SOH LEN COM data SUM ETX, a data frame
// STX LEN 256 bytes SUM ETB/ETX, a status frame STX LEN ST1 [ST2] SUM ETX.
bool Uart1w() {
    const uart1w::Preset& chip = *uart1w::FindPreset("code64k");
    TestBoard board({.target = "uart1w", .preset = "code64k", .trace = {"GPH6"}});
    ParamBlock p = MakeParam("ReadId,BlankCheck,Program,Verify,Erase,Security", "34", 0, 0);
    p.ParamBytes[1] = 0xFF, p.ParamBytes[2] = 0xFF;
    board.WriteParam(p);
    Bytes image = RandomBytes(0xF2000, 3);
    ProgramResult r;
    const double wall =
        Timed([&] { return RunOn(board, UART1W_PROGRAM, "0", ImageData(image)); }, r);

    const int frames = (0x10000 + 0x1000) / 256;
    const int connect = 1 + 7 + 7 + 5 + 5;                          // entry, rate set, reset
    const int program = 2 * (11 + 5) + frames * (260 + 6) + 2 * 5;  // with completions
    const int verify = 2 * (11 + 5) + frames * (260 + 6);
    const double bytes = 2.0 * connect + program + verify;
    const int replies = 2 * 2 + (2 + frames + 2) + (2 + frames);
    const double wire = bytes * 10 / BoardRate(115200);
    const double pauses = 2 * (DelayMsSeconds(40) + DelayUsSeconds(200)) +  // power-ups
                          2 * (DelayUsSeconds(200) + DelayMsSeconds(5)) +   // power-offs
                          2 * frames * DelayUsSeconds(200);
    const uart1w::Timing& t = chip.timing;
    const double model =
        (replies * t.replyNs + frames * (t.programFrameNs + t.verifyFrameNs)) / 1e9;
    std::printf("  (%.0f bytes = %.2f s, the frame pauses %.3f s, the chip %.2f s)\n", bytes, wire,
                pauses, model);
    std::fflush(stdout);
    return Report("mcu16_uart1w 68 KiB P+V", r, board, wall, wire + pauses + model);
}

bool Loader() {
    const ramloader::Preset& chip = ramloader::kPresets[0];
    TestBoard board({.target = "ramloader", .trace = {"GPG7"}});
    ParamBlock p = MakeParam("ReadId,BlankCheck,Program,Verify,Erase,Security", "", 0, 0);
    p.IdMaker = 0x11;
    board.WriteParam(p);
    const Bytes image = RandomBytes(chip.flashSize, 4);
    ProgramResult r;
    const double wall =
        Timed([&] { return RunOn(board, LOADER_PROGRAM, "3", ImageData(image, 0xFF0000)); }, r);

    const int slowBytes = 2 + 5 + chip.loaderSize + 1 + 1 + 2 + 5 + 1;  // sync, download, hand-over
    const int blocks = chip.flashSize / 512;
    const int fastBytes = 2 + blocks * (4 + 2 + 512 + 2 + 2);
    const double wire = slowBytes * 10 / BoardRate(4800) + fastBytes * 10 / BoardRate(38400);
    const double waits =
        DelayMsSeconds(1) + DelayMsSeconds(100) + DelayMsSeconds(200) + DelayMsSeconds(50);
    std::printf("  (%d bytes at 4800 and %d at 38580 = %.2f s, fixed waits %.2f s)\n", slowBytes,
                fastBytes, wire, waits);
    return Report("mcu16_uartboot_loader 64 KiB", r, board, wall, wire + waits);
}

// One clock pulse is two pin writes (ClrPin and SetPin, each a read and a write of GPGDAT).
bool SyncBoot() {
    const syncboot::Preset& chip = *syncboot::FindPreset("flash1m");
    TestBoard board({.target = "syncboot", .trace = {"GPG6"}});
    ParamBlock p = MakeParam("ReadID,Program,Read,Verify,Erase,BlankCheck", "", 0, 0x100000);
    p.ParamWords[2] = 0x14;
    board.WriteParam(p);
    Bytes image = RandomBytes(0x100000, 5);
    ProgramResult r;
    const double wall =
        Timed([&] { return RunOn(board, SYNCBOOT_PROGRAM, "2", ImageData(image)); }, r);

    const int pages = (0x100000 - 0xE000) / 256;
    const double bytes = 5 + 7 + 3 + pages * (3 + 256 + 3.0);  // ID check, pages, a status each
    const double pulse = 4 * 100e-9;
    const syncboot::Timing& t = chip.timing;
    const double busy =
        (t.startupNs + pages * t.pageProgramNs + (bytes - pages) * (t.byteBusyNs + t.busyDelayNs)) /
        1e9;
    std::printf("  (%.0f bytes: %.2f s of clock pulses, BUSY %.2f s)\n", bytes, bytes * 8 * pulse,
                busy);
    return Report("mcu16_syncboot 1 MiB", r, board, wall, busy + bytes * 8 * pulse);
}

}  // namespace

int main() {
    bool ok = Uart1w();
    ok = Loader() && ok;
    ok = SyncBoot() && ok;
    return ok ? 0 : 1;
}
