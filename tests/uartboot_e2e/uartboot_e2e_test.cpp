// mcu32_uartboot run as the control program starts it, on the simulated board with the
// boot-loader model in the socket: the test plays the PC and looks at the chip's flash files,
// the records and the FailInfo line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

#include "framework/regs.h"
#include "job_param.h"
#include "platform.h"
#include "random_bytes.h"
#include "test_board.h"

namespace {

constexpr const char* kOpNames = "P+V,Program,Read,Verify,BlankCheck,Erase";
// The model's default layout: user area 0xFFFFE000, two 4-KiB blocks; data area 0x100000,
// two 1-KiB blocks.
constexpr uint32_t kUserStart = 0xFFFFE000, kUserBytes = 0x2000;
constexpr uint32_t kDataStart = 0x100000, kDataBytes = 0x800;
constexpr uint64_t kIdAddr = 0x40;  // the ID code's place in buffer 0
constexpr uint64_t kDataBuf = 0x100000, kUserBuf = 0x1000000 - kUserBytes;

struct Stats {
    uint32_t syncs, idCodeFrames, programFrames, eraseFrames, readFrames, rateChanges;
};

// The PC's buffer 0: the data image, the user image and the ID code at their addresses.
struct PcBuffer {
    Bytes data = RandomBytes(kDataBytes, 1), user = RandomBytes(kUserBytes, 2);
    Bytes id = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF0, 0x01};
    uint8_t At(uint64_t a) const {
        if (a >= kDataBuf && a < kDataBuf + data.size()) return data[a - kDataBuf];
        if (a >= kUserBuf && a < kUserBuf + user.size()) return user[a - kUserBuf];
        if (a >= kIdAddr && a < kIdAddr + id.size()) return id[a - kIdAddr];
        return 0xFF;
    }
    PcData Answer() const {
        return [this](int, uint64_t address, int length) {
            Bytes out(static_cast<size_t>(length));
            for (size_t i = 0; i < out.size(); ++i) out[i] = At(address + i);
            return out;
        };
    }
};

struct Job {
    explicit Job(const std::string& extra = "")
        : board({.target = "uartboot", .description = extra}) {
        param = MakeParam(kOpNames, "", 0, 0);
        param.SpeedClass = 0;
        param.ParamWords[0] = kIdAddr;
        param.ParamBytes[0] = 16;
        param.ParamWords[1] = kUserBytes;
        param.ParamWords[2] = kDataBytes;
    }
    ProgramResult Run(const std::string& op) {
        board.WriteParam(param);
        return board.Run({.program = BOOT_PROGRAM,
                          .op = op,
                          .pcData = pc.Answer(),
                          .limit = std::chrono::seconds(60)});
    }
    Bytes User() const { return board.Read("/.board/uartboot.user"); }
    Bytes Data() const { return board.Read("/.board/uartboot.data"); }
    // The chip's flash before the model first maps it.
    void Flash(const Bytes& user, const Bytes& data) const {
        board.Write("/.board/uartboot.user", user);
        board.Write("/.board/uartboot.data", data);
    }
    Stats Counts() const {
        Stats s{};
        const Bytes b = board.Read("/.board/uartboot.stats");
        if (b.size() == sizeof s) std::memcpy(&s, b.data(), sizeof s);
        return s;
    }
    TestBoard board;
    ParamBlock param;
    PcBuffer pc;
};

// The interrupt controller's mask register as the board holds it after a run.
uint32_t IntMask(const TestBoard& board) {
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("BOARD_SIM_ROOT", board.Root().c_str(), 1);
        const int fd = plat::Open("/dev/mem", O_RDWR | O_SYNC);
        const plat::RegWindow w = plat::MapWindow(fd, regs::PHYS_INTCTL, regs::WINDOW_SIZE);
        const uint32_t mask = w.Read32(regs::INTMSK);
        _exit((mask & regs::INTMSK_TIMER4 ? 1 : 0) | (mask & regs::INTMSK_EINT8_23 ? 2 : 0));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const int bits = WIFEXITED(status) ? WEXITSTATUS(status) : 0xFF;
    return (bits & 1 ? regs::INTMSK_TIMER4 : 0) | (bits & 2 ? regs::INTMSK_EINT8_23 : 0);
}

std::string Text(const ProgramResult& r) {
    std::string all;
    for (const auto& rec : r.records) all += rec + "\n";
    return all + r.out;
}

TEST(Mcu32UartBoot, AutoEraseBlankProgramVerify) {
    Job job;
    job.Flash(RandomBytes(kUserBytes, 7), RandomBytes(kDataBytes, 8));  // old contents
    std::strncpy(job.param.AutoSeq, "651", sizeof job.param.AutoSeq);
    const ProgramResult r = job.Run("0");
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    for (const char* op : {"6", "5", "1"}) EXPECT_TRUE(r.Has(std::string("128/2/") + op)) << op;
    EXPECT_EQ(job.User(), job.pc.user);
    EXPECT_EQ(job.Data(), job.pc.data);
    const Stats s = job.Counts();
    EXPECT_EQ(s.rateChanges, 3u) << "each operation connects on its own";
    // Erase: 2 + 2 blocks and the end frame; P+V: 40 pages and the end frame.
    EXPECT_EQ(s.eraseFrames, 5u);
    EXPECT_EQ(s.programFrames, (kUserBytes + kDataBytes) / 256 + 1);
    EXPECT_EQ(s.readFrames, 4u) << "Verify reads block by block";
    EXPECT_TRUE(r.Has("139/0/baudrate = 156250")) << Text(r);
    EXPECT_EQ(IntMask(job.board), 0u) << "unmasked once each reply is in";
    EXPECT_TRUE(r.Has("145/100/"));
}

TEST(Mcu32UartBoot, ReadDataThenUserAtBufferAddrs) {
    Job job;
    const Bytes user = RandomBytes(kUserBytes, 3), data = RandomBytes(kDataBytes, 4);
    job.Flash(user, data);
    const ProgramResult r = job.Run("3");
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    Bytes both = data;
    both.insert(both.end(), user.begin(), user.end());
    EXPECT_EQ(r.readBack, both);
    EXPECT_TRUE(r.Has("131/0/100000"));
    EXPECT_TRUE(r.Has("131/0/ffe000"));
    // The chip asked for no ID code, and it was fetched all the same.
    EXPECT_TRUE(r.Has("131/0/40"));
    EXPECT_TRUE(r.Has("132/16/"));
}

// The chip wants the buffer's 11 22 33 44 ... as 44 33 22 11 ...; a project that names fewer
// than 16 ID-code bytes still has 16 fetched, not stale buffer bytes sent.
TEST(Mcu32UartBoot, IdCodeGoesOutAsFourBigEndianWords) {
    for (const uint8_t count : {16, 4}) {
        SCOPED_TRACE(count);
        Job job("target.idcode = 4433221188776655CCBBAA9901F0EEDD\n");
        job.param.ParamBytes[0] = count;
        const ProgramResult r = job.Run("2");
        ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
        EXPECT_TRUE(r.Has("132/16/"));
        EXPECT_EQ(job.Counts().idCodeFrames, 1u);
        EXPECT_EQ(job.User(), job.pc.user);
    }
}

struct Failure {
    const char* name;
    std::string description;
    std::string op;
    std::string failInfo;
    std::string text;  // a text record the PC must have seen ("" none)
};

void PrintTo(const Failure& f, std::ostream* os) {
    *os << f.name;
}

class Mcu32UartBootFails : public ::testing::TestWithParam<Failure> {};

TEST_P(Mcu32UartBootFails, Line) {
    const Failure& f = GetParam();
    Job job(f.description);
    job.Flash(job.pc.user, job.pc.data);  // what the buffer holds
    const ProgramResult r = job.Run(f.op);
    EXPECT_EQ(r.status, 1) << Text(r);
    EXPECT_EQ(job.board.FailInfo(), f.failInfo) << Text(r);
    if (!f.text.empty()) {
        EXPECT_TRUE(r.Has("139/0/" + f.text)) << Text(r);
    }
    EXPECT_TRUE(r.readBack.empty()) << "nothing returned from a failed read";
}

INSTANTIATE_TEST_SUITE_P(
    Chips, Mcu32UartBootFails,
    ::testing::Values(
        Failure{"Protected", "target.protect = 1\n", "2", "2:000000-0000-0000\n",
                "The chip is not protect"},
        // Three sends of a refused ID code, then (10, 5, 0).
        Failure{"WrongIdCode", "target.idcode = 00112233445566778899AABBCCDDEEFF\n", "4",
                "4:00000A-0005-0000\n", ""},
        Failure{"Silent", "target.fault = silent\n", "5", "5:000000-0000-0000\n", ""},
        Failure{"ReadSizeDiffers", "target.fault = readsize\n", "3", "3:00000D-0004-0000\n", ""},
        Failure{"ReadRefusedUnknownError", "target.fault = readrefuse\n", "3",
                "3:00000D-0006-0006\n", ""},
        Failure{"DataSumDiffers", "target.fault = sum\n", "4", "4:000015-0002-0001\n", ""},
        Failure{"SelectionUnanswered", "target.fault = selectmute\n", "2", "2:000014-0001-0001\n",
                ""},
        Failure{"LayoutNotTheProjects", "target.user = FFFFE000,1000,1\n", "2",
                "2:000008-0005-0000\n", "Area size error 1000 800"}),
    [](const auto& info) { return std::string(info.param.name); });

// A chip that never answers fails inside the sync exchange, which leaves the timer interrupt
// masked for the control program's reset.
TEST(Mcu32UartBoot, SilentChipLeavesTheExchangeMasked) {
    Job job("target.fault = silent\n");
    EXPECT_EQ(job.Run("5").status, 1);
    EXPECT_EQ(IntMask(job.board), regs::INTMSK_TIMER4);
}

TEST(Mcu32UartBoot, WrongIdCodeIsSentThreeTimes) {
    Job job("target.idcode = 00112233445566778899AABBCCDDEEFF\n");
    const ProgramResult r = job.Run("2");
    EXPECT_EQ(job.board.FailInfo(), "2:00000A-0005-0000\n");
    EXPECT_EQ(job.Counts().idCodeFrames, 3u);
    EXPECT_EQ(job.Counts().programFrames, 0u);
}

TEST(Mcu32UartBoot, VerifyNamesTheFirstDifferingChipAddress) {
    Job job;
    Bytes user = job.pc.user;
    user[0x1005] ^= 0x5A;
    job.Flash(user, job.pc.data);
    const ProgramResult r = job.Run("4");
    char line[64];
    std::snprintf(line, sizeof line, "4:%06X-%04X-%04X\n", kUserStart + 0x1005, user[0x1005],
                  job.pc.user[0x1005]);
    EXPECT_EQ(job.board.FailInfo(), line) << Text(r);
}

TEST(Mcu32UartBoot, BlankCheckFailsOnTheDataAreaFirst) {
    Job job;
    Bytes user(kUserBytes, 0xFF), data(kDataBytes, 0xFF);
    user[10] = 0;
    job.Flash(user, data);
    EXPECT_EQ(job.Run("5").status, 1);
    EXPECT_EQ(job.board.FailInfo(), "5:000016-0002-0001\n");
    data[10] = 0;
    job.Flash(user, data);
    EXPECT_EQ(job.Run("5").status, 1);
    EXPECT_EQ(job.board.FailInfo(), "5:000016-0001-0001\n");
}

// The state transition answered with 0x56 fails every other handler, not Erase.
TEST(Mcu32UartBoot, EraseOnAProtectedChipStillErases) {
    Job job("target.protect = 1\n");
    job.Flash(RandomBytes(kUserBytes, 5), RandomBytes(kDataBytes, 6));
    const ProgramResult r = job.Run("6");
    ASSERT_EQ(r.status, 5) << Text(r) << job.board.FailInfo();
    EXPECT_EQ(job.User(), Bytes(kUserBytes, 0xFF));
    EXPECT_EQ(job.Data(), Bytes(kDataBytes, 0xFF));
}

// No bit rate for a SpeedClass past 2: the chip refuses the rate code 0.
TEST(Mcu32UartBoot, SpeedClassWithoutARateFailsTheSwitch) {
    Job job;
    job.param.SpeedClass = 3;
    const ProgramResult r = job.Run("5");
    EXPECT_EQ(job.board.FailInfo(), "5:000004-00BF-0000\n") << Text(r);
    EXPECT_TRUE(r.Has("139/0/baudrate = 0"));
}

}  // namespace
