// The test board is the board the control program leaves for a child it starts: the real
// `app` runs a program that waits (a shell script), and while it waits its board and a test
// board side by side must hold the same device nodes, working files, port, interrupt and
// memory-controller registers, supplies, FPGA control bytes and configured engine (all but the
// LEDs).
#include "test_board.h"

#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "board_fixture.h"
#include "board_state.h"
#include "fpga_image.h"
#include "framework/regs.h"
#include "prjbuild.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The node entries of a board by name, each with its text ("c 52 1").
std::map<std::string, std::string> Nodes(const std::string& root) {
    std::map<std::string, std::string> nodes;
    for (const auto& e : fs::directory_iterator(root + "/dev")) {
        std::ifstream in(e.path());
        nodes[e.path().filename()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return nodes;
}

// The control program in remote mode, running a program that waits until it is killed; the
// FPGA image of the engine sent and asked for when one is named.
class WaitingChild {
  public:
    explicit WaitingChild(const std::string& engine) {
        app.Start();
        app.Remote();
        prjbuild::ParamFields fields;
        fields.opNames = "First";
        fields.fpgaInRemote = engine.empty() ? 0 : 1;
        const ParamBlock p = prjbuild::MakeParam(fields);
        const auto* raw = reinterpret_cast<const uint8_t*>(&p);
        app.Piece(1, Bytes(raw, raw + sizeof p));
        app.Piece(2, Script("exec sleep 30"));
        if (!engine.empty()) app.Piece(3, sim::MakeFpgaImage(engine), "0");
        EXPECT_TRUE(app.WaitConsole("#D:algo over\n"));
        app.Command(4, 1, 0);
        EXPECT_TRUE(app.WaitConsole("#D:Parent running\n")) << app.Console();
    }
    ~WaitingChild() {
        const std::string console = app.Console();
        const size_t at = console.find("#D:chldpid:");
        if (at != std::string::npos) kill(std::atoi(console.c_str() + at + 11), SIGKILL);
    }
    Board app;
};

TEST(TestBoard, MatchesTheControlProgramsBoard) {
    for (const std::string engine : {"", "SWD"}) {
        SCOPED_TRACE("engine \"" + engine + "\"");
        WaitingChild child(engine);
        const TestBoard board({.fpga = engine});
        const sim::BoardState& want = sim::StateAt(child.app.Root());
        const sim::BoardState& got = sim::StateAt(board.Root());

        EXPECT_EQ(Nodes(board.Root()), Nodes(child.app.Root()));
        for (const char* file : {"/tmp/fpga0", "/tmp/fpga1", "/tmp/failinfo", "/tmp/tmpbuf"})
            EXPECT_EQ(board.Read(file), child.app.ReadFile(file)) << file;
        for (const char* file : {"/tmp/par", "/tmp/algo"}) {
            EXPECT_TRUE(fs::exists(board.Host(file))) << file;
            EXPECT_TRUE(board.Read(file).empty()) << file;
        }
        for (int i = 0; i < 64; ++i) {
            // Port H's data: the control program's busy LED, whose write also latches the
            // port's input levels; the test board leaves the LEDs off.
            if (4 * i != regs::GPHDAT) {
                EXPECT_EQ(got.gpio[i], want.gpio[i]) << "GPIO register at " << 4 * i;
            }
            EXPECT_EQ(got.intctl[i], want.intctl[i]) << "interrupt register at " << 4 * i;
            EXPECT_EQ(got.memctl[i], want.memctl[i]) << "memory register at " << 4 * i;
        }
        for (int i = 0; i < 256; ++i)
            EXPECT_EQ(got.fpgaCtl[i], want.fpgaCtl[i]) << "FPGA control byte " << i;
        EXPECT_STREQ(got.fpgaEngine, want.fpgaEngine);
        EXPECT_STREQ(got.fpgaEngine, engine.c_str());
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_EQ(got.supply[channel].on, want.supply[channel].on) << "supply " << channel;
            EXPECT_EQ(got.supply[channel].code, want.supply[channel].code) << "supply " << channel;
        }
    }
}

// The bring-up drives the position lines; the trace records what the programs do, from the
// first.
TEST(TestBoard, TraceAfterBringUpAndBareBoard) {
    const TestBoard traced({.trace = {"GPE14", "GPG6"}, .traceFile = "/tmp/t.vcd"});
    for (const auto& e : fs::directory_iterator(traced.Host("/tmp")))
        EXPECT_NE(e.path().extension(), ".vcd") << e.path();
    ParamBlock p = prjbuild::MakeParam({});
    std::strcpy(p.DeviceName, "\xA5");
    traced.WriteParam(p);
    const ProgramResult r = traced.Run({.program = PROBE_PATH, .op = "9"});
    EXPECT_EQ(r.status, 5) << r.out;
    EXPECT_TRUE(fs::exists(traced.TraceOf(r.pid))) << traced.TraceOf(r.pid);

    const TestBoard bare({.target = "spinor", .bare = true});
    EXPECT_TRUE(fs::is_empty(bare.Host("/dev")));
    EXPECT_FALSE(fs::exists(bare.Host("/tmp/par")));
    EXPECT_FALSE(fs::exists(bare.Host("/.board/state")));
    EXPECT_NE(bare.ReadText("/.board/board.conf").find("\ntarget = spinor\n"), std::string::npos);
}

}  // namespace
}  // namespace e2e
