// The AUTO sequence and its blank-check retry, seen by the PC in mode 1.
#include <gtest/gtest.h>

#include <cstring>

#include "probe_run.h"
#include "project_file.h"

namespace {

using Records = std::vector<std::string>;

struct AutoCase {
    const char* what;
    const char* autoSeq;
    uint8_t blankRetry;
    int status;
    Records records;
    const char* failinfo;
    bool chipNotBlankAfter;
};

void RunAutoCase(const AutoCase& c) {
    ProbeBoard board;
    ParamBlock p = ProbeParam(c.autoSeq);
    p.BlankRetry = c.blankRetry;
    board.WriteParam(p);
    board.SetChip(true);
    const ProbeResult r = RunProbe(board, {.op = "0"});
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.out;
    EXPECT_EQ(r.records, c.records) << c.what;
    EXPECT_EQ(board.ReadText("/tmp/failinfo"), c.failinfo) << c.what;
    EXPECT_EQ(board.ChipNotBlank(), c.chipNotBlankAfter) << c.what;
}

TEST(AutoSequence, BlankCheckRetryRunsOperationBetween) {
    const AutoCase cases[] = {
        {"retry with Erase (5) in between: the second check passes",
         "4D",
         0x0B,
         5,
         {"130/1/0", "130/1/4", "139/0/BLANKCHECK", "139/0/NOT BLANK", "130/1/5", "139/0/ERASED",
          "128/2/5", "139/0/BLANKCHECK", "128/2/4", "130/1/13", "139/0/OTP BLANK", "128/2/13"},
         "",
         false},
        {"retry disabled: the first failure ends the job",
         "45",
         0x0A,
         1,
         {"130/1/0", "130/1/4", "139/0/BLANKCHECK", "139/0/NOT BLANK"},
         "4:000000-0001-0000\n",
         true},
        {"the operation in between does not erase: the second failure carries the check's index",
         "4",
         (13 << 1) | 1,
         1,
         {"130/1/0", "130/1/4", "139/0/BLANKCHECK", "139/0/NOT BLANK", "130/1/13",
          "139/0/OTP BLANK", "128/2/13", "139/0/BLANKCHECK", "139/0/NOT BLANK"},
         "4:000000-0001-0000\n",
         true},
        {"a failure inside the operation in between ends the job",
         "45",
         (11 << 1) | 1,
         1,
         {"130/1/0", "130/1/4", "139/0/BLANKCHECK", "139/0/NOT BLANK", "130/1/11"},
         "11:000011-0022-0033\n",
         true},
        {"only the name BlankCheck takes the retry",
         "C5",
         0x0B,
         1,
         {"130/1/0", "130/1/12", "139/0/BLANKCK", "139/0/NOT BLANK"},
         "12:000000-0001-0000\n",
         true},
        {"the retry happens once per run",
         "414",
         0x0B,
         1,
         {"130/1/0", "130/1/4", "139/0/BLANKCHECK", "139/0/NOT BLANK", "130/1/5", "139/0/ERASED",
          "128/2/5", "139/0/BLANKCHECK", "128/2/4", "130/1/1", "131/0/0", "132/0/",
          "139/0/SUM 00000000", "128/2/1", "130/1/4", "139/0/BLANKCHECK", "139/0/NOT BLANK"},
         "4:000000-0001-0000\n",
         true},
    };
    for (const AutoCase& c : cases) RunAutoCase(c);
}

TEST(AutoSequence, BadCharacterEndsWith254AfterEarlierOps) {
    const AutoCase cases[] = {
        {"5 then x", "5x", 0, 254, {"130/1/0", "130/1/5", "139/0/ERASED", "128/2/5"}, "", false},
        {"0 names no handler", "0", 0, 254, {"130/1/0"}, "", true},
        {"E is the end record", "E", 0, 254, {"130/1/0"}, "", true},
    };
    for (const AutoCase& c : cases) RunAutoCase(c);
}

TEST(AutoSequence, TwentyCharactersWithoutEndAreAllRun) {
    ProbeBoard board;
    ParamBlock p = ProbeParam();
    std::memset(p.AutoSeq, 'd', sizeof p.AutoSeq);  // 20 x operation 13, no NUL
    p.BlankRetry = 0xFF;                            // never a blank check: no effect
    board.WriteParam(p);
    const ProbeResult r = RunProbe(board, {.op = "0"});
    EXPECT_EQ(r.status, 5) << r.out;
    EXPECT_EQ(r.records.size(), 1u + 20 * 3);
    EXPECT_EQ(r.records.back(), "128/2/13");
}

}  // namespace
