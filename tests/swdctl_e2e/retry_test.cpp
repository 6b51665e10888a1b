// AUTO's blank-check retry: the first BlankCheck's FailExit returns, and the handler must end
// there, not walk on over the rest of the range; Erase runs, and the second BlankCheck passes.
#include <gtest/gtest.h>

#include "ctl_board.h"

namespace {

constexpr int64_t kLength = 0x10000;

// Each program's Erase and BlankCheck numbers.
struct RetryCase {
    const CtlProgram& program;
    int erase, blankCheck;
};

TEST(BlankCheckRetry, EndsTheHandlerAtTheFirstFailure) {
    for (const RetryCase& c : {RetryCase{HalfWord(), 5, 6}, RetryCase{KeyedCmd(), 5, 6},
                               RetryCase{DirectWrite(), 5, 6}}) {
        SCOPED_TRACE(c.program.name);
        // The clock edges of a whole blank check and of an Erase, each on its own.
        CtlBoard blank(c.program);
        blank.Box().WriteParam(CtlParam(c.program, kLength));
        ASSERT_EQ(blank.Run(c.blankCheck).status, 5) << blank.FailInfo();
        CtlBoard erase(c.program);
        erase.Box().WriteParam(CtlParam(c.program, kLength));
        ASSERT_EQ(erase.Run(c.erase).status, 5) << erase.FailInfo();

        // Every word written: the first blank check fails in its first block.
        CtlBoard board(c.program);
        board.SetRegion(kMainFlash, 0, Bytes(kLength, 0x00));
        ParamBlock p = CtlParam(c.program, kLength, 0, std::to_string(c.blankCheck).c_str());
        p.BlankRetry = static_cast<uint8_t>(1 | c.erase << 1);
        board.Box().WriteParam(p);
        const ProbeResult r = board.Run(0);
        EXPECT_EQ(r.status, 5) << board.FailInfo() << r.out;
        EXPECT_TRUE(r.Has("128/2/" + std::to_string(c.erase))) << "no retry";
        EXPECT_EQ(board.Region(kMainFlash), Bytes(board.Chip().flash.flashBytes, 0xFF));
        // A walk that ran on would have read the whole range twice.
        EXPECT_LT(board.ClockEdges(), erase.ClockEdges() + blank.ClockEdges() * 5 / 4);
    }
}

// The ROM-IAP and SROM programs: the first blank check fails (the IAP's status 8, the SROM
// program's first written word) and returns; its handler ends there, Erase runs, the second
// passes.
TEST(BlankCheckRetry, RomProgramsEndTheHandler) {
    for (const RetryCase& c : {RetryCase{Iap(), 5, 6}, RetryCase{Srom(), 6, 5}}) {
        SCOPED_TRACE(c.program.name);
        CtlBoard blank(c.program), erase(c.program);
        blank.Box().WriteParam(CtlParam(c.program, 0x1000));
        erase.Box().WriteParam(CtlParam(c.program, 0x1000));
        ASSERT_EQ(blank.Run(c.blankCheck).status, 5) << blank.FailInfo();
        ASSERT_EQ(erase.Run(c.erase).status, 5) << erase.FailInfo();
        CtlBoard board(c.program);
        board.SetRegion(kMainFlash, 0, Bytes(0x1000, 0x5A));
        ParamBlock p = CtlParam(c.program, 0x1000, 0, std::to_string(c.blankCheck).c_str());
        p.BlankRetry = static_cast<uint8_t>(1 | c.erase << 1);
        board.Box().WriteParam(p);
        const ProbeResult r = board.Run(0);
        EXPECT_EQ(r.status, 5) << board.FailInfo() << r.out;
        EXPECT_TRUE(r.Has("128/2/" + std::to_string(c.erase))) << "no retry";
        EXPECT_EQ(board.Region(kMainFlash)[0],
                  board.Chip().flash.kind == sim::swd::FlashKind::kIap ? 0xFF : 0x00);
        // The SROM program's first check ends at the first word: far less than two whole
        // checks and an erase. (The IAP's check is one call, which ends at its status.)
        if (&c.program == &Srom()) {
            EXPECT_LT(board.ClockEdges(), erase.ClockEdges() + blank.ClockEdges() * 5 / 4);
        }
    }
}

}  // namespace
