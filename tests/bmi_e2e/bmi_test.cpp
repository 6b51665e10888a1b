// mcu32_uartboot_bmi as the control program starts it, on the simulated board with the
// Cortex-M0 whose boot ROM takes the program's RAM loader: the loader the program carries runs
// on the model's core against the chip's UART and flash registers. The test plays the PC (or
// the program reads the project file) and looks at the chip's flash file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "board_state.h"
#include "framework/regs.h"
#include "job_param.h"
#include "pcpeer.h"
#include "project_file.h"
#include "random_bytes.h"
#include "test_board.h"

namespace {

enum Op { kAuto, kProgram, kRead, kVerify, kBlankCheck, kErase, kLoadAsc, kReadSwd, kLoadSwd };
constexpr const char* kOpNames =
    "Program,Read,Verify,BlankCheck,Erase,LoadBMI(ASC),ReadBMI(SWD),LoadBMI(SWD)";
constexpr const char* kStore = "/.board/uartboot-bmi.mem";
constexpr const char* kProject = "/tmp/mmc/job.prj";
constexpr uint32_t kFlashBytes = 64u << 10, kUser = 0x1000, kIndexAt = 0xE00;
constexpr int64_t kLength = 0x3000;  // 32 blocks

struct Stats {
    uint32_t romStarts, downloads, loaderRuns, framingErrors, contentions, loaderFaults, lastLength;
};

struct Mode {
    const char* tags;
    bool remote;
};
constexpr Mode kRemote{"_m1_", true}, kFile{"_m10__er1_", false};

struct Job {
    explicit Job(const std::string& extra = "", Mode mode = kRemote, const std::string& preset = "")
        : mode(mode),
          board({.target = "uartboot-bmi", .preset = preset, .description = extra}),
          param(MakeParam(kOpNames, "", 0, kLength)),
          image(RandomBytes(kLength, 3)) {
        param.ConfigBlock[0] = 1;
    }
    ProgramResult Run(int op) const {
        board.WriteParam(param);
        if (!mode.remote) board.Write(kProject, BuildProjectFile(param, {image}));
        board.Write("/tmp/failinfo", {});
        return board.Run({.program = BMI_PROGRAM,
                          .op = std::to_string(op),
                          .tags = mode.tags,
                          .pcData = ImageData(image),
                          .limit = std::chrono::seconds(60)});
    }
    Bytes Flash() const {
        const Bytes b = board.Read(kStore);
        return b.empty() ? Bytes(kFlashBytes, 0xFF) : b;
    }
    void SetFlash(const Bytes& b) const { board.Write(kStore, b); }
    Stats Counts() const {
        Stats s{};
        const Bytes b = board.Read("/.board/uartboot-bmi.stats");
        if (b.size() == sizeof s) std::memcpy(&s, b.data(), sizeof s);
        return s;
    }
    uint16_t Index() const {
        const Bytes f = Flash();
        return static_cast<uint16_t>(f[kIndexAt] | f[kIndexAt + 1] << 8);
    }
    std::string Lcd(int line) const { return pcpeer::Peer(board.Root()).LcdLines()[line]; }
    uint32_t IntMask() const {
        return sim::StateAt(board.Root()).intctl[regs::INTMSK / 4] & regs::INTMSK_TIMER4;
    }
    Bytes User(const Bytes& flash) const {
        return Bytes(flash.begin() + kUser, flash.begin() + kLength);
    }
    Bytes ImageUser() const { return Bytes(image.begin() + kUser, image.end()); }

    Mode mode;
    TestBoard board;
    ParamBlock param;
    Bytes image;
};

std::string Why(const Job& job, const ProgramResult& r) {
    std::string all = "failinfo " + job.board.FailInfo() + "\n";
    for (const auto& rec : r.records) all += rec + "\n";
    return all + r.out + "\nLCD4 [" + job.Lcd(3) + "]";
}

class BmiModes : public ::testing::TestWithParam<Mode> {};

// Program, Verify, Read, Erase and BlankCheck in one mode, each a power cycle of its own with
// the loader downloaded again; the chip's flash is looked at after each.
TEST_P(BmiModes, FlashOperations) {
    Job job("", GetParam());
    ProgramResult r = job.Run(kProgram);
    ASSERT_EQ(r.status, 5) << Why(job, r);
    Bytes flash = job.Flash();
    EXPECT_EQ(job.User(flash), job.ImageUser());
    EXPECT_EQ(Bytes(flash.begin(), flash.begin() + kUser), Bytes(kUser, 0xFF))
        << "nothing below 0x1000 is written";
    EXPECT_EQ(Bytes(flash.begin() + kLength, flash.end()), Bytes(kFlashBytes - kLength, 0xFF));

    r = job.Run(kVerify);
    EXPECT_EQ(r.status, 5) << Why(job, r);

    job.image = RandomBytes(kLength, 9);  // Read must bring back the chip's, not the PC's
    r = job.Run(kRead);
    ASSERT_EQ(r.status, 5) << Why(job, r);
    if (job.mode.remote) {
        EXPECT_EQ(r.readBack, job.User(flash));
    } else {
        const Bytes file = job.board.Read(kProject);
        const size_t at = BufferOffset({job.image}, 0);
        ASSERT_GE(file.size(), at + kLength);
        EXPECT_EQ(Bytes(file.begin() + at + kUser, file.begin() + at + kLength), job.User(flash));
    }

    r = job.Run(kErase);
    ASSERT_EQ(r.status, 5) << Why(job, r);
    EXPECT_EQ(job.Flash(), Bytes(kFlashBytes, 0xFF));
    r = job.Run(kBlankCheck);
    EXPECT_EQ(r.status, 5) << Why(job, r);
    EXPECT_NE(job.IntMask(), 0u) << "BlankCheck powers off without clearing the mask";

    const Stats s = job.Counts();
    EXPECT_EQ(s.downloads, 5u);
    EXPECT_EQ(s.loaderRuns, 5u);
    EXPECT_EQ(s.lastLength, 1924u);
    EXPECT_EQ(s.framingErrors, 0u);
    EXPECT_EQ(s.loaderFaults, 0u);
}

TEST_P(BmiModes, AutoEraseCheckProgramVerify) {
    Job job("", GetParam());
    Bytes old = RandomBytes(kFlashBytes, 4);
    std::fill_n(old.begin() + kIndexAt, 4, 0xFF);  // the index of a chip that listens
    job.SetFlash(old);
    const Bytes before = job.Flash();
    std::strncpy(job.param.AutoSeq, "5413", sizeof job.param.AutoSeq);
    const ProgramResult r = job.Run(kAuto);
    ASSERT_EQ(r.status, 5) << Why(job, r);
    const Bytes flash = job.Flash();
    EXPECT_EQ(job.User(flash), job.ImageUser());
    EXPECT_EQ(Bytes(flash.begin(), flash.begin() + kUser),
              Bytes(before.begin(), before.begin() + kUser));
}

// The index as ReadBMI(SWD) returns it to the PC (remote modes), or the chip's word.
uint16_t ReadIndex(const Job& job) {
    const ProgramResult r = job.Run(kReadSwd);
    EXPECT_EQ(r.status, 5) << Why(job, r);
    if (!job.mode.remote) return job.Index();
    if (r.blocks.empty() || r.blocks.back().size() < 4) return 0;
    return static_cast<uint16_t>(r.blocks.back()[3] << 8 | r.blocks.back()[2]);
}

TEST_P(BmiModes, IndexWrittenOverUartAndSwd) {
    Job job("", GetParam());
    EXPECT_EQ(ReadIndex(job), 0xFFFF) << "factory-fresh";
    job.param.ConfigBlock[2] = 0x30;
    job.param.ConfigBlock[3] = 0x12;
    ProgramResult r = job.Run(kLoadAsc);
    ASSERT_EQ(r.status, 5) << Why(job, r);
    EXPECT_EQ(job.Index(), 0x1230);
    EXPECT_EQ(ReadIndex(job), 0x1230);

    job.param.ConfigBlock[2] = 0x40;
    job.param.ConfigBlock[3] = 0xA5;
    r = job.Run(kLoadSwd);
    ASSERT_EQ(r.status, 5) << Why(job, r);
    EXPECT_EQ(job.Index(), 0xA540);
    EXPECT_EQ(ReadIndex(job), 0xA540);
    EXPECT_EQ(job.Counts().contentions, 0u);
}

INSTANTIATE_TEST_SUITE_P(Bmi, BmiModes, ::testing::Values(kRemote, kFile),
                         [](const auto& info) { return info.param.remote ? "Remote" : "File"; });

TEST(Bmi, BlankCheckFailsPastTheBlockWithTheByte) {
    Job job;
    Bytes flash(kFlashBytes, 0xFF);
    flash[0x1234] = 0x7E;
    job.SetFlash(flash);
    const ProgramResult r = job.Run(kBlankCheck);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(job.board.FailInfo(), "4:001300-007E-00FF\n");
    EXPECT_NE(job.IntMask(), 0u);
}

// Loader B for ConfigBlock[0] = 0; a length of 0x1000 connects and downloads, moves nothing.
TEST(Bmi, LoaderChoiceAndEmptyRange) {
    Job job;
    job.param.ConfigBlock[0] = 0;
    job.param.AreaLength[0] = 0x1000;
    job.param.AreaEnd[0] = 0x1000 - 1;
    for (int op : {kProgram, kRead, kVerify, kErase, kBlankCheck}) {
        const ProgramResult r = job.Run(op);
        EXPECT_EQ(r.status, 5) << op << Why(job, r);
        EXPECT_EQ(r.readBack.size(), 0u) << op;
    }
    job.param.AreaLength[0] = -1;  // a range that ends below its start: no blocks either
    for (int op : {kProgram, kRead}) {
        const ProgramResult r = job.Run(op);
        EXPECT_EQ(r.status, 5) << op << Why(job, r);
        EXPECT_EQ(r.readBack.size(), 0u) << op;
    }
    EXPECT_EQ(job.Flash(), Bytes(kFlashBytes, 0xFF));
    const Stats s = job.Counts();
    EXPECT_EQ(s.downloads, 7u);
    EXPECT_EQ(s.lastLength, 1904u);
}

// A length the 256-byte block loops would never meet is refused before the chip is powered.
TEST(Bmi, LengthOffTheBlocksRefused) {
    Job job;
    job.param.AreaLength[0] = 0x1080;
    job.param.AreaEnd[0] = 0x1080 - 1;
    for (int op : {kProgram, kRead, kVerify, kErase, kBlankCheck}) {
        const ProgramResult r = job.Run(op);
        EXPECT_EQ(r.status, 1) << op;
    }
    EXPECT_EQ(job.Counts().romStarts, 0u);
    EXPECT_EQ(job.Counts().downloads, 0u);
}

// An index that starts the user's code: the ROM no longer listens on the UART.
TEST(Bmi, UserBootIndexSilencesTheRom) {
    Job job;
    job.param.ConfigBlock[2] = 0x01;
    ASSERT_EQ(job.Run(kLoadSwd).status, 5);
    const ProgramResult r = job.Run(kProgram);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.Has("139/0/UART timeout!!!")) << Why(job, r);
}

struct Failure {
    const char* name;
    const char* description;
    int op;
    const char* text;  // a SendText record, or ""
    int lcdColumn;     // of LCD line 4 (-1: none), or 100 + column of line 3
    const char* lcd;   // what stands there
};

TEST(Bmi, FailuresWithTheirHints) {
    const Failure cases[] = {
        {"silent", "target.fault = silent", kProgram, "UART timeout!!!", -1, ""},
        {"rom answer", "target.fault = rom-answer", kProgram, "Communication error1!", 8, "5C"},
        {"length ack", "target.fault = length-ack", kRead, "", 10, "00"},
        {"image ack", "target.fault = image-ack", kVerify, "", 12, "00"},
        {"ready", "target.fault = ready", kErase, "", 14, "5B"},
        {"idcode", "target.dpidr = 2BA01477", kReadSwd, "", 0, "2BA01477"},
        {"wait", "target.fault = wait", kReadSwd, "", 116, "02"},
        {"no powerup", "target.fault = no-powerup", kLoadSwd, "", -1, ""},
        {"sticky", "target.fault = sticky", kReadSwd, "", -1, ""},
    };
    for (const Failure& c : cases) {
        Job job(c.description);
        const ProgramResult r = job.Run(c.op);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(job.board.FailInfo(), std::to_string(c.op) + ":000000-0000-0000\n") << c.name;
        if (*c.text) EXPECT_TRUE(r.Has(std::string("139/0/") + c.text)) << c.name << Why(job, r);
        if (c.lcdColumn >= 100) {
            EXPECT_EQ(job.Lcd(2).substr(c.lcdColumn - 100, 2), c.lcd) << c.name;
        } else if (c.lcdColumn >= 0) {
            EXPECT_EQ(job.Lcd(3).substr(c.lcdColumn, std::strlen(c.lcd)), c.lcd) << c.name;
        }
    }
}

// Blocks past the chip's 64 KiB: the loader refuses the frame's address before the data.
TEST(Bmi, BlockPastTheFlashRefusedBeforeTheData) {
    constexpr uint32_t kSmall = 8u << 10;
    Job job("", kRemote, "m0-bmi-8k");
    job.param.AreaLength[0] = kSmall + 0x100;
    job.param.AreaEnd[0] = kSmall + 0xFF;
    job.image = RandomBytes(kSmall + 0x100, 5);
    ProgramResult r = job.Run(kProgram);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(job.board.FailInfo(), "1:002000-0000-00E2\n");
    EXPECT_EQ(job.Lcd(3).substr(16, 4), "01E2");
    const Bytes flash = job.Flash();
    ASSERT_EQ(flash.size(), kSmall);
    EXPECT_EQ(Bytes(flash.begin() + kUser, flash.end()),
              Bytes(job.image.begin() + kUser, job.image.begin() + kSmall))
        << "every block before it programmed";

    Job blank("", kRemote, "m0-bmi-8k");
    blank.param.AreaLength[0] = job.param.AreaLength[0];
    blank.param.AreaEnd[0] = job.param.AreaEnd[0];
    r = blank.Run(kBlankCheck);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(blank.board.FailInfo(), "4:002000-0001-00E2\n");
}

// AUTO with the blank check's erase-and-retry: the failing check ends at its first non-blank
// byte and powers off, the erase in between gets a fresh boot ROM, the retry passes.
TEST(Bmi, BlankCheckRetryAfterErase) {
    Job job;
    Bytes old(kFlashBytes, 0xFF);
    old[0x1500] = 0x00;
    job.SetFlash(old);
    std::strncpy(job.param.AutoSeq, "413", sizeof job.param.AutoSeq);
    job.param.BlankRetry = 1 | kErase << 1;
    const ProgramResult r = job.Run(kAuto);
    ASSERT_EQ(r.status, 5) << Why(job, r);
    EXPECT_EQ(job.User(job.Flash()), job.ImageUser());
    EXPECT_EQ(job.Counts().downloads, 5u) << "check, erase, check again, program, verify";
}

// The flash controller refuses the page: the loader's second answer is its error byte.
TEST(Bmi, ProgramFailsAfterTheData) {
    Job job("target.fault = flash-err");
    const ProgramResult r = job.Run(kProgram);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(job.board.FailInfo(), "1:001100-0000-00E4\n");
    EXPECT_EQ(job.Lcd(3).substr(16, 4), "02E4");
}

}  // namespace
