// The LAN board: the control program connects to the PC's server, command 1 switches it to the
// file-based mode 5, and runs take their data from the selected project while only the control
// program answers on the connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "board_fixture.h"
#include "prjbuild.h"

namespace e2e {
namespace {

constexpr char kOps[] = "Program,Read,Verify,BlankCheck,Erase,ReadConfig,Fail";
constexpr char kServerIp[] = "127.0.6.1";
constexpr char kBoardIp[] = "127.0.6.2";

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
    ~LanPc() {
        if (conn_ >= 0) close(conn_);
        close(listen_);
    }
    std::string Description() const {
        return std::string("board.hwversion = 2\nsettings.cip = ") + kBoardIp +
               "\nsettings.sip = " + kServerIp + "\nsettings.spt = " + std::to_string(port_) +
               "\nlan.reachable = " + kServerIp + "\n";
    }
    bool Accept() {
        conn_ = accept(listen_, nullptr, nullptr);
        if (conn_ < 0) return false;
        const timeval tv{5, 0};
        setsockopt(conn_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        return true;
    }
    void Command(int id, int p1 = 0, int p2 = 0, const std::string& text = "") {
        pcpeer::CommandRecord c{};
        c.Id = id;
        c.P1 = p1;
        c.P2 = p2;
        std::snprintf(c.Text, sizeof c.Text, "%s", text.c_str());
        Send(&c, sizeof c);
    }
    void Send(const void* data, size_t n) { ASSERT_EQ(write(conn_, data, n), ssize_t(n)); }
    bool Read(void* p, size_t n) {
        auto* b = static_cast<uint8_t*>(p);
        for (size_t done = 0; done < n;) {
            const ssize_t r = read(conn_, b + done, n - done);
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
        setsockopt(conn_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        close(conn_);
        conn_ = -1;
    }
    // Nothing more arrives within ms.
    bool Quiet(int ms) {
        const timeval tv{0, ms * 1000};
        setsockopt(conn_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        uint8_t byte;
        const bool quiet = read(conn_, &byte, 1) < 0;
        const timeval back{5, 0};
        setsockopt(conn_, SOL_SOCKET, SO_RCVTIMEO, &back, sizeof back);
        return quiet;
    }

  private:
    int listen_ = -1, conn_ = -1, port_ = 0;
};

std::string Shown(const std::optional<Record>& r) {
    return r ? Show(*r) : std::string("no record");
}

TEST(LanRun, ModeFiveRunsFromTheProjectAndOnlyTheControlProgramAnswers) {
    LanPc pc;
    Board board(pc.Description());
    board.Start();
    ASSERT_TRUE(pc.Accept()) << board.Console();
    ASSERT_TRUE(board.WaitConsole("#D:LAN Connect OK!\n")) << board.Console();

    pc.Command(1, 5, 7);
    ASSERT_TRUE(board.WaitConsole("---- LAN WorkMode 5\n")) << board.Console();
    // The opening records; SendText sends nothing in mode 5, so no hardware-version text.
    for (const int code : {128, 128, 138, 138, 138}) {
        const auto r = pc.Next();
        ASSERT_TRUE(r && r->Code == code) << Shown(r);
    }

    prjbuild::Project project;
    const Bytes par = ParamBytes(kOps, "5", 0, 64);
    std::memcpy(&project.param, par.data(), par.size());
    project.algo = ProbeProgram();
    project.buffers.push_back(prjbuild::Pattern(64, 9));
    board.WriteFile("/tmp/mmc/lan.prj", prjbuild::Build(project));

    pc.Command(2, 1, int(par.size()));
    pc.Send(par.data(), par.size());
    ASSERT_TRUE(board.WaitConsole("#D:par over\n")) << board.Console();
    // The LAN board runs no head check: a project whose last buffer stops short of the end of
    // the file is selected all the same.
    Bytes broken = prjbuild::Build(project);
    broken.push_back(0);
    board.WriteFile("/tmp/mmc/broken.prj", broken);
    std::optional<Record> r;
    for (const char* name : {"broken.prj", "lan.prj"}) {
        pc.Command(7, 0, 0, name);
        r = pc.Next();
        ASSERT_TRUE(r && r->Code == 133 && r->Value == 360) << name << Shown(r) << board.Console();
        char names[360];
        ASSERT_TRUE(pc.Read(names, sizeof names));
        EXPECT_STREQ(names, kOps);
        r = pc.Next();
        ASSERT_TRUE(r && r->Code == 128 && r->Value == 11) << name << Shown(r);
    }

    // Program (index 1): the program reads buffer 0 from the project and sends nothing; the
    // control program answers for it on the LAN board in mode 5.
    pc.Command(4, 1, 0);
    r = pc.Next();
    ASSERT_TRUE(r && r->Code == 128 && r->Value == 2) << Shown(r) << board.Console();
    EXPECT_EQ(r->TextString(), "1");
    EXPECT_TRUE(pc.Quiet(300));
    const Bytes chip = board.ReadFile("/tmp/probechip");
    ASSERT_GE(chip.size(), 16u + 64u);
    EXPECT_EQ(Bytes(chip.begin() + 16, chip.begin() + 16 + 64), project.buffers[0]);

    // AUTO ("5", Erase): one 128/2 "0", and the chip erased.
    pc.Command(4, 0, 0);
    r = pc.Next();
    ASSERT_TRUE(r && r->Code == 128 && r->Value == 2) << Shown(r) << board.Console();
    EXPECT_EQ(r->TextString(), "0");
    EXPECT_TRUE(pc.Quiet(300));
    EXPECT_NE(board.Console().find("#D:alg exit 0 ok\n"), std::string::npos);
    const Bytes erased = board.ReadFile("/tmp/probechip");
    ASSERT_GE(erased.size(), 16u + 64u);
    EXPECT_EQ(Bytes(erased.begin() + 16, erased.begin() + 16 + 64), Bytes(64, 0xFF));
}

// The PC going away in the middle of a store: the project of that name keeps its old content,
// no part of the new one is left on the card, and the board connects again.
TEST(LanRun, StoreCutOffByTheLinkLeavesTheOldProjectInPlace) {
    LanPc pc;
    Board board(pc.Description());
    board.Start();
    ASSERT_TRUE(pc.Accept()) << board.Console();
    ASSERT_TRUE(board.WaitConsole("#D:LAN Connect OK!\n")) << board.Console();

    const Bytes old = prjbuild::Pattern(3000, 4);
    pc.Command(6, 0, int(old.size()), "keep.prj");
    auto r = pc.Next();
    ASSERT_TRUE(r && r->Code == 128 && r->Value == 1) << Shown(r);
    pc.Send(old.data(), old.size());
    r = pc.Next();
    ASSERT_TRUE(r && r->Code == 128 && r->Value == 4) << Shown(r) << board.Console();
    ASSERT_EQ(board.ReadFile("/tmp/mmc/keep.prj"), old);

    const Bytes replacement = prjbuild::Pattern(1 << 20, 5);
    pc.Command(6, 0, int(replacement.size()), "keep.prj");
    r = pc.Next();
    ASSERT_TRUE(r && r->Code == 128 && r->Value == 1) << Shown(r);
    pc.Send(replacement.data(), replacement.size() / 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pc.Drop();
    ASSERT_TRUE(board.WaitConsole("#SE:receive data\n")) << board.Console();
    EXPECT_EQ(board.ReadFile("/tmp/mmc/keep.prj"), old);
    for (const auto& entry : std::filesystem::directory_iterator(board.Host("/tmp/mmc")))
        EXPECT_EQ(entry.path().filename(), "keep.prj") << "left on the card";

    ASSERT_TRUE(pc.Accept()) << board.Console();
    EXPECT_TRUE(board.WaitConsole("#D:ReConnect OK!\n")) << board.Console();
}

}  // namespace
}  // namespace e2e
