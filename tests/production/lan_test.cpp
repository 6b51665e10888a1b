// The LAN board's link: the reconnection after the server has gone (to the addresses command
// 51 saved), an address too long for its setting, and eight boards on one server at once,
// each programming its own SPI NOR chip from its own card.
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "lan_pc.h"
#include "production_board.h"

namespace e2e {
namespace {

// Addresses of this file's tests only: other tests run at the same time on loopback.
constexpr char kServerIp[] = "127.0.14.1";
constexpr char kBoardIp[] = "127.0.14.2";

std::string LanBoard(const std::string& boardIp, const LanListener& server,
                     const std::string& more = "") {
    return "board.hwversion = 2\nsettings.cip = " + boardIp + "\nsettings.sip = " + server.Ip() +
           "\nsettings.spt = " + std::to_string(server.Port()) +
           "\nlan.reachable = " + server.Ip() + "\n" + more;
}

std::string Shown(const std::optional<Record>& r) {
    return r ? Show(*r) : std::string("no record");
}

// The settings file's client and server address and server port.
std::tuple<std::string, std::string, int32_t> Saved(const Board& board) {
    const Bytes s = board.ReadFile("/tmp/isp/sys/syssetting");
    int32_t port = 0;
    std::memcpy(&port, s.data() + 4, 4);
    return {reinterpret_cast<const char*>(s.data() + 28),
            reinterpret_cast<const char*>(s.data() + 44), port};
}

// The server gone: the board tries again and again, chasing the LEDs, and connects to the
// addresses that command 51 saved meanwhile, from its new address; the server must then send
// command 1 itself, the board sends nothing of its own.
TEST(Lan, ReconnectsToTheSavedServerAfterADrop) {
    LanListener first(kServerIp), second("127.0.14.3");
    Board board(LanBoard(kBoardIp, first, "time.scale = 1\n"));
    board.Start();
    LanConn app = first.Accept();
    ASSERT_TRUE(app) << board.Console();
    ASSERT_TRUE(board.WaitConsole("#D:LAN Connect OK!\n")) << board.Console();
    app.Command(51, 1, 0, "127.0.14.4");
    app.Command(51, 2, 0, second.Ip());
    app.Command(51, 4, second.Port());
    for (const char* p1 : {"\x01", "\x02", "\x04"}) {
        const auto r = app.Next();
        ASSERT_TRUE(r && r->Code == 128 && r->Value == 6 && r->TextString() == p1) << Shown(r);
    }
    EXPECT_EQ(Saved(board), std::make_tuple(std::string("127.0.14.4"), second.Ip(), second.Port()));

    second.Close();  // neither server listens now
    app = LanConn();
    ASSERT_TRUE(board.WaitConsole("#D:ser close\n")) << board.Console();
    std::set<int> lit;
    for (int i = 0; i < 150; ++i) {
        const auto leds = board.Peer().Leds();
        for (int n = 0; n < 3; ++n)
            if (leds[size_t(n)]) lit.insert(n);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(lit, (std::set<int>{0, 1, 2})) << "each LED in turn while it connects";
    EXPECT_EQ(board.Console().find("#D:ReConnect OK!"), std::string::npos);

    second.Reopen();
    app = second.Accept();
    ASSERT_TRUE(app) << board.Console();
    EXPECT_EQ(app.PeerIp(), "127.0.14.4");
    ASSERT_TRUE(board.WaitConsole("#D:ReConnect OK!\n")) << board.Console();
    EXPECT_EQ(Leds(board, {0, 0, 1}), (std::array<int, 3>{0, 0, 1}));
    EXPECT_TRUE(app.Quiet(300)) << "no opening records after a reconnection";
    app.Command(48);
    const auto r = app.Next();
    ASSERT_TRUE(r && r->Code == 138) << Shown(r);
}

// cip and sip hold 15 characters: a longer text is refused, with a console line, and the
// settings stay as they were (the reply is the same as for any P1 of 4 or less).
TEST(Lan, AddressLongerThanItsSettingIsRefused) {
    Board board("settings.cip = 127.0.0.5\nsettings.sip = 127.0.0.6\n");
    board.Start();
    board.Remote();
    const Bytes before = board.ReadFile("/tmp/isp/sys/syssetting");
    for (const int p1 : {1, 2}) {
        board.Command(51, p1, 0, "192.168.100.1000");
        board.ExpectRecords({{128, 6, std::string(1, char(p1))}});
    }
    EXPECT_EQ(Count(board.Console(), "#E:address too long:192.168.100.1000\n"), 2u);
    EXPECT_EQ(board.ReadFile("/tmp/isp/sys/syssetting"), before);
    board.Command(51, 5);
    board.ExpectRecords({{138, 2, "127.0.0.5"}});
}

constexpr int kBoards = 8;
constexpr uint32_t kImage = 0x2000;

// One board of the eight: its card's project programs a pattern of its own.
struct LanUnit {
    LanUnit(int i, const LanListener& server)
        : ip("127.0.14." + std::to_string(20 + i)),
          project(NorAreaProject(0, kImage, uint32_t(60 + i), "16524")),
          board(std::string(kNorBoard) + LanBoard(ip, server)) {
        PutProject(board, "lan.prj", project);
    }
    std::string ip;
    prjbuild::Project project;
    Board board;
    LanConn link;
};

TEST(Lan, EightBoardsOnOneServerEachProgramTheirOwnChip) {
    LanListener server(kServerIp);
    std::vector<std::unique_ptr<LanUnit>> units;
    std::map<std::string, LanUnit*> byIp;
    for (int i = 0; i < kBoards; ++i) {
        units.push_back(std::make_unique<LanUnit>(i, server));
        byIp[units.back()->ip] = units.back().get();
        units.back()->board.Start();
    }
    for (int i = 0; i < kBoards; ++i) {
        LanConn link = server.Accept(20);
        ASSERT_TRUE(link);
        const auto unit = byIp.find(link.PeerIp());
        ASSERT_NE(unit, byIp.end()) << link.PeerIp();
        ASSERT_FALSE(unit->second->link) << "a second connection from " << link.PeerIp();
        unit->second->link = std::move(link);
    }
    // Mode 5: each run takes its data from the selected project on that board's card.
    for (auto& u : units) {
        u->link.Command(1, 5, 1);
        u->link.Piece(1, Bytes(reinterpret_cast<const uint8_t*>(&u->project.param),
                               reinterpret_cast<const uint8_t*>(&u->project.param) +
                                   sizeof u->project.param));
        u->link.Command(7, 0, 0, "lan.prj");
    }
    for (auto& u : units) {
        std::vector<int> codes;
        for (;;) {
            const auto r = u->link.Next();
            ASSERT_TRUE(r) << u->ip << u->board.Console();
            codes.push_back(r->Code);
            if (r->Code == 133) {
                char names[360];
                ASSERT_TRUE(u->link.Read(names, sizeof names));
            }
            if (r->Code == 128 && r->Value == 11) break;
            ASSERT_NE(r->Code, 129) << u->ip << Show(*r);
        }
        EXPECT_EQ(codes, (std::vector<int>{128, 128, 138, 138, 138, 133, 128})) << u->ip;
    }
    for (auto& u : units) u->link.Command(4, 0, 0);  // AUTO on all eight at once
    for (auto& u : units) {
        const auto r = u->link.Next();
        ASSERT_TRUE(r) << u->ip << u->board.Console();
        EXPECT_EQ(Show(*r), "128/2 \"0\"") << u->ip << u->board.Console();
        EXPECT_TRUE(u->link.Quiet(100)) << u->ip;
    }
    for (auto& u : units)
        EXPECT_EQ(NorChipBytes(u->board, 0, kImage), u->project.buffers[0]) << u->ip;
}

}  // namespace
}  // namespace e2e
