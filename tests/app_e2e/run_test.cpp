// Runs: the probe program's AUTO and single operations with their records, failures of every
// kind, player and other program kinds, the FPGA load before a run, the cancel by command and
// by key, the LCD and LEDs, the after-job reset, the position number, and file-based runs.
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "board_fixture.h"
#include "board_state.h"
#include "prjbuild.h"
#include "probe_project.h"
#include "sigrok.h"

namespace e2e {
namespace {

// Operations are numbered from 1 in this order, which the indexes, sequences and record texts
// below rely on: "5" is Erase, 2 is Read and 7 is Fail.
constexpr char kOps[] = "Program,Read,Verify,BlankCheck,Erase,ReadConfig,Fail";

// Gives a result line of exactly 20 characters: the operation cut or padded to 13, then the
// outcome, then blanks. "AUTO" and " OK" give AUTO, ten blanks, OK and four blanks. Names must be
// passed in upper case, as the LCD shows them.
std::string ResultLine(const std::string& op, const std::string& outcome) {
    std::string line = op;
    line.resize(13, ' ');
    line += outcome;
    line.resize(20, ' ');
    return line;
}

// GoogleTest makes a new fixture for each test, so each starts with its own board, already in
// remote mode. The two loaders send the parameter block as piece 1 and the program as piece 2,
// then wait for the console line that shows the program has arrived.
class RemoteRun : public ::testing::Test {
  protected:
    void SetUp() override {
        board.Start();
        board.Remote();
    }
    void LoadProbe(const Bytes& par) {
        board.Piece(1, par);
        board.Piece(2, ProbeProgram());
        ASSERT_TRUE(board.WaitConsole("#D:algo over\n"));
    }
    // A shell script takes the program's place, so that a test can choose the exit status or
    // signal. The block names two operations, which makes 0 (AUTO), 1 and 2 usable as indexes.
    void LoadScript(const std::string& body) {
        board.Piece(1, ParamBytes("First,Second", "1"));
        board.Piece(2, Script(body));
        ASSERT_TRUE(board.WaitConsole("#D:algo over\n"));
    }
    Board board;
};

TEST_F(RemoteRun, AutoAndSingleOperationsSendTheirRecords) {
    // AUTO consists of Erase alone here, and the area is 16 bytes long, which is why Read
    // announces 133 with 16 below.
    LoadProbe(ParamBytes(kOps, "5", 0, 16));
    board.Command(4, 0, 0);
    // Start and end records nest: the AUTO run opens with "0", its step with "5", and each closes
    // with its own 128/2.
    board.ExpectRecords(
        {{130, 1, "0"}, {130, 1, "5"}, {139, 0, "ERASED"}, {128, 2, "5"}, {128, 2, "0"}});
    EXPECT_EQ(board.LcdLine(2, ResultLine("AUTO", " OK")), ResultLine("AUTO", " OK"));
    EXPECT_EQ(board.Peer().Leds(), (std::array<int, 3>{0, 0, 1}));

    board.Command(3, 0, 0, "read");  // names are compared upper-cased
    board.ExpectRecords({{130, 1, "2"}, {131, 0, "0"}, {133, 16}});
    EXPECT_EQ(board.ReceiveData(16), Bytes(16, 0xFF));
    board.ExpectRecords({{128, 2, "2"}});
    EXPECT_EQ(board.Next(300).Code, -1) << "the program has sent the end of a single operation";
    EXPECT_EQ(board.LcdLine(2, ResultLine("READ", " OK")), ResultLine("READ", " OK"));
}

TEST_F(RemoteRun, FailureCarriesTheFailInfoLine) {
    Bytes par = ParamBytes(kOps, "7");
    // The raw block is copied into a ParamBlock, changed and copied back. The three words come out
    // in the failure text as hexadecimal, the first with six digits and the others with four: 0x22
    // becomes 0022.
    ParamBlock p;
    std::memcpy(&p, par.data(), sizeof p);
    p.ParamWords[0] = 0x123456;
    p.ParamWords[1] = 0x22;
    p.ParamWords[2] = 0x33;
    std::memcpy(par.data(), &p, sizeof p);
    LoadProbe(par);
    board.Command(4, 7, 0);
    board.ExpectRecords({{130, 1, "7"}, {129, 1, "7:123456-0022-0033\n"}});
    EXPECT_EQ(board.LcdLine(2, ResultLine("FAIL", " FAIL")), ResultLine("FAIL", " FAIL"));
    EXPECT_EQ(board.Peer().Leds(), (std::array<int, 3>{0, 1, 0}));
}

struct EndCase {
    const char* name;
    const char* script;
    int index;
    std::vector<Expect> replies;
    const char* console;
    const char* shown;  // the result line on the LCD
};

// The scripts send no records themselves, so the replies checked are those the control program
// makes from the way the child ended.
class ChildEnd : public RemoteRun, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ChildEnd, IsAnswered) {
    LoadScript(GetParam().script);
    board.Command(4, GetParam().index, 0);
    board.ExpectRecords(GetParam().replies);
    EXPECT_EQ(board.Next(300).Code, -1);
    EXPECT_TRUE(board.WaitConsole(GetParam().console)) << board.Console();
    const std::string shown = GetParam().shown;
    EXPECT_EQ(board.LcdLine(2, shown), shown);
    // The LEDs, in the order busy, fail, pass, are derived from the expected LCD line: with " OK"
    // in it they must be 0, 0, 1, otherwise 0, 1, 0.
    const bool ok = shown.find(" OK") != std::string::npos;
    EXPECT_EQ(board.Peer().Leds(), (std::array<int, 3>{0, ok ? 0 : 1, ok ? 1 : 0}));
}

// Statuses 255 and 254 and death by a signal count as failures; 5 and 3 count alike as success,
// and the console shows 0 for both. The failure text for 255 and 254 begins with the index that
// was asked for, "2:" for Second.
INSTANTIATE_TEST_SUITE_P(Statuses, ChildEnd,
                         ::testing::Values(EndCase{"setup_failure",
                                                   "exit 255",
                                                   1,
                                                   {{129, 1, "1:ALGO SETUP FAIL\n"}},
                                                   "#D:alg exit status 255\n",
                                                   "FIRST         FAIL  "},
                                           EndCase{"bad_operation",
                                                   "exit 254",
                                                   2,
                                                   {{129, 1, "2:BAD OPERATION\n"}},
                                                   "#D:alg exit status 254\n",
                                                   "SECOND        FAIL  "},
                                           EndCase{"segfault",
                                                   "kill -SEGV $$",
                                                   1,
                                                   {{129, 2}},
                                                   "algo sys error,wtermsig :11\n",
                                                   "FIRST         FAIL  "},
                                           EndCase{"auto_success",
                                                   "exit 5",
                                                   0,
                                                   {{128, 2, "0"}},
                                                   "#D:alg exit 0 ok\n",
                                                   "AUTO          OK    "},
                                           EndCase{"other_status_is_success",
                                                   "exit 3",
                                                   0,
                                                   {{128, 2, "0"}},
                                                   "#D:alg exit 0 ok\n",
                                                   "AUTO          OK    "}),
                         [](const auto& info) { return std::string(info.param.name); });

// Player programs and other program kinds: the command line the child starts "/tmp/algo" with,
// and the records of the control program's side of the run.
struct KindCase {
    // Becomes part of the test's name, so it must be unique and use only letters, digits and
    // underscores.
    const char* name;
    uint8_t algKind;
    int index;
    const char* exit;
    const char* args;
    std::vector<Expect> replies;
};

class ProgramKind : public RemoteRun, public ::testing::WithParamInterface<KindCase> {};

TEST_P(ProgramKind, CommandAndReply) {
    const KindCase& c = GetParam();
    prjbuild::ParamFields fields;
    fields.opNames = "First,Second";
    fields.algKind = c.algKind;
    fields.vccLevel = 27;
    const ParamBlock p = prjbuild::MakeParam(fields);
    const auto* raw = reinterpret_cast<const uint8_t*>(&p);
    board.Piece(1, Bytes(raw, raw + sizeof p));
    // Each argument is written in brackets, so that empty ones and the limits between them stay
    // visible: [][1] is an empty argument followed by 1.
    board.Piece(2, Script(std::string("for a in \"$@\"; do printf '[%s]' \"$a\"; done > "
                                      "\"$BOARD_SIM_ROOT/args.txt\"\n") +
                          c.exit));
    ASSERT_TRUE(board.WaitConsole("#D:algo over\n"));
    board.Command(4, c.index, 0);
    board.ExpectRecords(c.replies);
    EXPECT_EQ(board.Next(300).Code, -1);
    const Bytes args = board.ReadFile("/args.txt");
    EXPECT_EQ(std::string(args.begin(), args.end()), c.args);
}

// Kind 1 passes AUTO by name, kind 3 as three do_ flags, and a single operation as a flag with its
// upper-cased name. Kinds 5 and 4 differ in the option before the buffer, -x or -s. Exit 1 fails
// the kind 3 run, while exit 7 still counts as success for kind 4.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ProgramKind,
    ::testing::Values(
        KindCase{"player_auto",
                 1,
                 0,
                 "exit 0",
                 "[-aAUTO][-E_m1_v27][/tmp/tmpbuf]",
                 {{130, 1, "0"}, {128, 2, "0"}, {128, 2, "0"}}},
        KindCase{"player_flags_auto",
                 3,
                 0,
                 "exit 0",
                 "[-ddo_erase=1][-ddo_program=1][-ddo_verify=1][-E_m1_v27][/tmp/tmpbuf]",
                 {{130, 1, "0"}, {128, 2, "0"}, {128, 2, "0"}}},
        KindCase{"player_flag_fails",
                 3,
                 2,
                 "exit 1",
                 "[-dSECOND=1][-E_m1_v27][/tmp/tmpbuf]",
                 {{130, 1, "2"}, {129, 1, "2:000000-0000-0000"}}},
        KindCase{
            "xsvf", 5, 1, "exit 0", "[-v][-m1][-x/tmp/tmpbuf]", {{130, 1, "1"}, {128, 2, "1"}}},
        KindCase{"svf_other_status",
                 4,
                 1,
                 "exit 7",
                 "[-v][-m1][-s/tmp/tmpbuf]",
                 {{130, 1, "1"}, {128, 2, "1"}}},
        // A kind above 5 is a native program: it sends its own records, so none from here.
        KindCase{"native_kind_seven", 7, 1, "exit 5", "[][1][_m1__hv1_]", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Moves on by one character after each hit, so overlapping matches count too: "aa" is found twice
// in "aaa".
size_t Count(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

// A new image 0 is loaded before the next run when the block asks for it, once.
TEST_F(RemoteRun, NewFpgaImageLoadedOnlyWhenAsked) {
    constexpr char kLoad[] = "#D:fpga config...\n";
    constexpr char kEnd[] = "#D:alg exit 0 ok\n";
    size_t runs = 0;
    // The pass with the flag must come first: the console keeps growing over both, so one load
    // line after the first pass and still one after the second shows that neither a repeated run
    // nor the pass without the flag loaded again. For the same reason runs is not reset.
    for (const uint8_t fpgaInRemote : {1, 0}) {
        prjbuild::ParamFields fields;
        fields.opNames = "First";
        fields.fpgaInRemote = fpgaInRemote;
        const ParamBlock p = prjbuild::MakeParam(fields);
        const auto* raw = reinterpret_cast<const uint8_t*>(&p);
        board.Piece(1, Bytes(raw, raw + sizeof p));
        board.Piece(2, Script("exit 5"));
        board.Piece(3, Bytes(64, 0x5A), "0");
        ASSERT_TRUE(board.WaitConsole("#D:fpga over\n"));
        for (int run = 0; run < 2; ++run) {
            board.Command(4, 1, 0);
            ++runs;
            // The end lines of earlier runs are still in the console, so the loop waits until the
            // number of such lines reaches runs, for about 5000 ms.
            for (int waited = 0; Count(board.Console(), kEnd) < runs && waited < 5000; waited += 5)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ASSERT_EQ(Count(board.Console(), kEnd), runs) << board.Console();
        }
        EXPECT_EQ(Count(board.Console(), kLoad), 1u) << "loaded once, and only with the flag";
    }
    EXPECT_EQ(board.ReadFile("/tmp/fpga0"), Bytes(64, 0x5A));
}

TEST_F(RemoteRun, ProgramThatCannotStartIsAFailedRun) {
    LoadScript("exit 5");
    // Taking away the execute permission after the load makes the start of the child fail. The
    // failure text then begins with 0, though operation 1 was asked for.
    std::filesystem::permissions(board.Host("/tmp/algo"), std::filesystem::perms::owner_read);
    board.Command(4, 1, 0);
    board.ExpectRecords({{139, 0, "Sys Err:Algo Run"}, {129, 1, "0:000000-0000-0000\n"}});
    EXPECT_TRUE(board.WaitConsole("#E:run alg error\n"));
}

TEST_F(RemoteRun, CancelEndsTheJobWithinTheWatchTick) {
    // exec puts sleep in the shell's place, so the process that is cancelled is the sleeping one
    // itself.
    LoadScript("exec sleep 30");
    board.Command(4, 1, 0);
    ASSERT_TRUE(board.WaitConsole("#D:Parent running\n"));
    const auto start = std::chrono::steady_clock::now();
    board.Command(16, 9, 1);  // not a cancel: dropped by the watch at its first tick
    board.Command(5);
    board.ExpectRecords({{128, 3, "1"}}, 4000);
    // Read at the second tick, 0.5 s + 2 s after the start; some slack for a loaded machine.
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GT(took, std::chrono::milliseconds(2000)) << "the first tick reads one command only";
    EXPECT_LT(took, std::chrono::milliseconds(3000));
    EXPECT_EQ(board.LcdLine(2, ResultLine("FIRST", " CANCEL")), ResultLine("FIRST", " CANCEL"));
    EXPECT_EQ(board.Peer().Leds()[1], 0) << "the LED command during the job was dropped";
}

TEST_F(RemoteRun, AfterJobResetClearsSuppliesAndMasks) {
    LoadScript("exit 5");
    // Both supplies are switched on; the console line of the second command shows that the first
    // has been handled too.
    board.Command(66, 1, 1);
    board.Command(66, 0, 1);
    ASSERT_TRUE(board.WaitConsole("#D:vxx:0 o/f :1\n"));
    sim::BoardState& state = sim::StateAt(board.Root());
    // Sets three bits in the board state shared with the app: the run must clear 0x4000 and 0x20
    // and leave 0x1.
    state.intctl[2] |= 0x4000 | 0x20 | 0x1;
    board.Command(4, 1, 0);
    ASSERT_TRUE(board.WaitConsole("#D:alg exit 0 ok\n"));
    // Command 48 is answered only when the run is over, so the state below is read after the
    // reset.
    board.Command(48);
    board.ExpectRecords({{138, 0}});
    EXPECT_EQ(state.intctl[2] & (0x4000 | 0x20 | 0x1), 0x1u);
    EXPECT_FALSE(board.Peer().Supply(0).on);
    EXPECT_FALSE(board.Peer().Supply(1).on);
}

TEST(FileBasedRun, ModeTenProgramsFromTheSelectedProject) {
    Board board;
    board.Start();
    board.Command(1, 10, 2);
    ASSERT_TRUE(board.WaitConsole("#D: OEM DLL  WM #\n"));
    EXPECT_EQ(board.LcdLine(0, "     DLL MODE 02    "), "     DLL MODE 02    ");
    const Bytes par = ParamBytes(kOps, "1", 0, 64);
    const prjbuild::Project project = ProbeProject(par, prjbuild::Pattern(64, 3));
    board.WriteFile("/tmp/mmc/job.prj", prjbuild::Build(project));
    // Command 4 wants a full "/tmp/par" in every mode; the selection keeps it and names the
    // project the program reads its block and buffers from.
    board.Piece(1, par);
    board.Command(7, 0, 0, "job.prj");
    // Mode 10 sends no records; the OpNames block still goes out on the data channel.
    EXPECT_EQ(board.ReceiveData(360).size(), 360u);
    board.Command(4, 1, 0);
    ASSERT_TRUE(board.WaitConsole("#D:alg exit 0 ok\n")) << board.Console();
    const Bytes chip = board.ReadFile("/tmp/probechip");
    // Programmed data begins at offset 16 of the chip file, so buffer byte 0 is compared with file
    // byte 16, and the file needs at least 80 bytes.
    ASSERT_GE(chip.size(), 16u + 64u);
    EXPECT_EQ(Bytes(chip.begin() + 16, chip.begin() + 16 + 64), project.buffers[0]);
    EXPECT_EQ(board.Next(200).Code, -1);
}

// In the DLL modes the PC's cancel waits in the driver until the job has ended; the ESC key
// cancels at the next watch tick.
TEST(FileBasedRun, EscCancelsInModeTenWhileCancelWaits) {
    Board board;
    board.Start();
    board.Command(1, 10, 1);
    ASSERT_TRUE(board.WaitConsole("#D: OEM DLL  WM #\n"));
    board.Piece(1, ParamBytes("First,Second", "1"));
    board.Piece(2, Script("exec sleep 30"));
    ASSERT_TRUE(board.WaitConsole("#D:algo over\n"));
    board.Command(4, 1, 0);
    ASSERT_TRUE(board.WaitConsole("#D:Parent running\n"));
    board.Command(5);
    ASSERT_TRUE(board.WaitConsole("~\n", 2000)) << "the first watch tick";
    // Neither text may be there yet: the tick has passed, but the cancel command is still unread.
    EXPECT_EQ(board.Console().find("ps killed"), std::string::npos) << board.Console();
    EXPECT_EQ(board.Console().find("#D:cancel redundent\n"), std::string::npos);

    board.Peer().PressKey(47);
    EXPECT_TRUE(board.WaitConsole("#Dbg:Alg broken\n", 3000)) << board.Console();
    EXPECT_NE(board.Console().find("#D:menu "), std::string::npos);
    EXPECT_EQ(board.LcdLine(2, ResultLine("FIRST", " CANCEL")), ResultLine("FIRST", " CANCEL"));
    EXPECT_TRUE(board.WaitConsole("#D:cancel redundent\n")) << "the waiting command, after the job";
    EXPECT_EQ(board.Next(200).Code, -1) << "mode 10 sends no records";
}

// The position number of commands 3 and 4 on GPE15 (inverted data) and GPE14 (clock), as
// sigrok's SPI decoder reads the control program's line trace; a name that is not found
// shifts nothing.
TEST(Position, RunsShiftTheirPositionNumberOut) {
    Board board("trace.file = /tmp/pos.vcd\ntrace.lines = GPE14, GPE15\n");
    board.Start();
    board.Remote();
    board.Piece(1, ParamBytes("First,Second", "1"));
    board.Piece(2, Script("exit 5"));
    ASSERT_TRUE(board.WaitConsole("#D:algo over\n"));
    // Only the low eight bits go out: 0x1A5 sends A5, which the inverted line shows as 5A, and
    // 0x3C below shows as C3. 0x77 goes with an unknown name, so its inverse 88 must not appear.
    board.Command(4, 1, 0x1A5);
    ASSERT_TRUE(board.WaitConsole("#D:alg exit 0 ok\n"));
    board.Command(48);  // answered once the run has ended
    board.ExpectRecords({{138, 0}});
    board.Command(3, 0, 0x77, "none");
    board.ExpectRecords({{129, 16}});
    board.Command(3, 0, 0x3C, "second");
    ASSERT_TRUE(board.WaitConsole("#D:chldpid:"));
    board.Command(48);
    board.ExpectRecords({{138, 0}});
    board.Command(40);
    ASSERT_EQ(board.WaitExit(), 0);

    std::vector<std::filesystem::path> traces;
    // Collects each .vcd file instead of opening the configured name, so a second trace beside it
    // is noticed.
    for (const auto& entry : std::filesystem::directory_iterator(board.Host("/tmp")))
        if (entry.path().extension() == ".vcd") traces.push_back(entry.path());
    ASSERT_EQ(traces.size(), 1u) << "only the control program drives the lines";
    const std::string decoded = SigrokDecode(
        "vcd", traces[0].string(), "-P spi:clk=GPE14:mosi=GPE15:cpol=0:cpha=0 -A spi=mosi-data");
    // The data line carries each bit inverted.
    EXPECT_EQ(decoded, "spi-1: 5A\nspi-1: C3\n");
}

}  // namespace
}  // namespace e2e
