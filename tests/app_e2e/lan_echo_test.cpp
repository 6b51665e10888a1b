// The LAN board's own address and its echo socket at start-up: the address goes to "eth0"
// through the interface request (no shell), the echo socket is opened when mode 4 starts, and
// a board that cannot do either tells so as the LAN board does.
#include <fstream>
#include <string>

#include "board_fixture.h"
#include "lan_pc.h"

namespace e2e {
namespace {

constexpr char kServerIp[] = "127.0.8.1";
constexpr char kBoardIp[] = "127.0.8.2";

std::string Description(const LanListener& pc, const std::string& more = "") {
    return std::string("board.hwversion = 2\nsettings.cip = ") + kBoardIp +
           "\nsettings.sip = " + kServerIp + "\nsettings.spt = " + std::to_string(pc.Port()) +
           "\nlan.reachable = " + kServerIp + "\n" + more;
}

std::string BoardLog(const Board& board, const char* name) {
    std::ifstream in(board.Root() + "/.board/" + name);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LanStart, AddressByRequestThenModeFour) {
    LanListener pc{kServerIp};
    Board board{Description(pc)};
    board.Start();
    LanConn app = pc.Accept();
    ASSERT_TRUE(app) << board.Console();
    ASSERT_TRUE(board.WaitConsole("#D:LAN Connect OK!\n")) << board.Console();
    EXPECT_NE(BoardLog(board, "nodes.log").find(std::string("SIOCSIFADDR eth0 ") + kBoardIp),
              std::string::npos);
    const std::string shell = BoardLog(board, "shell.log");
    EXPECT_EQ(shell.find(std::string("ifconfig eth0 ") + kBoardIp), std::string::npos) << shell;
    EXPECT_NE(shell.find("ifconfig eth0 up\n"), std::string::npos) << shell;
    // The echo socket opened at the start of mode 4 and the command loop serves the server.
    app.Command(1, 5, 7);
    EXPECT_TRUE(board.WaitConsole("---- LAN WorkMode 5\n")) << board.Console();
}

TEST(LanStart, EchoSocketRefusedEndsTheProgram) {
    struct Case {
        const char* fault;
        const char* line;
    };
    const Case cases[] = {
        {"raw-socket", "raw socket error\n: Operation not permitted\n"},
        {"no-icmp", "getprotobyname: "},
    };
    for (const Case& c : cases) {
        LanListener pc{kServerIp};
        Board board{Description(pc, std::string("lan.fault = ") + c.fault + "\n")};
        board.Start();
        LanConn app = pc.Accept();
        ASSERT_TRUE(app) << c.fault << board.Console();
        EXPECT_EQ(board.WaitExit(), 1) << c.fault << board.Console();
        EXPECT_NE(board.Console().find(c.line), std::string::npos) << c.fault << board.Console();
    }
}

TEST(LanStart, AddressRefusedLeavesNoLanSocket) {
    LanListener pc{kServerIp};
    Board board{Description(pc, "lan.fault = ifaddr\n")};
    board.Start();
    ASSERT_TRUE(board.WaitConsole("#D:loglevel:")) << board.Console();
    // Without its socket the LAN board waits for a key: a press chooses standalone.
    board.Peer().PressKey(61);
    EXPECT_TRUE(board.WaitConsole("#D: Standalone   WM #\n")) << board.Console();
    const std::string console = board.Console();
    EXPECT_EQ(console.find("#D:cip:"), std::string::npos) << console;
    EXPECT_EQ(console.find("LAN Connect OK"), std::string::npos) << console;
    EXPECT_EQ(BoardLog(board, "nodes.log").find("SIOCSIFADDR"), std::string::npos);
}

}  // namespace
}  // namespace e2e
