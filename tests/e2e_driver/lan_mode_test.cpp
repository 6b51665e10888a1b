// Mode 4: the program opens its own TCP connection to the server named in the settings file
// and moves records and data on it; nothing goes over USB.
#include <gtest/gtest.h>

#include <thread>

#include "lan_pc.h"
#include "probe_run.h"
#include "project_file.h"

namespace {

using Records = std::vector<std::string>;

// The server's side of one job: answers data requests with the pattern, collects the records
// and takes the data blocks off the link.
struct Server {
    Records records;
    void Serve(LanListener& server) {
        LanConn conn = server.Accept();
        if (!conn) return;
        uint64_t address = 0;
        while (const auto rec = conn.Next()) {
            records.push_back(Show(*rec));
            if (rec->Code == 131) address = std::strtoull(rec->Text, nullptr, 16);
            if (rec->Code == 132) conn.Send(PatternData(0, address, rec->Value));
            if (rec->Code == 133 || rec->Code == 134) {
                Bytes block(static_cast<size_t>(rec->Value));
                if (!conn.Read(block.data(), block.size())) return;
            }
        }
    }
};

std::string Settings(int port) {
    return "settings.cip = 127.0.0.1\nsettings.sip = 127.0.0.1\nsettings.spt = " +
           std::to_string(port) + "\n";
}

TEST(LanMode, RecordsAndDataGoOverTheProgramsOwnConnection) {
    LanListener server("127.0.0.1");
    ProbeBoard board({.description = Settings(server.Port())});
    board.WriteParam(ProbeParam("", 0x10, 20));
    Server pc;
    std::thread serving([&] { pc.Serve(server); });
    const ProbeResult r = RunProbe(board, {.op = "1", .tags = "_m4_"});
    serving.join();

    EXPECT_EQ(r.status, 5) << r.out;
    EXPECT_NE(r.out.find("#DS:cip:127.0.0.1: sip:127.0.0.1: cpt:2100 spt:" +
                         std::to_string(server.Port()) + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(r.records.empty()) << "nothing on the USB link";
    ASSERT_GE(pc.records.size(), 4u);
    EXPECT_EQ(Records(pc.records.begin(), pc.records.begin() + 3),
              (Records{"130/1/1", "131/0/10", "132/20/"}));
    EXPECT_EQ(pc.records.back(), "128/2/1");
    EXPECT_EQ(board.ChipMemory(0x10, 20), PatternData(0, 0x10, 20));
}

TEST(LanMode, NoServerEndsTheJobAfterTenTries) {
    int port;
    {
        LanListener closed("127.0.0.1");
        port = closed.Port();
    }
    ProbeBoard board({.description = Settings(port)});
    board.WriteParam(ProbeParam());
    const ProbeResult r = RunProbe(board, {.op = "5", .tags = "_m4_"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(board.ReadText("/tmp/failinfo"), "0:000000-5953-4554\n");
    size_t tries = 0;
    for (size_t at = 0; (at = r.out.find("#D:Connecting errno:", at)) != std::string::npos; ++at)
        ++tries;
    EXPECT_EQ(tries, 10u) << r.out;
}

TEST(LanMode, ServerClosingDuringTheTransferEndsTheJob) {
    LanListener server("127.0.0.1");
    ProbeBoard board({.description = Settings(server.Port())});
    board.WriteParam(ProbeParam("", 0, 64));
    std::thread closing([&] {
        LanConn conn = server.Accept();
        while (const auto rec = conn.Next()) {
            if (rec->Code == 132) break;
        }
    });
    const ProbeResult r = RunProbe(board, {.op = "1", .tags = "_m4_"});
    closing.join();
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(board.ReadText("/tmp/failinfo"), "1:SERVER CLOSE OR ERR\n");
}

}  // namespace
