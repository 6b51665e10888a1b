// Failures as the control program finds them: exit status 1, the FailInfo line, the text sent
// first, no operation-end record, and the chip as it was.
#include <gtest/gtest.h>

#include <functional>

#include "ctl_board.h"

namespace {

struct Ops {
    const CtlProgram& program;
    int blankCheck;  // its blank check's operation number
    int blankBlock;  // and block size
    uint32_t blank;  // erased word
};
const Ops kOps[] = {
    {HalfWord(), 6, 1024, 0xFFFFFFFF},
    {Eeprom(), 5, 4096, 0},
    {KeyedCmd(), 6, 1024, 0xFFFFFFFF},
    {DirectWrite(), 6, 1024, 0xFFFFFFFF},
};

struct FailCase {
    std::string what;
    const CtlProgram& program;
    const char* board;
    int op;
    std::function<void(const CtlBoard&, ParamBlock&)> setup;
    std::string failInfo;
    const char* text;      // record 139 sent before the failure, or nullptr
    bool chipKept = true;  // false: the failure comes after the chip took some data
};

uint32_t IdMaker(const CtlProgram& p) {
    return (sim::swd::FindPreset(p.preset)->dpidr >> 20) & 0xFF;
}

std::vector<FailCase> Cases() {
    std::vector<FailCase> cases;
    for (const Ops& o : kOps) {
        const CtlProgram& p = o.program;
        const std::string name = p.name;
        cases.push_back({name + ": wrong ID", p, "", 1,
                         [](const CtlBoard&, ParamBlock& param) { param.IdDevice = 0x413; },
                         FailLine(1, 0, int16_t(IdMaker(p)), 0x477), nullptr});
        // The chip holds the PC's pattern but for the word at 0xA04.
        const Bytes pattern = PatternData(0, 0, 0x2000);
        const int16_t expected = int16_t(pattern[0xA04] | pattern[0xA05] << 8);
        cases.push_back({name + ": verify mismatch", p, "", 4,
                         [pattern](const CtlBoard& b, ParamBlock&) {
                             b.SetRegion(kMainFlash, 0, pattern);
                             b.SetRegion(kMainFlash, 0xA04, {0x34, 0x12, 0x00, 0x00});
                         },
                         FailLine(4, 0xA04, 0x1234, expected), nullptr});
        cases.push_back(
            {name + ": blank check on a programmed chip", p, "", o.blankCheck,
             [](const CtlBoard& b, ParamBlock&) {
                 b.SetRegion(kMainFlash, 0xA04, {0x34, 0x12, 0x00, 0x00});
             },
             FailLine(o.blankCheck, 0xA04 / o.blankBlock * o.blankBlock, 0x1234, int16_t(o.blank)),
             nullptr});
        cases.push_back({name + ": power-up refused", p, "target.fault = no-powerup\n", 3, nullptr,
                         "3:000000-0000-0000\n", "POWER UP Error"});
    }
    // The connects with a halt check; the half-word program's has none and reads on.
    for (const CtlProgram* p : {&Eeprom(), &KeyedCmd(), &DirectWrite()})
        cases.push_back({std::string(p->name) + ": halt refused", *p, "target.fault = no-halt\n", 3,
                         nullptr, "3:000001-0001-0001\n", "Debug Halt Error"});
    // Each controller stuck busy: the poll that runs out first.
    cases.push_back({"halfword: SR busy after the keys", HalfWord(), "target.flash-fault = busy\n",
                     8, nullptr, "8:000000-0001-0000\n", nullptr});
    cases.push_back({"eeprom: busy after a half-page", Eeprom(), "target.flash-fault = busy\n", 2,
                     nullptr, "2:000001-0001-0001\n", nullptr, false});
    cases.push_back({"keyedcmd: command busy", KeyedCmd(), "target.flash-fault = busy\n", 2,
                     nullptr, "2:000000-0000-0000\n", nullptr});
    cases.push_back({"directwrite: sector erase busy", DirectWrite(), "target.flash-fault = busy\n",
                     5, nullptr, "5:000000-0003-0000\n", nullptr});
    // Read of a read-protected chip: the flash answers the debugger with bus errors, the AP
    // with FAULT until the retry budget is used up.
    cases.push_back({"halfword: Read at level 1", HalfWord(), "", 3,
                     [](const CtlBoard& b, ParamBlock&) {
                         b.SetRegion(kHalfWordOptions, 0, {0x00, 0xFF});
                     },
                     "3:000003-0004-00BB\n", nullptr});
    cases.push_back({"eeprom: Read at level 1", Eeprom(), "", 3,
                     [](const CtlBoard& b, ParamBlock&) {
                         b.SetRegion(kPecrOptions, 0, {0x00, 0x78, 0xFF, 0x87});
                     },
                     "3:000003-0004-00BB\n", nullptr});
    cases.push_back({"keyedcmd: Read of a secured chip", KeyedCmd(), "", 3,
                     [](const CtlBoard& b, ParamBlock&) {
                         b.SetRegion(kKeyedInfo, 0x18, {0x46, 0, 0, 0});
                     },
                     "3:000003-0004-00BB\n", nullptr});
    return cases;
}

TEST(Failures, ControllerFailInfoLinesAndTexts) {
    for (const FailCase& c : Cases()) {
        CtlBoard board(c.program, c.board);
        ParamBlock p = CtlParam(c.program, 0x2000);
        if (c.setup) c.setup(board, p);
        board.Box().WriteParam(p);
        const Bytes before = board.Region(kMainFlash);
        const ProbeResult r = board.Run(c.op);
        EXPECT_EQ(r.status, 1) << c.what << "\n" << r.out;
        EXPECT_EQ(board.FailInfo(), c.failInfo) << c.what;
        const bool texted = r.Has(std::string("139/0/") + (c.text ? c.text : ""));
        EXPECT_EQ(texted, c.text != nullptr) << c.what;
        EXPECT_TRUE(r.records.empty() || r.records.back().rfind("128/", 0) != 0) << c.what;
        if (c.chipKept) {
            EXPECT_EQ(board.Region(kMainFlash), before) << c.what << ": the chip changed";
        }
        EXPECT_EQ(board.Contentions(), 0u) << c.what;
    }
}

// The half-word program's connect has no halt check: a core that never halts is read all the
// same.
TEST(Failures, HalfWordConnectDoesNotCheckTheHalt) {
    CtlBoard board(HalfWord(), "target.fault = no-halt\n");
    board.Box().WriteParam(CtlParam(HalfWord(), 0x400));
    EXPECT_EQ(board.Run(3).status, 5) << board.FailInfo();
}

}  // namespace
