// The LAN board: the control program connects to the PC's server; in mode 4 each algorithm
// program makes its own connection for its records and data, in mode 5 runs take their data
// from the selected project and only the control program answers; a store and a job cut off
// by the link.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "board_fixture.h"
#include "prjbuild.h"
#include "probe_project.h"

namespace e2e {
namespace {

constexpr char kOps[] = "Program,Read,Verify,BlankCheck,Erase,ReadConfig,Fail";
constexpr char kServerIp[] = "127.0.6.1";
constexpr char kBoardIp[] = "127.0.6.2";

// One connection of the PC's server: the control program's, or an algorithm program's own.
class LanConn {
  public:
    explicit LanConn(int fd = -1) : fd_(fd) {
        const timeval tv{5, 0};
        if (fd_ >= 0) setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    LanConn(LanConn&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    LanConn& operator=(LanConn&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~LanConn() {
        if (fd_ >= 0) close(fd_);
    }
    explicit operator bool() const { return fd_ >= 0; }

    void Command(int id, int p1 = 0, int p2 = 0, const std::string& text = "") {
        pcpeer::CommandRecord c{};
        c.Id = id;
        c.P1 = p1;
        c.P2 = p2;
        std::snprintf(c.Text, sizeof c.Text, "%s", text.c_str());
        Send(&c, sizeof c);
    }
    void Send(const void* data, size_t n) { ASSERT_EQ(write(fd_, data, n), ssize_t(n)); }
    // Command 2: one piece of a job and its data.
    void Piece(int kind, const Bytes& data) {
        Command(2, kind, int(data.size()));
        Send(data.data(), data.size());
    }
    bool Read(void* p, size_t n) {
        auto* b = static_cast<uint8_t*>(p);
        for (size_t done = 0; done < n;) {
            const ssize_t r = read(fd_, b + done, n - done);
            if (r <= 0) return false;
            done += size_t(r);
        }
        return true;
    }
    // The next record, or none within the receive timeout.
    std::optional<Record> Next() {
        Record r{};
        if (!Read(&r, sizeof r)) return std::nullopt;
        return r;
    }
    // Gone with a reset, as when the PC's side crashes.
    void Drop() {
        const linger l{1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        close(fd_);
        fd_ = -1;
    }
    // Nothing more arrives within ms.
    bool Quiet(int ms) {
        const timeval tv{0, ms * 1000};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        uint8_t byte;
        const bool quiet = read(fd_, &byte, 1) < 0;
        const timeval back{5, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &back, sizeof back);
        return quiet;
    }

  private:
    int fd_;
};

// The PC's side of the LAN link: a listening socket on the test's own loopback address.
class LanPc {
  public:
    LanPc() {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, kServerIp, &a.sin_addr);
        EXPECT_EQ(bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        listen(listen_, 2);
        socklen_t len = sizeof a;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        const timeval tv{10, 0};
        setsockopt(listen_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~LanPc() { close(listen_); }
    std::string Description() const {
        return std::string("board.hwversion = 2\nsettings.cip = ") + kBoardIp +
               "\nsettings.sip = " + kServerIp + "\nsettings.spt = " + std::to_string(port_) +
               "\nlan.reachable = " + kServerIp + "\n";
    }
    // The next connection, or none within 10 s.
    LanConn Accept() { return LanConn(accept(listen_, nullptr, nullptr)); }

  private:
    int listen_ = -1, port_ = 0;
};

// A LAN board started against the test's server, its control program connected.
class LanRun : public ::testing::Test {
  protected:
    void SetUp() override {
        board.Start();
        app = pc.Accept();
        ASSERT_TRUE(app) << board.Console();
        ASSERT_TRUE(board.WaitConsole("#D:LAN Connect OK!\n")) << board.Console();
    }

    LanPc pc;
    Board board{pc.Description()};
    LanConn app;  // the control program's connection
};

std::string Shown(const std::optional<Record>& r) {
    return r ? Show(*r) : std::string("no record");
}

TEST_F(LanRun, ModeFiveRunsFromTheProjectAndOnlyTheControlProgramAnswers) {
    app.Command(1, 5, 7);
    ASSERT_TRUE(board.WaitConsole("---- LAN WorkMode 5\n")) << board.Console();
    // The opening records; SendText sends nothing in mode 5, so no hardware-version text.
    for (const int code : {128, 128, 138, 138, 138}) {
        const auto r = app.Next();
        ASSERT_TRUE(r && r->Code == code) << Shown(r);
    }

    const Bytes par = ParamBytes(kOps, "5", 0, 64);
    const prjbuild::Project project = ProbeProject(par, prjbuild::Pattern(64, 9));
    board.WriteFile("/tmp/mmc/lan.prj", prjbuild::Build(project));

    app.Piece(1, par);
    ASSERT_TRUE(board.WaitConsole("#D:par over\n")) << board.Console();
    // The LAN board runs no head check: a project whose last buffer stops short of the end of
    // the file is selected all the same.
    Bytes broken = prjbuild::Build(project);
    broken.push_back(0);
    board.WriteFile("/tmp/mmc/broken.prj", broken);
    std::optional<Record> r;
    for (const char* name : {"broken.prj", "lan.prj"}) {
        app.Command(7, 0, 0, name);
        r = app.Next();
        ASSERT_TRUE(r && r->Code == 133 && r->Value == 360) << name << Shown(r) << board.Console();
        char names[360];
        ASSERT_TRUE(app.Read(names, sizeof names));
        EXPECT_STREQ(names, kOps);
        r = app.Next();
        ASSERT_TRUE(r && r->Code == 128 && r->Value == 11) << name << Shown(r);
    }

    // Program (index 1): the program reads buffer 0 from the project and sends nothing; the
    // control program answers for it on the LAN board in mode 5.
    app.Command(4, 1, 0);
    r = app.Next();
    ASSERT_TRUE(r && r->Code == 128 && r->Value == 2) << Shown(r) << board.Console();
    EXPECT_EQ(r->TextString(), "1");
    EXPECT_TRUE(app.Quiet(300));
    const Bytes chip = board.ReadFile("/tmp/probechip");
    ASSERT_GE(chip.size(), 16u + 64u);
    EXPECT_EQ(Bytes(chip.begin() + 16, chip.begin() + 16 + 64), project.buffers[0]);

    // AUTO ("5", Erase): one 128/2 "0", and the chip erased.
    app.Command(4, 0, 0);
    r = app.Next();
    ASSERT_TRUE(r && r->Code == 128 && r->Value == 2) << Shown(r) << board.Console();
    EXPECT_EQ(r->TextString(), "0");
    EXPECT_TRUE(app.Quiet(300));
    EXPECT_NE(board.Console().find("#D:alg exit 0 ok\n"), std::string::npos);
    const Bytes erased = board.ReadFile("/tmp/probechip");
    ASSERT_GE(erased.size(), 16u + 64u);
    EXPECT_EQ(Bytes(erased.begin() + 16, erased.begin() + 16 + 64), Bytes(64, 0xFF));
}

// The PC going away in the middle of a store: the project of that name keeps its old content,
// no part of the new one is left on the card, and the board connects again.
TEST_F(LanRun, StoreCutOffByTheLinkLeavesTheOldProjectInPlace) {
    const Bytes old = prjbuild::Pattern(3000, 4);
    app.Command(6, 0, int(old.size()), "keep.prj");
    auto r = app.Next();
    ASSERT_TRUE(r && r->Code == 128 && r->Value == 1) << Shown(r);
    app.Send(old.data(), old.size());
    r = app.Next();
    ASSERT_TRUE(r && r->Code == 128 && r->Value == 4) << Shown(r) << board.Console();
    ASSERT_EQ(board.ReadFile("/tmp/mmc/keep.prj"), old);

    const Bytes replacement = prjbuild::Pattern(1 << 20, 5);
    app.Command(6, 0, int(replacement.size()), "keep.prj");
    r = app.Next();
    ASSERT_TRUE(r && r->Code == 128 && r->Value == 1) << Shown(r);
    app.Send(replacement.data(), replacement.size() / 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    app.Drop();
    ASSERT_TRUE(board.WaitConsole("#SE:receive data\n")) << board.Console();
    EXPECT_EQ(board.ReadFile("/tmp/mmc/keep.prj"), old);
    for (const auto& entry : std::filesystem::directory_iterator(board.Host("/tmp/mmc")))
        EXPECT_EQ(entry.path().filename(), "keep.prj") << "left on the card";

    app = pc.Accept();
    ASSERT_TRUE(app) << board.Console();
    EXPECT_TRUE(board.WaitConsole("#D:ReConnect OK!\n")) << board.Console();
}

// Mode 4: the algorithm program makes its own connection to the server for its records and
// data; the control program answers on its connection only where the run needs it.
TEST_F(LanRun, ModeFourProgramMovesItsDataOnItsOwnConnection) {
    app.Command(1, 4, 1);
    for (const int code : {128, 128, 138, 139, 138, 138}) {
        const auto r = app.Next();
        ASSERT_TRUE(r && r->Code == code) << Shown(r);
        if (code == 139) EXPECT_EQ(r->TextString(), "HardVer:D");
    }
    const Bytes par = ParamBytes(kOps, "5", 0, 64);
    const Bytes algo = ProbeProgram();
    app.Piece(1, par);
    app.Piece(2, algo);
    ASSERT_TRUE(board.WaitConsole("#D:algo over\n")) << board.Console();

    const Bytes data = prjbuild::Pattern(64, 11);
    uint32_t sum = 0;
    for (const uint8_t b : data) sum += b;
    char sumText[24];
    std::snprintf(sumText, sizeof sumText, "139/0/SUM %08X", sum);
    app.Command(4, 1, 0);
    {
        LanConn program = pc.Accept();
        ASSERT_TRUE(program) << board.Console();
        std::vector<std::string> seen;
        while (auto r = program.Next()) {
            if (r->Code == 145) continue;
            seen.push_back(std::to_string(r->Code) + "/" + std::to_string(r->Value) + "/" +
                           r->TextString());
            if (r->Code == 132) program.Send(data.data(), data.size());
            if (r->Code == 128) break;
        }
        EXPECT_EQ(seen,
                  (std::vector<std::string>{"130/1/1", "131/0/0", "132/64/", sumText, "128/2/1"}));
    }
    EXPECT_TRUE(app.Quiet(300)) << "the program has sent the end of its operation";
    const Bytes chip = board.ReadFile("/tmp/probechip");
    ASSERT_GE(chip.size(), 16u + 64u);
    EXPECT_EQ(Bytes(chip.begin() + 16, chip.begin() + 16 + 64), data);

    app.Command(4, 0, 0);
    {
        LanConn program = pc.Accept();
        ASSERT_TRUE(program) << board.Console();
        std::vector<int> codes;
        while (auto r = program.Next()) {
            codes.push_back(r->Code);
            if (r->Code == 128) break;
        }
        EXPECT_EQ(codes, (std::vector<int>{130, 130, 139, 128}));
    }
    const auto r = app.Next();
    ASSERT_TRUE(r && r->Code == 128 && r->Value == 2) << Shown(r) << board.Console();
    EXPECT_EQ(r->TextString(), "0") << "the end of the AUTO run comes from the control program";
}

// The server closing the control program's connection during a job ends the job at the next
// watch tick, as a cancel; the board then connects again.
TEST_F(LanRun, ServerClosingDuringAJobEndsItAtTheNextTick) {
    const Bytes par = ParamBytes("First", "1");
    const Bytes algo = Script("exec sleep 30");
    app.Piece(1, par);
    app.Piece(2, algo);
    ASSERT_TRUE(board.WaitConsole("#D:algo over\n")) << board.Console();
    app.Command(4, 1, 0);
    ASSERT_TRUE(board.WaitConsole("#D:Parent running\n")) << board.Console();

    const auto start = std::chrono::steady_clock::now();
    app = LanConn();  // closed by the PC
    EXPECT_TRUE(board.WaitConsole("#D:ser close\n", 3000)) << board.Console();
    EXPECT_TRUE(board.WaitConsole("#Dbg:Alg broken\n", 3000)) << board.Console();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2600));
    app = pc.Accept();
    ASSERT_TRUE(app) << board.Console();
    EXPECT_TRUE(board.WaitConsole("#D:ReConnect OK!\n")) << board.Console();
}

}  // namespace
}  // namespace e2e
