// The flash controller's failures as the programs report them: a busy flag still set at the end
// of a poll's budget, an error flag after an option write, a control or option register still
// locked after its keys. Each case is one FailInfo line of the option routines, Erase and
// Option_Byte, reached by a fault of the controller that shows from one of the run's power-ups
// (Read's second power cycle reads the option bytes, Erase's first raises the read protection).
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "swd_board.h"

namespace {

struct FaultCase {
    const char* name;  // the test's parameter name
    const SwdProgram& program;
    int op;
    const char* fault;  // target.flash-fault
    int from;           // target.flash-fault.from
    const char* failInfo;
};

// A poll budget of 400000 reads run out in full takes the longest runs of all: seconds, and
// under the sanitizers on a busy machine more than a minute. Kept under the test's time-out.
constexpr std::chrono::seconds kLongPollLimit{110};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

// A main-flash range, and option bytes to write back as they are: user byte 0xEC, level 0,
// nothing write-protected.
ParamBlock OptionParam() {
    ParamBlock p = SwdParam(0, 0x1000);
    p.ConfigBlock[0] = 0xEC;
    p.ConfigBlock[1] = 0xFF;
    p.ConfigBlock[2] = 0xFF;
    return p;
}

const FaultCase kCases[] = {
    // Read, then the option bytes in a second power cycle.
    {"read_sr_busy", DualBank(), kOpRead, "busy", 2, "3:000001-0001-0001\n"},
    {"read_cr_locked", DualBank(), kOpRead, "lock", 1, "3:000002-0002-0002\n"},
    {"read_optcr_locked", DualBank(), kOpRead, "option-lock", 1, "3:000003-0003-0003\n"},
    // Erase: raising the read protection (first power cycle). Each error flag fails the
    // dual-bank program's first long poll, after the OPTCR1 write, which starts nothing.
    {"raise_sr_busy", DualBank(), kOpErase, "busy", 1, "6:000001-0001-0001\n"},
    {"raise_cr_locked", DualBank(), kOpErase, "lock", 1, "6:000002-0002-0002\n"},
    {"raise_optcr_locked", DualBank(), kOpErase, "option-lock", 1, "6:000003-0003-0003\n"},
    {"raise_optcr1_operr", DualBank(), kOpErase, "operr", 1, "6:000005-0005-0005\n"},
    {"raise_optcr1_wrperr", DualBank(), kOpErase, "wrperr", 1, "6:000005-0005-0005\n"},
    {"raise_optcr1_pgaerr", DualBank(), kOpErase, "pgaerr", 1, "6:000005-0005-0005\n"},
    {"raise_optcr1_pgperr", DualBank(), kOpErase, "pgperr", 1, "6:000005-0005-0005\n"},
    {"raise_optcr1_pgserr", DualBank(), kOpErase, "pgserr", 1, "6:000005-0005-0005\n"},
    {"raise_optcr_busy", DualBank(), kOpErase, "option-busy", 1, "6:000004-0004-0004\n"},
    {"single_raise_busy", SingleBank(), kOpErase, "option-busy", 1, "6:000004-0004-0004\n"},
    {"single_raise_error", SingleBank(), kOpErase, "wrperr", 1, "6:000004-0004-0004\n"},
    // Erase: back to level 0 (second power cycle).
    {"erase_cr_locked", DualBank(), kOpErase, "lock", 2, "6:000001-0001-0001\n"},
    {"erase_sr_busy", DualBank(), kOpErase, "busy", 2, "6:000002-0002-0002\n"},
    {"erase_optcr_locked", DualBank(), kOpErase, "option-lock", 2, "6:000003-0003-0003\n"},
    {"erase_level0_busy", DualBank(), kOpErase, "option-busy", 2, "6:000006-0006-0006\n"},
    {"single_erase_level0_busy", SingleBank(), kOpErase, "option-busy", 2, "6:000004-0004-0004\n"},
    // Option_Byte: the dual-bank program's own poll after OPTCR1, and the poll after OPTCR that
    // both variants share.
    {"option_sr_busy", DualBank(), kOpOptionByte, "busy", 1, "7:000001-0001-0001\n"},
    {"option_optcr_locked", DualBank(), kOpOptionByte, "option-lock", 1, "7:000002-0002-0002\n"},
    {"option_optcr1_error", DualBank(), kOpOptionByte, "pgserr", 1, "7:000003-0003-0003\n"},
    {"single_option_busy", SingleBank(), kOpOptionByte, "option-busy", 1, "7:000003-0003-0003\n"},
};

class ControllerFault : public testing::TestWithParam<FaultCase> {};

// Exit status 1 with the line, no operation-end record, and no text before it.
TEST_P(ControllerFault, Line) {
    const FaultCase& c = GetParam();
    SwdBoard board(c.program, std::string("target.flash-fault = ") + c.fault +
                                  "\ntarget.flash-fault.from = " + std::to_string(c.from) + "\n");
    board.Box().WriteParam(OptionParam());
    board.SetRunLimit(kLongPollLimit);
    const ProbeResult r = board.Run(std::to_string(c.op));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(board.FailInfo(), c.failInfo);
    ASSERT_FALSE(r.records.empty());
    EXPECT_NE(r.records.back().rfind("128/", 0), 0u) << "the operation was reported as ended";
    for (const std::string& record : r.records) EXPECT_NE(record.rfind("139/", 0), 0u) << record;
}

INSTANTIATE_TEST_SUITE_P(Flash, ControllerFault, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                             return std::string(info.param.name);
                         });

// Without a fault the same board and parameter block run each of these operations to its end,
// so it is the fault alone that fails them.
TEST(ControllerFault, NoneWithoutAFault) {
    for (const SwdProgram* program : {&DualBank(), &SingleBank()}) {
        for (int op : {kOpRead, kOpErase, kOpOptionByte}) {
            SwdBoard board(*program, "target.flash-fault =\n");
            board.Box().WriteParam(OptionParam());
            EXPECT_EQ(board.Run(std::to_string(op)).status, 5)
                << program->name << " op " << op << ": " << board.FailInfo();
        }
    }
}

}  // namespace
