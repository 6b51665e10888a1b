// The command table: replies, error replies and console lines of the commands that are not
// runs or project-store operations.
#include <cstring>
#include <filesystem>

#include "board_fixture.h"
#include "board_state.h"
#include "framework/regs.h"
#include "sim.h"

namespace e2e {
namespace {

struct CommandCase {
    const char* name;
    int id, p1, p2;
    const char* text;
    std::vector<Expect> replies;
    const char* console;
};

class SimpleCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(SimpleCommand, Answers) {
    const CommandCase& c = GetParam();
    Board board("settings.cip = 127.0.0.5\nsettings.sip = 127.0.0.6\n");
    board.Start();
    board.Remote();
    board.Command(2, 4, 0);  // an empty buffer piece: the job context is reset
    board.Command(c.id, c.p1, c.p2, c.text);
    board.ExpectRecords(c.replies);
    EXPECT_EQ(board.Next(200).Code, -1) << "no further record";
    if (c.console) {
        EXPECT_TRUE(board.WaitConsole(c.console)) << board.Console();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SimpleCommand,
    ::testing::Values(
        CommandCase{"unknown", 99, 1, 2, "abc", {{129, 10}}, "#D:unkown cmd id:99,1,2,abc\n"},
        CommandCase{"run_without_par", 4, 0, 0, "", {{129, 11}}, "#SE:open par\n"},
        CommandCase{"name_before_list", 3, 0, 0, "auto", {{129, 16}}, "#D:no such func\n"},
        CommandCase{"par_of_755", 2, 1, 755, "", {}, "#E:par invalid\n"},
        CommandCase{"version", 48, 0, 0, "", {{138, 0, "1.00;sim"}}, "#D:version :1.00;sim\n"},
        CommandCase{"lan_set_other", 51, 3, 0, "", {{128, 6, "\x03"}}, "#D:lan set/inf\n"},
        CommandCase{"lan_client", 51, 5, 0, "", {{138, 2, "127.0.0.5"}}, "#D:lan set/inf\n"},
        CommandCase{"lan_server", 51, 6, 0, "", {{138, 3, "127.0.0.6"}}, "#D:lan set/inf\n"},
        CommandCase{"lan_query_other", 51, 9, 0, "", {{138, 0, ""}}, "#D:lan set/inf\n"},
        CommandCase{"log_size_no_file", 15, 0, 0, "", {{137, 0}}, "#Sys Err:open log.txt\n"},
        CommandCase{"serial_text", 33, 0, 0, "", {{256, 0, "00000000000001"}}, "#D:upload sn\n"},
        CommandCase{"cancel_outside_job", 5, 0, 0, "", {}, "#D:cancel redundent\n"},
        CommandCase{"nothing", 11, 0, 0, "", {}, nullptr},  // and no 129/10
        CommandCase{"serial_shown", 32, 0, 0, "SN-0042", {}, "#D:sn:SN-0042\n"},
        CommandCase{"renew", 35, 7, 0, "", {}, "#D:renew :7 \n"},
        CommandCase{"supply_set_old", 64, 0, 0, "", {}, "#D:vxx set redundent\n"},
        CommandCase{"supply_set_old_2", 65, 0, 0, "", {}, "#D:vxx set redundent\n"},
        CommandCase{"sd_invalid", 50, 6, 0, "", {}, "#D:invalid sd cmd\n"},
        CommandCase{"update_copy_dir", 49, 3, 0, "9.9", {{128, 6, ""}}, "#D:update file :3"},
        CommandCase{
            "update_bad_type", 49, 10, 0, "9.9", {{129, 3}, {129, 4}}, "#D:update file :10"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Commands, RunIndexRefusesMissingAndShortParamBlocks) {
    Board board;
    board.Start();
    board.Remote();
    std::filesystem::remove(board.Host("/tmp/par"));
    board.Command(4, 0, 0);
    board.ExpectRecords({{129, 2}});
    board.WriteFile("/tmp/par", Bytes(755, 0));
    board.Command(4, 0, 0);
    board.ExpectRecords({{129, 11}});
    EXPECT_EQ(board.Console().find("#D:chldpid"), std::string::npos) << "nothing may run";
}

// Command 45 makes GPE14 an input and answers its level: high through the pull-up, low once
// the pull-up is off and nothing drives it.
TEST(Commands, PortEPinAnswersTheLevelOfGpe14) {
    Board board;
    board.Start();
    board.Remote();
    sim::BoardState& state = sim::StateAt(board.Root());
    state.gpio[regs::GPECON / 4] |= 1u << 28;  // an output until the command
    board.Command(45);
    board.ExpectRecords({{152, 1, ""}});
    EXPECT_EQ((state.gpio[regs::GPECON / 4] >> 28) & 3, 0u);
    state.gpio[regs::GPEUP / 4] |= 1u << 14;
    board.Command(45);
    board.ExpectRecords({{152, 0, ""}});
}

TEST(Commands, LedAndSupplyCommandsDriveThePanel) {
    Board board;
    board.Start();
    board.Remote();
    board.Command(16, 9, 1);
    board.Command(66, 1, 1);
    ASSERT_TRUE(board.WaitConsole("#D:vxx:1 o/f :1\n"));
    EXPECT_EQ(board.Peer().Leds()[1], 1);
    EXPECT_TRUE(board.Peer().Supply(1).on);
    EXPECT_EQ(board.LcdLine(2, "VCC ON              "), "VCC ON              ");
    board.Command(67, 0, 40);
    EXPECT_EQ(board.LcdLine(2, "VPP 40              "), "VPP 40              ");
    board.Command(16, 7, 1);  // no such LED
    ASSERT_TRUE(board.WaitConsole("#E:DisLed error type\n"));
}

TEST(Commands, DownloadAndUpdateStoreTheirFiles) {
    Board board;
    board.Start();
    board.Remote();
    const Bytes file = Script("echo new boot script");
    board.Command(34, int(file.size()), 0x1000);
    ASSERT_EQ(board.Peer().SendData(file), file.size());
    board.ExpectRecords({{128, 4}});
    EXPECT_EQ(board.ReadFile("/tmp/mmc/testdownfile"), file);

    board.WriteText("/tmp/isp/sysinit", "old");
    board.Command(49, 2, int(file.size()), "2.00;new");
    ASSERT_EQ(board.Peer().SendData(file), file.size());
    board.ExpectRecords({{128, 6, ""}});
    EXPECT_EQ(board.ReadFile("/tmp/isp/sysinit"), file);
    board.Command(48);
    board.ExpectRecords({{138, 0, "2.00;new"}});
    const Bytes settings = board.ReadFile("/tmp/isp/sys/syssetting");
    ASSERT_EQ(settings.size(), 76u);
    EXPECT_STREQ(reinterpret_cast<const char*>(settings.data() + 12), "2.00;new");
}

TEST(Commands, RemoveSystemFilesReportsEachMissingFile) {
    Board board;
    board.Start();
    board.Remote();
    board.WriteText("/tmp/isp/app", "app");
    board.WriteText("/tmp/isp/sysinit", "init");
    board.Command(41, 1);
    ASSERT_TRUE(board.WaitConsole("#D:rm sys app sysinit:1 \n"));
    EXPECT_EQ(board.Next(300).Code, -1);
    EXPECT_FALSE(board.Exists("/tmp/isp/app"));
    EXPECT_FALSE(board.Exists("/tmp/isp/sysinit"));
    board.Command(41, 2);
    board.ExpectRecords({{129, 3}, {129, 3}});
}

TEST(Commands, LogCommandsSizeSendAndClearTheLog) {
    Board board;
    board.Start();
    board.Remote();
    const std::string log = "OP:PROGRAM:S\nOP:VERIFY:F:3:000010-0001-0002\n";
    board.WriteText("/tmp/mmc/log.txt", log);
    board.Command(15);
    board.ExpectRecords({{137, int(log.size())}});
    board.Command(13, int(log.size()));
    const Bytes sent = board.ReceiveData(log.size());
    EXPECT_EQ(std::string(sent.begin(), sent.end()), log);
    board.Command(14);
    board.Command(15);
    board.ExpectRecords({{137, 0}});
    board.Command(12, 5);
    ASSERT_TRUE(board.WaitConsole("set log class\n"));
    board.Command(48);  // a reply to wait for: the settings are saved by then
    board.ExpectRecords({{138, 0}});
    EXPECT_EQ(board.ReadFile("/tmp/isp/sys/syssetting")[0], 1) << "class above 1 is stored as 1";
}

TEST(Commands, LanSettingsAreSaved) {
    Board board;
    board.Start();
    board.Remote();
    board.Command(51, 2, 0, "192.0.2.10");
    board.ExpectRecords({{128, 6, "\x02"}});
    board.Command(51, 4, 9200);
    board.ExpectRecords({{128, 6, "\x04"}});
    board.Command(51, 6);
    board.ExpectRecords({{138, 3, "192.0.2.10"}});
    const Bytes settings = board.ReadFile("/tmp/isp/sys/syssetting");
    ASSERT_EQ(settings.size(), 76u);
    int32_t port = 0;
    std::memcpy(&port, settings.data() + 4, 4);
    EXPECT_EQ(port, 9200);
    EXPECT_STREQ(reinterpret_cast<const char*>(settings.data() + 44), "192.0.2.10");
}

TEST(Commands, ExitAndRebootEndTheProgram) {
    Board exiting;
    exiting.Start();
    exiting.Remote();
    exiting.Command(40);
    EXPECT_EQ(exiting.WaitExit(), 0);

    Board rebooting;
    rebooting.Start();
    rebooting.Remote();
    rebooting.Command(42);
    rebooting.ExpectRecords({{139, 0, "Rebooting..."}});
    EXPECT_EQ(rebooting.WaitExit(), sim::kRebootExitStatus);
}

TEST(Commands, CardStateDecidesTheStoreAndListReplies) {
    Board none("sd.present = 0\n");
    none.Start();
    none.Command(1, 1, 1);
    none.ExpectRecords({{128, 5}, {129, 12}});
    none.Drain();
    none.Command(6, 0, 10, "a.prj");
    none.ExpectRecords({{129, 12}});
    none.Command(8, 0, 0);
    none.ExpectRecords({{129, 12}, {135, 0}});
    EXPECT_EQ(none.LcdLine(2, "    NO SD FOUND!    "), "    NO SD FOUND!    ");

    Board locked("sd.password = 123456\n");
    locked.Start();
    locked.Command(1, 1, 1);
    locked.ExpectRecords({{128, 5}, {129, 13}});
    locked.Drain();
    locked.Command(6, 0, 10, "a.prj");
    locked.ExpectRecords({{129, 13}});
    EXPECT_EQ(locked.LcdLine(2, "     SD LOCKED!     "), "     SD LOCKED!     ");
}

}  // namespace
}  // namespace e2e
