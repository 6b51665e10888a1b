// The JTAG engine's reset lines as the board's own process drives them: the microcontroller's
// TAP stays silent until byte 8 rose and byte 6 was pulsed low after it, and falls silent
// again when byte 8 falls.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "framework/engines/jtag.h"
#include "framework/framework.h"
#include "jtag_board.h"

namespace {
using namespace engine::jtag;

void Line(uint32_t byte, int level) {
    GBankAddr.Write8(byte, static_cast<uint8_t>(level));
}

int Clock(int tms, int tdi = 0) {
    Line(TMS, tms);
    Line(TDI, tdi);
    Line(TCK, 0);
    Line(TCK, 1);
    return GBankAddr.Read8(TDO) & 1;
}

// Test-Logic-Reset, Run-Test/Idle, then a 32-bit DR scan of what reset selected (IDCODE).
uint32_t ResetAndReadIdcode() {
    for (int i = 0; i < 5; ++i) Clock(1);
    Clock(0);
    Clock(1);
    Clock(0);
    Clock(0);  // Shift-DR
    uint32_t v = 0;
    for (int i = 0; i < 32; ++i) v |= static_cast<uint32_t>(Clock(i == 31)) << i;
    Clock(1);
    Clock(0);
    return v;
}

TEST(JtagEngine, TapAnswersOnlyAfterResetAndPulse) {
    JtagBoard board("mcu16-128k");
    const uint32_t idcode = board.Preset().idcode;
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("BOARD_SIM_ROOT", board.Box().Root().c_str(), 1);
        if (MapHwRegs() != 1) _exit(10);
        SetLevel(1, 33);
        PowerSwitch(1, 1);
        Line(RESET_PULSE, 1);
        Line(RESET, 0);
        if (ResetAndReadIdcode() != 0xFFFFFFFF) _exit(11);  // reset held
        Line(RESET, 1);
        if (ResetAndReadIdcode() != 0xFFFFFFFF) _exit(12);  // released, no pulse yet
        Line(RESET_PULSE, 0);
        Line(RESET_PULSE, 1);
        if (ResetAndReadIdcode() != idcode) _exit(13);
        Line(RESET, 0);
        if (ResetAndReadIdcode() != 0xFFFFFFFF) _exit(14);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 no windows, 11 answered while held, 12 answered "
                                         "before the pulse, 13 no IDCODE after it, 14 answered "
                                         "after the reset fell again";
}

}  // namespace
