// The project store on the simulated SD card: store, check, list, send, select and remove, the
// refused names and transfers, large transfers in pieces, a store that stops early and a PC
// that goes away mid-block.
#include <climits>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <thread>

#include "board_fixture.h"
#include "capture.h"
#include "prjbuild.h"

namespace e2e {
namespace {

prjbuild::Project ProbeProject(size_t bufferSize = 4096) {
    prjbuild::Project p;
    const Bytes par = ParamBytes("Program,Read,Verify,BlankCheck,Erase", "5", 0, 64);
    std::memcpy(&p.param, par.data(), par.size());
    p.algo = ProbeProgram();
    p.fpga[0] = Bytes(300, 0x5A);
    p.buffers.push_back(prjbuild::Pattern(bufferSize, 1));
    return p;
}

// The word sum of a file computed by Python, as a second opinion on the board's check.
std::string PythonWordSum(const std::string& hostPath) {
    const std::string command =
        "python3 -c \"import struct,sys; d=open(sys.argv[1],'rb').read()[40:]; "
        "n=len(d)//4; print('0X%X' % (sum(struct.unpack('<%dI' % n, d[:4*n])) & 0xFFFFFFFF))\" " +
        hostPath;
    std::string text = Capture(command);
    if (text.empty()) ADD_FAILURE() << "python3 is needed";
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

TEST(Store, ProjectIsCheckedListedSentSelectedRemoved) {
    Board board;
    board.Start();
    board.Remote();
    const prjbuild::Project project = ProbeProject();
    const Bytes file = prjbuild::Build(project);
    board.Store("demo.prj", file);
    board.ExpectRecords({{128, 4}});
    ASSERT_EQ(board.ReadFile("/tmp/mmc/demo.prj"), file);
    EXPECT_EQ(board.LcdLine(2, "    DOWN OK!        "), "    DOWN OK!        ");

    board.Command(8, 3, 0, "demo.prj");
    board.ExpectRecords({{128, 1, PythonWordSum(board.Host("/tmp/mmc/demo.prj"))}});

    board.Command(8, 0, 0);
    const std::string entry = "demo.prj,PROBE,test chip," + std::to_string(file.size()) + ",0,;";
    board.ExpectRecords({{135, int(entry.size())}});
    const Bytes list = board.ReceiveData(entry.size());
    EXPECT_EQ(std::string(list.begin(), list.end()), entry);

    board.Command(9, int(file.size()), 0, "demo.prj");
    EXPECT_EQ(board.ReceiveData(file.size()), file);
    board.ExpectRecords({{128, 1}});

    board.Command(7, 0, 0, "demo.prj");
    board.ExpectRecords({{133, 360, "1"}});
    const Bytes names = board.ReceiveData(360);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(names.data())),
              "Program,Read,Verify,BlankCheck,Erase");
    board.ExpectRecords({{128, 11}});
    EXPECT_EQ(board.ReadFile("/tmp/algo"), project.algo);
    EXPECT_EQ(board.ReadFile("/tmp/fpga0"), project.fpga[0]);
    EXPECT_TRUE(board.ReadFile("/tmp/tmpbuf").empty()) << "a native project leaves tmpbuf alone";

    board.Command(10, 0, 0, "demo.prj");
    board.ExpectRecords({{128, 1}});
    EXPECT_FALSE(board.Exists("/tmp/mmc/demo.prj"));
    board.Command(10, 0, 0, "demo.prj");
    board.ExpectRecords({{129, 3}});
}

// What a selection unpacks into the working files, by program kind and image count; working
// files of sections that are not unpacked keep what they held.
TEST(Store, SelectionUnpacksTheSectionsTheProjectNames) {
    const struct {
        const char* what;
        uint8_t algKind;
        int fpgaCount;
        bool tmpbuf, fpga0, fpga1;
    } cases[] = {
        {"player with two images", 1, 2, true, true, true},
        {"XSVF player, no image", 5, 0, true, false, false},
        {"native, count 3 unpacks image 0 only", 0, 3, false, true, false},
        {"native kind above 5, one image", 7, 1, false, true, false},
    };
    for (const auto& c : cases) {
        Board board;
        board.Start();
        board.Remote();
        prjbuild::Project project = ProbeProject(512);
        project.param.AlgKind = c.algKind;
        project.fpga[1] = Bytes(200, 0xA5);
        project.fpgaCount = c.fpgaCount;
        board.WriteFile("/tmp/mmc/kind.prj", prjbuild::Build(project));
        const Bytes old = {'o', 'l', 'd'};
        for (const char* path : {"/tmp/tmpbuf", "/tmp/fpga0", "/tmp/fpga1"})
            board.WriteFile(path, old);

        board.Command(7, 0, 0, "kind.prj");
        board.ExpectRecords({{133, 360, "1"}});
        ASSERT_EQ(board.ReceiveData(360).size(), 360u);
        board.ExpectRecords({{128, 11}});
        EXPECT_EQ(board.ReadFile("/tmp/algo"), project.algo) << c.what;
        EXPECT_EQ(board.ReadFile("/tmp/tmpbuf"), c.tmpbuf ? project.buffers[0] : old) << c.what;
        EXPECT_EQ(board.ReadFile("/tmp/fpga0"), c.fpga0 ? project.fpga[0] : old) << c.what;
        EXPECT_EQ(board.ReadFile("/tmp/fpga1"), c.fpga1 ? project.fpga[1] : old) << c.what;
    }
}

struct BadProject {
    const char* name;
    void (*spoil)(Bytes& file);
    int32_t countLeft;
    Expect selectReply;
    const char* lcdLine3;
};

class SelectFailure : public ::testing::TestWithParam<BadProject> {};

TEST_P(SelectFailure, IsRefused) {
    const BadProject& c = GetParam();
    Board board;
    board.Start();
    board.Remote();
    prjbuild::Project project = ProbeProject(256);
    project.countLeft = c.countLeft;
    Bytes file = prjbuild::Build(project);
    if (c.spoil) c.spoil(file);
    board.WriteFile("/tmp/mmc/bad.prj", file);
    board.Command(7, 0, 0, "bad.prj");
    board.ExpectRecords({c.selectReply});
    if (c.lcdLine3) {
        EXPECT_EQ(board.LcdLine(2, c.lcdLine3), c.lcdLine3);
    }
    EXPECT_EQ(board.Next(200).Code, -1);
}

INSTANTIATE_TEST_SUITE_P(
    Projects, SelectFailure,
    ::testing::Values(
        BadProject{"last_buffer_short",
                   [](Bytes& f) { f.push_back(0); },
                   -1,
                   {129, 11, "broken"},
                   nullptr},
        BadProject{"seven_buffers", [](Bytes& f) { f[40] = 7; }, -1, {129, 11, "broken"}, nullptr},
        BadProject{"locked", nullptr, 0, {129, 11, ""}, "    PRJ LOCKED      "},
        BadProject{
            "empty", [](Bytes& f) { f.clear(); }, -1, {129, 11, "none"}, "   INIT PRJ ERROR   "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Store, MissingProjectAndChangedProjectFailTheirChecks) {
    Board board;
    board.Start();
    board.Remote();
    board.Command(7, 0, 0, "nothere.prj");
    board.ExpectRecords({{129, 11, "none"}});
    board.Command(8, 3, 0, "nothere.prj");
    board.ExpectRecords({{129, 11, "none"}});

    Bytes file = prjbuild::Build(ProbeProject(256));
    file[file.size() - 5] ^= 0x01;  // changed in place after the PC sealed it
    board.WriteFile("/tmp/mmc/changed.prj", file);
    board.Command(8, 3, 0, "changed.prj");
    const std::string sum = PythonWordSum(board.Host("/tmp/mmc/changed.prj"));
    board.ExpectRecords({{129, 11, "BROKEN[" + sum + "]"}});
}

class UnsafeName : public ::testing::TestWithParam<const char*> {};

TEST_P(UnsafeName, NeverReachesOutsideTheCard) {
    const std::string name = GetParam();
    Board board;
    board.WriteText("/tmp/x.prj", "outside");
    board.WriteText("/tmp/mmc/sub/x.prj", "in a directory");
    board.Start();
    board.Remote();
    board.Command(6, 0, 7, name);
    board.ExpectRecords({{128, 1}});
    ASSERT_EQ(board.Peer().SendData(Bytes(7, 0x77)), 7u);
    board.ExpectRecords({{129, 3}});
    board.Command(7, 0, 0, name);
    board.ExpectRecords({{129, 11, "none"}});
    board.Command(8, 3, 0, name);
    board.ExpectRecords({{129, 11, "none"}});
    board.Command(9, 7, 0, name);
    board.ExpectRecords({{128, 1}});
    EXPECT_EQ(board.Peer().PendingData(), 0u) << "no data may be sent";
    board.Command(10, 0, 0, name);
    board.ExpectRecords({{129, 3}});
    EXPECT_TRUE(board.Exists("/tmp/x.prj"));
    EXPECT_TRUE(board.Exists("/tmp/mmc/sub/x.prj"));
}

INSTANTIATE_TEST_SUITE_P(Names, UnsafeName,
                         ::testing::Values("../x.prj", "sub/x.prj", "sub\\x.prj", "..", ""));

// A transfer the board refuses after the PC has been told to send (128/1), or that gets no
// answer at all: its bytes are taken off the link and dropped, so the next piece arrives
// intact instead of beginning with them.
struct Refusal {
    const char* name;
    const char* blocked;  // made a directory, so that the transfer's file cannot be made
    int id, p1, p2;
    const char* text;
    size_t bytes;
    std::vector<Expect> replies;
    const char* console;
};

void PrintTo(const Refusal& c, std::ostream* os) {
    *os << c.name;
}

class RefusedTransfer : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedTransfer, LeavesNoDataOnLink) {
    const Refusal& c = GetParam();
    Board board;
    board.Start();
    board.Remote();
    if (c.blocked) {
        std::filesystem::remove(board.Host(c.blocked));
        std::filesystem::create_directories(board.Host(c.blocked));
    }
    board.Command(c.id, c.p1, c.p2, c.text);
    if (c.id == 6) board.ExpectRecords({{128, 1}});
    ASSERT_EQ(board.Peer().SendData(Bytes(c.bytes, 0x77)), c.bytes);
    board.ExpectRecords(c.replies);
    ASSERT_TRUE(board.WaitConsole(c.console)) << board.Console();

    const Bytes piece = prjbuild::Pattern(16, 3);
    board.Piece(4, piece);
    ASSERT_TRUE(board.WaitConsole("#Dbg:buf over\n")) << board.Console();
    EXPECT_EQ(board.ReadFile("/tmp/tmpbuf"), piece);
    EXPECT_EQ(board.Next(200).Code, -1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedTransfer,
    ::testing::Values(
        Refusal{"store_name", nullptr, 6, 0, 7, "../x.prj", 7, {{129, 3}}, "#SE:gen prj\n"},
        Refusal{"store_file",
                "/tmp/mmc/prjrecv~.tmp",
                6,
                0,
                7,
                "x.prj",
                7,
                {{129, 3}},
                "#SE:gen prj\n"},
        Refusal{"download", "/tmp/mmc/testdownfile", 34, 7, 0, "", 7, {}, "#SE:gen file\n"},
        Refusal{"fpga_text", nullptr, 2, 3, 7, "7", 7, {}, " new fpga:7:7\n"},
        Refusal{"par_file", "/tmp/par", 2, 1, 756, "", 756, {}, "#E: cann't /tmp/par\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A head whose last buffer's size and offset, added as 64-bit numbers, wrap round to the file
// size describes no buffer: the check and the selection refuse it.
TEST(Store, LastBufferEndThatWrapsIsBroken) {
    Board board;
    board.Start();
    board.Remote();
    const struct {
        const char* name;
        int64_t size, offset;
    } heads[] = {
        {"wrap.prj", INT64_MIN, INT64_MIN},  // the offset gets the file size added below
        {"over.prj", INT64_MAX, 1},          // each valid, their sum beyond 64 bits
    };
    for (const auto& h : heads) {
        Bytes file = prjbuild::Build(ProbeProject(256));
        PrjInfo info = prjbuild::InfoOf(file);
        info.BufSize[0] = h.size;
        info.BufOffset[0] = h.offset == INT64_MIN ? INT64_MIN + int64_t(file.size()) : h.offset;
        std::memcpy(file.data() + kPrjInfoOffset, &info, sizeof info);
        prjbuild::Seal(file);
        board.Store(h.name, file);
        board.ExpectRecords({{128, 4}});
        board.Command(8, 3, 0, h.name);
        const std::string sum = PythonWordSum(board.Host(std::string("/tmp/mmc/") + h.name));
        board.ExpectRecords({{129, 11, "BROKEN[" + sum + "]"}});
        board.Command(7, 0, 0, h.name);
        board.ExpectRecords({{129, 11, "broken"}});
    }
}

TEST(Store, SixteenMegabyteProjectAndBufferArriveIntact) {
    Board board;
    board.Start();
    board.Remote();
    const Bytes file = prjbuild::Build(ProbeProject(16 << 20));
    board.Store("big.prj", file);
    board.ExpectRecords({{128, 4}}, 30000);
    EXPECT_TRUE(board.ReadFile("/tmp/mmc/big.prj") == file);

    const Bytes buffer = prjbuild::Pattern(16 << 20, 9);
    board.Piece(4, buffer);
    ASSERT_TRUE(board.WaitConsole("#Dbg:buf over\n", 30000));
    EXPECT_TRUE(board.ReadFile("/tmp/tmpbuf") == buffer);
}

// Stores old as "keep.prj", then starts storing replacement under the same name and sends the
// first half of it.
void StartCutOffStore(Board& board, const Bytes& old, const Bytes& replacement) {
    board.Store("keep.prj", old);
    board.ExpectRecords({{128, 4}});
    board.Command(6, 0, int(replacement.size()), "keep.prj");
    board.ExpectRecords({{128, 1}});
    const size_t half = replacement.size() / 2;
    ASSERT_EQ(board.Peer().SendData({replacement.data(), half}), half);
}

TEST(Store, StoreThatStopsEarlyLeavesTheOldProjectInPlace) {
    Board board;
    board.Start();
    board.Remote();
    const Bytes old = prjbuild::Build(ProbeProject(256));
    StartCutOffStore(board, old, prjbuild::Build(ProbeProject(4 << 20)));
    // The PC goes away mid-transfer and the board is switched off.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    board.Kill();
    EXPECT_EQ(board.ReadFile("/tmp/mmc/keep.prj"), old);

    // What arrived of the cut-off store is removed when the board starts again.
    ASSERT_TRUE(board.Exists("/tmp/mmc/prjrecv~.tmp"));
    board.Start();
    board.Remote();
    EXPECT_FALSE(board.Exists("/tmp/mmc/prjrecv~.tmp"));
    EXPECT_EQ(board.ReadFile("/tmp/mmc/keep.prj"), old);
}

// The PC going away in the middle of a data block: the board's read fails instead of waiting
// for ever, the store is reported failed, and the PC that comes back is served.
TEST(Store, PcGoneMidBlockFailsAndNextIsServed) {
    Board board;
    board.Start();
    board.Remote();
    const Bytes old = prjbuild::Build(ProbeProject(256));
    const Bytes replacement = prjbuild::Build(ProbeProject(64 << 10));
    StartCutOffStore(board, old, replacement);
    board.Peer().SetPresent(false);
    EXPECT_TRUE(board.WaitConsole("#SE:receive data\n")) << board.Console();
    EXPECT_EQ(board.LcdLine(2, "    DOWN ERR!       "), "    DOWN ERR!       ");

    board.Peer().SetPresent(true);
    EXPECT_EQ(board.Next(200).Code, -1) << "records sent while the PC was away are lost";
    board.Command(8, 3, 0, "keep.prj");
    board.ExpectRecords({{128, 1, PythonWordSum(board.Host("/tmp/mmc/keep.prj"))}});
    EXPECT_EQ(board.ReadFile("/tmp/mmc/keep.prj"), old);
    EXPECT_FALSE(board.Exists("/tmp/mmc/prjrecv~.tmp"));
    // Nothing of the broken block is left on the data channel.
    board.Store("next.prj", replacement);
    board.ExpectRecords({{128, 4}});
    EXPECT_EQ(board.ReadFile("/tmp/mmc/next.prj"), replacement);
}

}  // namespace
}  // namespace e2e
