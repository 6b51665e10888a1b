// OpenOCD as the independent host, on the remote_bitbang bridge over the board's chip memory:
// it finds each personality's IDCODE and reaches its registers; SVF files of the flash FPGAs'
// ISC sequences (enable, erase, program rows, read them back) pass, and our programs then read
// the rows OpenOCD wrote; a wrong expected TDO fails as OpenOCD reports it.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "capture.h"
#include "jtag_board.h"
#include "random_bytes.h"

namespace {

// The bridge on a chip memory file (none: fresh memory), killed when it goes.
class Bridge {
  public:
    Bridge(const std::string& preset, const std::string& state, int tckNs = 1000) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            std::vector<std::string> args{BRIDGE_PATH, "--preset", preset, "--tck-ns",
                                          std::to_string(tckNs)};
            if (!state.empty()) args.insert(args.end(), {"--state", state});
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(BRIDGE_PATH, argv.data());
            _exit(127);
        }
        close(out[1]);
        std::string line;
        pollfd p{out[0], POLLIN, 0};
        char c;
        while (line.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0 &&
               read(out[0], &c, 1) == 1)
            line += c;
        close(out[0]);
        if (line.rfind("port ", 0) == 0) port_ = std::stoi(line.substr(5));
    }
    ~Bridge() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    int Port() const { return port_; }

  private:
    pid_t pid_ = -1;
    int port_ = 0;
};

struct OpenOcdRun {
    std::string out;
    int status = -1;
};

// One OpenOCD session with one TAP of an 8-bit instruction register, whose captured
// instruction it checks under irMask.
OpenOcdRun OpenOcd(const std::string& dir, const Bridge& bridge, uint32_t idcode,
                   const std::vector<std::string>& commands, uint32_t irCapture = 0x01,
                   uint32_t irMask = 0x03) {
    char id[16], capture[48];
    std::snprintf(id, sizeof id, "0x%08x", idcode);
    std::snprintf(capture, sizeof capture, "-ircapture 0x%02x -irmask 0x%02x", irCapture, irMask);
    std::ofstream(dir + "/jtag.cfg") << "adapter driver remote_bitbang\n"
                                        "remote_bitbang host 127.0.0.1\n"
                                        "remote_bitbang port "
                                     << bridge.Port()
                                     << "\ntransport select jtag\n"
                                        "gdb_port disabled\ntcl_port disabled\n"
                                        "telnet_port disabled\n"
                                        "jtag newtap chip tap -irlen 8 "
                                     << capture << " -expected-id " << id << "\n";
    std::string cmd = "cd " + dir + " && timeout 60 " OPENOCD_PATH " -f jtag.cfg -c init";
    for (const std::string& c : commands) cmd += " -c '" + c + "'";
    cmd += " -c shutdown 2>&1; echo \"exit=$?\"";
    OpenOcdRun run;
    run.out = Capture(cmd);
    const size_t at = run.out.rfind("exit=");
    if (at != std::string::npos) run.status = std::stoi(run.out.substr(at + 5));
    return run;
}

std::string Hex(const Bytes& bits) {
    // SVF hex: the first bit shifted is the least significant.
    std::string s;
    for (size_t nibble = (bits.size() + 3) / 4; nibble-- > 0;) {
        int v = 0;
        for (int k = 0; k < 4; ++k) {
            const size_t i = nibble * 4 + k;
            if (i < bits.size()) v |= bits[i] << k;
        }
        s += "0123456789abcdef"[v];
    }
    return s;
}

std::string Ones(int n) {
    return Hex(Bytes(static_cast<size_t>(n), 1));
}

TEST(JtagOpenOcd, FindsEachIdcodeAndReachesTheRegisters) {
    const struct {
        const char* preset;
        std::vector<std::string> commands;
        const char* answer;
    } cases[] = {
        // The microcontroller's 3-bit control register takes 2 and reads it back.
        {"mcu16-128k",
         {"irscan chip.tap 0xC0", "drscan chip.tap 3 2", "drscan chip.tap 3 0"},
         "\n02\n"},
        {"optable-small", {"irscan chip.tap 0xE0", "drscan chip.tap 32 0"}, "012b2043"},
        {"fixedop-small", {"irscan chip.tap 0x16", "drscan chip.tap 32 0"}, "10581a5b"},
    };
    for (const auto& c : cases) {
        JtagBoard board(c.preset);
        Bridge bridge(c.preset, "");
        ASSERT_NE(bridge.Port(), 0);
        const OpenOcdRun run =
            OpenOcd(board.Box().Root(), bridge, board.Preset().idcode, c.commands);
        char found[64];
        std::snprintf(found, sizeof found, "tap/device found: 0x%08x", board.Preset().idcode);
        EXPECT_NE(run.out.find(found), std::string::npos) << c.preset << "\n" << run.out;
        EXPECT_NE(run.out.find(c.answer), std::string::npos) << c.preset << "\n" << run.out;
        EXPECT_EQ(run.status, 0) << run.out;
    }
}

// The user code our program wrote (bytes 12 34 56 78), as OpenOCD reads it: the first bit
// shifted (bit 7 of 0x12) is its least significant. OpenOCD, expecting the captured
// instruction ...101, finds the done bit that our Program set, and not on a fresh chip.
TEST(JtagOpenOcd, ReadsTheUserCodeOurProgramWrote) {
    JtagBoard board("optable-small");
    const auto session = [&board] {
        Bridge bridge("optable-small", board.StorePath());
        return OpenOcd(board.Box().Root(), bridge, board.Preset().idcode,
                       {"irscan chip.tap 0xC0", "drscan chip.tap 32 0"}, 0x05, 0x07);
    };
    board.Edit([](sim::jtag::JtagStore&) {});  // a fresh chip in the shared memory file
    OpenOcdRun run = session();
    EXPECT_NE(run.out.find("IR capture error; saw 0x1 not 0x5"), std::string::npos) << run.out;

    board.WriteParam(FpgaParam(board.Preset()));
    const size_t area0 = static_cast<size_t>(board.Preset().rows * board.Preset().rowBits + 80);
    ASSERT_EQ(
        board.Run(FPGA_OPTABLE, 2, AreaData({Bytes(area0, 1), {0x12, 0x34, 0x56, 0x78}})).status, 5)
        << board.FailInfo();
    run = session();
    EXPECT_NE(run.out.find("1e6a2c48"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("IR capture error"), std::string::npos) << run.out;
    EXPECT_EQ(run.status, 0) << run.out;
}

// An SVF of the ISC sequences for one opcode set: preload and enable, erase and its wait with
// the busy flag checked, two rows programmed each with the flag checked, both read back.
struct SvfSet {
    const char* preset;
    const char* enable;     // the enable (with its operand)
    const char* erase;      // the erases and their waits
    const char* busyReady;  // the busy-flag check after a wait
    const char* address;    // the address initialisation
    const char *programRow, *readRow, *disable;
};

std::string Svf(const SvfSet& s, const sim::jtag::JtagPreset& p, const Bytes& row0,
                const Bytes& row1, const Bytes& expect1) {
    std::ostringstream f;
    const int b = p.rowBits;
    f << "! the ISC sequences of " << s.preset << "\n"
      << "TRST OFF;\nENDIR IRPAUSE;\nENDDR DRPAUSE;\nSTATE RESET;\nSTATE IDLE;\n"
      << "SIR 8 TDI (1c);\nSDR " << p.bsrBits << " TDI (" << Ones(p.bsrBits) << ");\n"
      << s.enable << s.erase << s.address;
    for (const Bytes* row : {&row0, &row1}) {
        f << "SIR 8 TDI (" << s.programRow << ");\nSDR " << b << " TDI (" << Hex(*row)
          << ");\nRUNTEST IDLE 20 TCK;\n"
          << s.busyReady;
    }
    f << s.address << "SIR 8 TDI (" << s.readRow << ");\n"
      << "RUNTEST IDLE 5 TCK;\nSDR " << b << " TDI (0) TDO (" << Hex(row0) << ") MASK (" << Ones(b)
      << ");\nRUNTEST IDLE 5 TCK;\nSDR " << b << " TDI (0) TDO (" << Hex(expect1) << ") MASK ("
      << Ones(b) << ");\n"
      << "SIR 8 TDI (" << s.disable << ");\nSIR 8 TDI (ff);\nRUNTEST IDLE 100 TCK;\n";
    return f.str();
}

const SvfSet kOptableSvf{"optable-small",
                         "SIR 8 TDI (74);\nSDR 8 TDI (08);\nRUNTEST IDLE 2 TCK;\n",
                         "SIR 8 TDI (0e);\nSDR 8 TDI (0e);\nRUNTEST IDLE 13000 TCK;\n"
                         "SIR 8 TDI (f0);\nSDR 1 TDI (0) TDO (0) MASK (1);\n",
                         "SIR 8 TDI (f0);\nSDR 1 TDI (0) TDO (0) MASK (1);\n",
                         "SIR 8 TDI (46);\nSDR 8 TDI (0c);\nRUNTEST IDLE 2 TCK;\n",
                         "70",
                         "73",
                         "26"};
const SvfSet kFixedopSvf{
    "fixedop-small",
    "SIR 8 TDI (15);\nRUNTEST IDLE 5 TCK;\n",
    "SIR 8 TDI (03);\nRUNTEST IDLE 13000 TCK;\nSIR 8 TDI (52);\nSDR 1 TDI (0) TDO (1) MASK (1);\n"
    "SIR 8 TDI (70);\nRUNTEST IDLE 13000 TCK;\nSIR 8 TDI (52);\nSDR 1 TDI (0) TDO (1) MASK (1);\n"
    "SIR 8 TDI (b2);\nSDR 1 TDI (0) TDO (0) MASK (1);\n",
    "SIR 8 TDI (52);\nSDR 1 TDI (0) TDO (1) MASK (1);\n",
    "SIR 8 TDI (21);\nRUNTEST IDLE 5 TCK;\n",
    "67",
    "6a",
    "1e"};

TEST(JtagOpenOcd, SvfOfTheIscSequencesThenOurRead) {
    for (const SvfSet* s : {&kOptableSvf, &kFixedopSvf}) {
        JtagBoard board(s->preset);
        const auto& p = board.Preset();
        Bytes row0 = RandomBytes(static_cast<size_t>(p.rowBits), 31),
              row1 = RandomBytes(static_cast<size_t>(p.rowBits), 32);
        for (uint8_t& x : row0) x &= 1;
        for (uint8_t& x : row1) x &= 1;
        // Old contents, so that the erase shows.
        board.Edit(
            [](sim::jtag::JtagStore& st) { std::fill(st.Rows().begin(), st.Rows().end(), 1); });
        const std::string svf = board.Box().Root() + "/isc.svf";
        std::ofstream(svf) << Svf(*s, p, row0, row1, row1);
        // 100 us a clock: the erase's 13000 clocks are 1.3 s of the chip's time.
        Bridge bridge(s->preset, board.StorePath(), 100000);
        OpenOcdRun run = OpenOcd(board.Box().Root(), bridge, p.idcode, {"svf -quiet isc.svf"});
        EXPECT_EQ(run.status, 0) << s->preset << "\n" << run.out;
        EXPECT_EQ(run.out.find("tdo check error"), std::string::npos) << run.out;

        board.WriteParam(FpgaParam(p));
        const RunResult r = board.Run(s == &kOptableSvf ? FPGA_OPTABLE : FPGA_FIXEDOP, 3);
        ASSERT_EQ(r.status, 5) << board.FailInfo();
        const Bytes rows = PcBuffer(r, 0, 2 * static_cast<size_t>(p.rowBits));
        EXPECT_EQ(Bytes(rows.begin(), rows.begin() + p.rowBits), row0) << s->preset;
        EXPECT_EQ(Bytes(rows.begin() + p.rowBits, rows.end()), row1) << s->preset;

        // The same file expecting another second row stops at its check.
        Bytes wrong = row1;
        wrong[3] ^= 1;
        std::ofstream(svf) << Svf(*s, p, row0, row1, wrong);
        run = OpenOcd(board.Box().Root(), bridge, p.idcode, {"svf -quiet isc.svf"});
        EXPECT_NE(run.out.find("tdo check error at line"), std::string::npos) << run.out;
        EXPECT_EQ(run.status, 1) << run.out;
    }
}

}  // namespace
