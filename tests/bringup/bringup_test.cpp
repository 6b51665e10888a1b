/*
 * Runs the board's start-up code inside a sandbox directory and checks what it leaves behind:
 * settings, identity, SD card state, register values and a cleared job. Input goes in as files
 * under Root(), and results come back through global variables, printed lines and a log of shell
 * commands. The globals and files live on from test to test, so a test first sets those it depends
 * on. CaptureStdout has to come before the call that prints, and Captured() ends it and returns
 * the text.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "board_run.h"
#include "board_setup.h"
#include "board_state.h"
#include "captured_stdout.h"
#include "framework/framework.h"
#include "sandbox_root.h"

namespace {

using testing::internal::CaptureStdout;

// Joins the two as plain text, so boardPath is given with its leading slash.
std::string Host(const std::string& boardPath) {
    return Root() + boardPath;
}
std::string Read(const std::string& boardPath) {
    return boardrun::ReadFile(Host(boardPath));
}
void Write(const std::string& boardPath, const std::string& bytes) {
    boardrun::WriteFile(Host(boardPath), bytes);
}

// Takes the four bytes as they lie in memory, which is the record's order on a little-endian host.
std::string Le32(int32_t v) {
    return std::string(reinterpret_cast<const char*>(&v), 4);
}
// Gives exactly width bytes: longer text is cut, shorter text is filled with zeros. Text of width
// or more characters therefore has no terminator.
std::string Field(const std::string& text, size_t width) {
    std::string f = text.substr(0, width);
    f.resize(width, '\0');
    return f;
}

// Loading the settings also sets the global WriteBack. It starts at 0 here, so the 1 the tests
// expect must come from the load.
class Settings : public ::testing::Test {
  protected:
    void SetUp() override { WriteBack = 0; }
};

TEST_F(Settings, TheCurrentLayoutIsReadAsItStands) {
    // Three 4-byte parts and four 16-byte fields make the 76 bytes of the current layout. The four
    // option bytes all differ, so a mix-up between them would show.
    Write("/tmp/isp/sys/syssetting", Le32(1) + Le32(6001) + std::string("\x03\x01\x07\x08", 4) +
                                         Field("2.31;b", 16) + Field("127.0.9.2", 16) +
                                         Field("127.0.9.1", 16) + std::string(16, '\0'));
    ASSERT_EQ(InitSysFiles(), 1);
    EXPECT_EQ(Setting.loglevel, 1);
    EXPECT_EQ(Setting.spt, 6001);
    EXPECT_EQ(Setting.MassModel, 3);
    EXPECT_EQ(WriteBack, 1);
    EXPECT_STREQ(Setting.Version, "2.31;b");
    EXPECT_STREQ(Setting.cip, "127.0.9.2");
    EXPECT_STREQ(Setting.sip, "127.0.9.1");
}

TEST_F(Settings, TheOldSixtyByteLayoutIsConverted) {
    // Five numbers, a 16-byte version and 24 bytes of filler make 60, the length that gets
    // converted. 0x0102 gives MassModel 2 and 0x0301 gives Options 1, the low byte of each.
    Write("/tmp/isp/sys/syssetting", Le32(1) + Le32(0x0102) + Le32(0x0301) + Le32(9) + Le32(10) +
                                         Field("1.07;old", 16) + std::string(24, 'z'));
    ASSERT_EQ(InitSysFiles(), 1);
    EXPECT_EQ(Setting.loglevel, 1);
    EXPECT_EQ(Setting.MassModel, 2);
    EXPECT_EQ(Setting.Options, 1);
    EXPECT_EQ(WriteBack, 1);
    EXPECT_EQ(Setting.old10, 9);
    EXPECT_EQ(Setting.old11, 10);
    EXPECT_STREQ(Setting.Version, "1.07;old");
    // The old record has no such values, so they come out as 0 and empty. The 'z' filler must not
    // reach them.
    EXPECT_EQ(Setting.spt, 0);
    EXPECT_STREQ(Setting.cip, "");
    EXPECT_STREQ(Setting.sip, "");
    EXPECT_EQ(Read("/tmp/isp/sys/syssetting").size(), 60u) << "the conversion is in memory only";
}

TEST_F(Settings, ShortFilesAndUnterminatedTextsStayBounded) {
    // 50 bytes: read as the current layout, the rest zero; a full 16-byte address field is cut
    // to 15 characters and terminated.
    std::string rec = Le32(0) + Le32(77) + std::string(4, '\0') + Field("v", 16) +
                      std::string(16, '9') + std::string(16, '8') + std::string(16, '\0');
    // The fields before sip take 44 bytes, so a cut at 50 leaves six of its characters.
    Write("/tmp/isp/sys/syssetting", rec.substr(0, 50));
    // Fills the record with a pattern, so a byte that the load fails to set would not pass for
    // zero.
    std::memset(&Setting, 0x55, sizeof Setting);
    ASSERT_EQ(InitSysFiles(), 1);
    EXPECT_EQ(Setting.spt, 77);
    EXPECT_EQ(std::string(Setting.cip), std::string(15, '9'));
    EXPECT_EQ(std::string(Setting.sip, 6), std::string(6, '8'));
    EXPECT_EQ(Setting.sip[6], 0);

    // Such an address text is refused by InitNet with its line, never used raw.
    ParentSide = 1;
    Write("/tmp/isp/sys/syssetting", rec);
    ASSERT_EQ(InitSysFiles(), 1);
    CaptureStdout();
    EXPECT_EQ(InitNet(Setting.cip, 2000, Setting.sip, Setting.spt, 1), -1);
    const std::string out = Captured();
    EXPECT_NE(out.find("#E:bad local address \"999999999999999\""), std::string::npos) << out;
    // A global again, put back for the tests that follow in this process.
    ParentSide = 0;
}

TEST_F(Settings, MissingFileFailsAndTheWorkingFilesComeEmpty) {
    // Earlier tests leave this file behind. The result is ignored, since it may also be missing
    // already.
    unlink(Host("/tmp/isp/sys/syssetting").c_str());
    CaptureStdout();
    EXPECT_EQ(InitSysFiles(), -1);
    EXPECT_EQ(Captured(), "#SE:stat prj\n#E:cann't open syssetting\n");

    Write("/tmp/isp/sys/syssetting", std::string(76, '\0'));
    // Old content in two of the working files and an old serial number, so that emptying and
    // resetting can be seen.
    Write("/tmp/par", "old block");
    Write("/tmp/failinfo", "1:old line\n");
    BoardSerial = 77;
    ASSERT_EQ(InitSysFiles(), 1);
    for (const char* f :
         {"/tmp/par", "/tmp/algo", "/tmp/fpga0", "/tmp/fpga1", "/tmp/failinfo", "/tmp/tmpbuf"}) {
        struct stat st {};
        ASSERT_EQ(stat(Host(f).c_str(), &st), 0) << f;
        EXPECT_EQ(st.st_size, 0) << f;
    }
    struct stat algo {};
    stat(Host("/tmp/algo").c_str(), &algo);
    // The mask drops the file type bits. This file alone is checked for its mode, which has to
    // make it executable.
    EXPECT_EQ(algo.st_mode & 0777, 0755u);
    EXPECT_EQ(BoardSerial, -1);

    // The first file that cannot be made stops the rest.
    unlink(Host("/tmp/fpga1").c_str());
    // Removed beforehand, so its absence afterwards shows that the run stopped at fpga1.
    unlink(Host("/tmp/tmpbuf").c_str());
    // A directory in the file's place cannot be opened for writing, not even by root, so the
    // failure does not depend on who runs the test.
    mkdir(Host("/tmp/fpga1").c_str(), 0755);
    CaptureStdout();
    EXPECT_EQ(InitSysFiles(), -1);
    EXPECT_EQ(Captured(), "#E:cann't open fpga1\n");
    struct stat none {};
    EXPECT_NE(stat(Host("/tmp/tmpbuf").c_str(), &none), 0);
}

TEST(Identity, IspsnForms) {
    const std::string head = "console=ttySAC0 root=/dev/mtdblock2 ispsn=";
    const struct {
        std::string value;
        // Shows what the suffix does to an earlier value: A sets 1, D sets 2, and an unknown X
        // leaves the 1 that was there.
        int hwBefore;
        int result;
        // The lengths in the messages count the newline. T400012300250101 is 16 characters, so 17
        // and, with a suffix letter, 18 are accepted, while 16 and 19 are refused.
        int hw;
        const char* line;
    } cases[] = {
        {"T400012300250101\n", 0, 1, 0, " Model:T OEM:4 Sn:123 YMD:250101 HV:0\n"},
        {"T400012300250101A\n", 0, 1, 1, " Model:T OEM:4 Sn:123 YMD:250101 HV:1\n"},
        {"T400012300250101D\n", 1, 1, 2, " Model:T OEM:4 Sn:123 YMD:250101 HV:2\n"},
        {"T400012300250101X\n", 1, 1, 1, " Model:T OEM:4 Sn:123 YMD:250101 HV:1\n"},
        {"T40001230025010\n", 0, -1, 0, "SE: SN LEN:16\n"},
        {"T400012300250101AB\n", 0, -1, 0, "SE: SN LEN:19\n"},
        {"CX17\n", 0, 1, 0, ""},
    };
    ASSERT_EQ(InitDevNodes(), 1);
    for (const auto& c : cases) {
        Write("/proc/cmdline", head + c.value);
        // All of these are set anew for each case, so that a value left by the case before cannot
        // pass for a result.
        HwVersion = c.hwBefore;
        BoardSerial = -1;
        BoardBrand = 0;
        sim::State().key.serial = -1;
        CaptureStdout();
        EXPECT_EQ(ReadIspsn(), c.result) << c.value;
        EXPECT_EQ(Captured(), c.line) << c.value;
        EXPECT_EQ(HwVersion, c.hw) << c.value;
        if (c.result > 0 && c.value[0] == 'T') {
            EXPECT_EQ(BoardSerial, 123);
            EXPECT_STREQ(BoardDate, "250101");
            // The serial number is handed to the key driver only with a hardware version other
            // than 0. Otherwise the driver keeps its -1.
            EXPECT_EQ(sim::State().key.serial, c.hw ? 123 : -1) << "the key driver's serial";
        }
    }
    // These two look at what the last row left behind, so the CX case has to stay at the end. The
    // brand is the character '0', not the number 0 set before the call.
    EXPECT_EQ(BoardBrand, '0') << "CX";
    EXPECT_EQ(BoardSerial, -1) << "CX";

    Write("/proc/cmdline", "console=ttySAC0 root=/dev/mtdblock2\n");
    CaptureStdout();
    EXPECT_EQ(ReadIspsn(), -1);
    EXPECT_EQ(Captured(), "\tSE: Cann't find Ispsn!\n");
    unlink(Host("/proc/cmdline").c_str());
    CaptureStdout();
    EXPECT_EQ(ReadIspsn(), -1);
    EXPECT_EQ(Captured(), "#E:cann't open proc cmdline \n");
}

TEST(Identity, CommandLineNamesTheHardwareVersion) {
    ASSERT_EQ(InitDevNodes(), 1);
    for (int hw : {0, 1, 2}) {
        // Writes the sandbox anew from the description, including the command line that the test
        // before removed.
        sim::PrepareBoard(Root(), "board.hwversion = " + std::to_string(hw));
        HwVersion = 0;
        ASSERT_EQ(ReadIspsn(), 1);
        EXPECT_EQ(HwVersion, hw);
    }
}

TEST(SdCard, DetectionByStatusAndPartitions) {
    // The result is 1 for a card with a partition, 0 for one without, and -1 when it is locked or
    // absent. Only the card without a partition gets its node made and is mounted by CheckSd
    // itself.
    const struct {
        const char* description;
        int result;
        int locked;
        int blocks;
        const char* line;
        bool mounted;
    } cases[] = {
        {"", 1, 0, 1931264, "", false},
        {"sd.partition = 0\nsd.blocks = 3900", 0, 0, 3900, "#Warn:sd has no partion\n", true},
        {"sd.password = 123456", -1, 1, 0, "#W:SD Locked\n", false},
        {"sd.present = 0", -1, 0, 0, "#W:No SD\n", false},
    };
    for (const auto& c : cases) {
        sim::PrepareBoard(Root(), c.description);
        sim::ReloadSdCard();
        // A device node is a small text file in the sandbox, holding the type and the two numbers
        // that mknod would be given.
        Write("/dev/encode", "c 62 0\n");
        // Emptied for each case, so that the searches below see only this case's commands.
        Write("/.board/shell.log", "");
        // No case expects -5, so the 0 of the failing cases proves that the count was written.
        SdBlocks = -5;
        CaptureStdout();
        EXPECT_EQ(CheckSd(), c.result) << c.description;
        EXPECT_EQ(Captured(), c.line) << c.description;
        EXPECT_EQ(SdLocked, c.locked) << c.description;
        EXPECT_EQ(SdBlocks, c.blocks) << c.description;
        const std::string shell = Read("/.board/shell.log");
        EXPECT_EQ(shell.find("mount -t vfat /dev/sd /tmp/mmc") != std::string::npos, c.mounted)
            << shell;
        EXPECT_EQ(shell.find("mknod /dev/sd b 179 0") != std::string::npos, c.mounted) << shell;
    }
    unlink(Host("/dev/encode").c_str());
    CaptureStdout();
    EXPECT_EQ(CheckSd(), -1);
    EXPECT_EQ(Captured(), "\t##\topen encode error!\t##\n#E:Cann't open encode dr\n");
}

TEST(SdCard, PasswordUnlockThenRedetect) {
    sim::PrepareBoard(Root(), "sd.password = 123456");
    sim::ReloadSdCard();
    Write("/dev/encode", "c 62 0\n");
    // Bits 25 and 24, as in the SD card status word.
    constexpr int kLocked = 0x2000000, kFailed = 0x1000000;
    EXPECT_EQ(EncodeIoctl(1, 0), kLocked);
    // A wrong password leaves the card locked and adds the failure bit. The right one clears both.
    EncodeIoctl(5, 654321);
    EXPECT_EQ(EncodeIoctl(1, 0), kLocked | kFailed);
    EncodeIoctl(5, 123456);
    EXPECT_EQ(EncodeIoctl(1, 0), 0);
    EXPECT_EQ(CheckSd(), -1) << "the kernel has not read the card again yet";
    // Unlocking alone is not enough: CheckSd goes on failing until this call has the card read
    // again.
    EncodeIoctl(7, 0);
    EXPECT_EQ(CheckSd(), 1);
    // Takes the password away, so the lock request after it fails and leaves the card open.
    EncodeIoctl(8, 123456);
    EncodeIoctl(2, 0);
    EXPECT_EQ(EncodeIoctl(1, 0), kFailed) << "without a password the card cannot lock";
}

TEST(Hardware, NodesWindowsPortsAndBusTiming) {
    Write("/.board/shell.log", "");
    ASSERT_EQ(InitDevNodes(), 1);
    // Greater than 0 rules out a failed open as well as a descriptor still at its initial zero.
    for (int fd : {UsbCmdFd, UsbDatFd, KeyFd, LcdFd}) EXPECT_GT(fd, 0);
    const std::string shell = Read("/.board/shell.log");
    EXPECT_NE(shell.find("mknod /dev/mem c 1 1"), std::string::npos) << shell;
    EXPECT_NE(shell.find("mknod /dev/encode c 62 0"), std::string::npos) << shell;
    ASSERT_EQ(MapHwRegs(), 1);
    for (auto* w : {&GIObaseAddr, &GBankAddr, &GMemCtlAddr, &GFpgaCtlAddr, &GBufbaseAddr,
                    &GUartAddr, &GIntCtlAddr})
        EXPECT_TRUE(*w);
    EXPECT_EQ(GBufbaseAddr.Size(), 0x200000u);

    using namespace regs;
    // Starts from all ones, so the fields that the two calls change stand out and those they must
    // leave alone still read as ones.
    GIObaseAddr.Write32(GPDCON, 0xFFFFFFFF);
    GIObaseAddr.Write32(GPEUP, 0xFFFF);
    GIObaseAddr.Write32(GPEDAT, 0xFFFF);
    GMemCtlAddr.Write32(BWSCON, 0xFFFFFFFF);
    InitGpio();
    InitBusTiming();
    // Two bits for each pin: 0x155 is 01, output, in all five fields of the mask.
    EXPECT_EQ(GIObaseAddr.Read32(GPBCON) & 0x3FF, 0x155u);
    // In 0xF53F the pairs for GPD0 to 2 and GPD6 and 7 are still 11, so those pins were left as
    // they were.
    EXPECT_EQ(GIObaseAddr.Read32(GPDCON), 0xF53Fu) << "GPD3 input, GPD4/5 out, GPD8-15 in";
    EXPECT_EQ(GIObaseAddr.Read32(GPHCON) >> 16 & 0x3F, 0x15u);
    EXPECT_EQ(GIObaseAddr.Read32(GPCCON) >> 8 & 3, 0u);
    EXPECT_EQ(GIObaseAddr.Read32(GPECON) >> 28, 0x5u);
    EXPECT_EQ(GIObaseAddr.Read32(GPEUP), 0x3FFFu);
    EXPECT_EQ(GIObaseAddr.Read32(GPEDAT) & 0xC000, 0u);
    // Bits 4 to 7 went from F to 8 and bits 12 to 15 from F to 1. The other banks' fields are
    // untouched.
    EXPECT_EQ(GMemCtlAddr.Read32(BWSCON), 0xFFFF1F8Fu);
    EXPECT_EQ(GMemCtlAddr.Read32(BANKCON1), 0x940u);
    EXPECT_EQ(GMemCtlAddr.Read32(BANKCON3), 0xA50u);
}

TEST(JobContext, ResetJobDropsTheSelection) {
    // Each item gets a value different from the one ResetJob leaves, so none of the checks can
    // pass by accident.
    std::strcpy(ProjectName, "a.prj");
    std::strcpy(OpList[0], "AUTO");
    std::strcpy(FailLine, "1:000000-0000-0000");
    OpListCount = 5;
    ParChanged = 0;
    LastResult = 0;
    PrjKeyOk = 1;
    // An open stream, not an invented pointer, so that code closing it has a real one to work on.
    PrjFile = fopen("/dev/null", "r");
    ResetJob();
    EXPECT_STREQ(ProjectName, "");
    EXPECT_STREQ(OpList[0], "");
    EXPECT_STREQ(FailLine, "");
    EXPECT_EQ(OpListCount, 0);
    EXPECT_EQ(ParChanged, 1);
    EXPECT_EQ(LastResult, 1);
    EXPECT_EQ(PrjKeyOk, 0);
    EXPECT_EQ(PrjFile, nullptr);
}

}  // namespace
