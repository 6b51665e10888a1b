// The operation argument: AUTO, decimal numbers, one hex letter, and what names no handler.
#include <gtest/gtest.h>

#include "probe_run.h"
#include "project_file.h"

namespace {

using Records = std::vector<std::string>;

TEST(OperationArgument, SelectsAutoOrOneOperation) {
    const struct {
        const char* op;
        int status;
        Records records;
        const char* failinfo;
    } cases[] = {
        // AUTO with an empty sequence: only the opening record.
        {"0", 5, {"130/1/0"}, ""},
        // A leading '0' means AUTO, not operation 5.
        {"05", 5, {"130/1/0"}, ""},
        {"12", 5, {"130/1/12", "139/0/BLANKCK", "128/2/12"}, ""},
        {"B", 1, {"130/1/11"}, "11:000011-0022-0033\n"},
        {"b", 1, {"130/1/11"}, "11:000011-0022-0033\n"},
        {"G", 254, {}, ""},
        {"14", 254, {}, ""},  // the "$" record
        {"99", 254, {}, ""},
    };
    for (const auto& c : cases) {
        ProbeBoard board;
        board.WriteParam(ProbeParam());
        const ProbeResult r = RunProbe(board, {.op = c.op});
        EXPECT_EQ(r.status, c.status) << c.op << "\n" << r.out;
        EXPECT_EQ(r.records, c.records) << c.op;
        EXPECT_EQ(board.ReadText("/tmp/failinfo"), c.failinfo) << c.op;
    }
}

TEST(OperationArgument, FailuresWriteTheFailInfoLine) {
    ProbeBoard board;
    ParamBlock p = ProbeParam();
    p.ParamWords[0] = 0x123456;
    p.ParamWords[1] = -1;
    p.ParamWords[2] = 7;
    board.WriteParam(p);

    ProbeResult r = RunProbe(board, {.op = "7"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(board.ReadText("/tmp/failinfo"), "7:123456-FFFFFFFF-0007\n");
    EXPECT_EQ(r.records, Records{"130/1/7"}) << "no end record after a failure";

    r = RunProbe(board, {.op = "8"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(board.ReadText("/tmp/failinfo"), "8:PROBE FATAL\n");
}

}  // namespace
