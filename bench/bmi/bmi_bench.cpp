// mcu32_uartboot_bmi at full size, the PC on the USB link: Program, then Verify, of the preset's
// flash from 0x1000 to 64 KiB (240 blocks), each a power cycle with the loader downloaded at
// 9600 Bd. For each: the wall time, the board time (the end of the run's trace of one quiet line)
// and the floor: the UART bits at the board's rates, the chip's page program time and start-up
// (the ROM's 1 ms before the loader runs), and the program's fixed waits. Exit status 1 when a
// run fails, its board time exceeds 1.5 x the floor, or it takes 10 s of wall time or more. The
// traced line is VCC's switch (GPD4): its last edge is the power-off, before the final 10 ms.
#include <chrono>
#include <cstdio>

#include "board_delays.h"
#include "job_param.h"
#include "random_bytes.h"
#include "test_board.h"
#include "trace_end.h"

namespace {

constexpr int kLength = 0x10000, kBlocks = (kLength - 0x1000) / 256;
constexpr double kPageProgramS = 2e-3, kRomStartS = 1e-3;

// The power cycle around the work: the waits, the ROM's bytes at 9600 (two, the header, the
// 1924-byte loader A, three answers), the loader's start and its ready byte at 312500.
double ConnectFloor() {
    const double slow = (2 + 4 + 1924 + 3) * 10 / BoardRate(9600);
    const double waits = 3 * DelayMsSeconds(10) + DelayUsSeconds(200);
    return slow + kRomStartS + 10 / BoardRate(312500) + waits;
}

bool Run(const char* name, const char* op, double blockBytes, double blockChipS) {
    TestBoard board({.target = "uartboot-bmi", .trace = {"GPD4"}});
    ParamBlock p =
        MakeParam("Program,Read,Verify,BlankCheck,Erase,LoadBMI(ASC),ReadBMI(SWD),LoadBMI(SWD)", "",
                  0, kLength);
    p.ConfigBlock[0] = 1;
    board.WriteParam(p);
    const Bytes image = RandomBytes(kLength, 6);
    board.Run({.program = BMI_PROGRAM,
               .op = "1",
               .pcData = ImageData(image),
               .limit = std::chrono::seconds(60)});  // Verify needs the chip programmed
    const auto t0 = std::chrono::steady_clock::now();
    const ProgramResult r = board.Run({.program = BMI_PROGRAM,
                                       .op = op,
                                       .pcData = ImageData(image),
                                       .limit = std::chrono::seconds(60)});
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double simulated = TraceEnd(board.TraceOf(r.pid));
    const double floor =
        ConnectFloor() + kBlocks * (blockBytes * 10 / BoardRate(312500) + blockChipS);
    const bool ok = r.status == 5;
    std::printf("%-26s %s\n", name, ok ? "passed" : ("FAILED " + board.FailInfo()).c_str());
    std::printf("  wall time          %8.2f s\n", wall);
    std::printf("  simulated time     %8.2f s\n", simulated);
    std::printf("  floor              %8.2f s (connect %.2f s)\n", floor, ConnectFloor());
    std::printf("  simulated / floor  %8.2f\n", simulated / floor);
    std::fflush(stdout);  // the next board's helper processes start with a copy of the buffer
    return ok && wall < 10 && simulated <= 1.5 * floor;
}

}  // namespace

int main() {
    // A block: the 16-byte frame, the answer, 256 bytes, and for Program the second answer.
    bool ok = Run("mcu32_uartboot_bmi Program", "1", 16 + 1 + 256 + 1, kPageProgramS);
    ok = Run("mcu32_uartboot_bmi Verify", "3", 16 + 1 + 256, 0) && ok;
    return ok ? 0 : 1;
}
