// The link probe as a real process: data blocks both ways over the USB nodes (the PC peer on
// the other end) and over its own TCP connection to a LAN server played by the test, and the
// end of the job when that server goes away.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "board_run.h"
#include "lan_pc.h"
#include "pcpeer.h"
#include "probe_data.h"

namespace {

constexpr int kDataIn = 2, kDataOut = 3;

boardrun::Run StartProbe(const TestBoard& box, int op, const char* tags) {
    return boardrun::Start(box, LINK_PROBE, {"algo", "prj", std::to_string(op), tags});
}

TEST(UsbLink, DataBlocksCrossBothWays) {
    TestBoard box;
    pcpeer::Peer pc(box.Root());
    const auto block = Pattern(70000);

    boardrun::WriteParams(box, 0, 0, 0, static_cast<int32_t>(block.size()));
    auto run = StartProbe(box, kDataIn, "_m1_");
    std::vector<std::pair<int, int>> codes;
    std::string text;
    while (auto rec = pc.ReceiveRecord(5000)) {
        codes.emplace_back(rec->Code, rec->Value);
        if (rec->Code == 132) {
            EXPECT_EQ(pc.SendData(block), block.size());
        }
        if (rec->Code == 139) text = rec->TextString();
        if (rec->Code == 128) break;
    }
    EXPECT_EQ(run.Wait(), 5) << run.Output();
    const std::vector<std::pair<int, int>> want{
        {130, 1}, {131, 0}, {132, 70000}, {139, 0}, {128, 2}};
    EXPECT_EQ(codes, want);
    EXPECT_EQ(text, SumText(block));

    run = StartProbe(box, kDataOut, "_m1_");
    std::vector<uint8_t> got;
    while (auto rec = pc.ReceiveRecord(5000)) {
        if (rec->Code == 133) {
            got.resize(static_cast<size_t>(rec->Value));
            EXPECT_EQ(pc.ReceiveData(got), got.size());
        }
        if (rec->Code == 128) break;
    }
    EXPECT_EQ(run.Wait(), 5) << run.Output();
    EXPECT_EQ(got, block);
}

// The LAN server's address in the settings, where the probe reads it.
std::string Settings(const LanListener& server) {
    return "settings.sip = " + server.Ip() + "\nsettings.spt = " + std::to_string(server.Port()) +
           "\n";
}

// Each read on the probe's connection waits at most this long.
constexpr int kReceiveSeconds = 10;

TEST(LanLink, DataBlocksCrossBothWaysOnOwnConnection) {
    LanListener server("127.0.4.1");
    TestBoard box({.description = Settings(server)});
    const auto block = Pattern(100000);

    boardrun::WriteParams(box, 0, 0, 0, static_cast<int32_t>(block.size()));
    auto run = StartProbe(box, kDataIn, "_m4_");
    LanConn probe = server.Accept(kReceiveSeconds);
    ASSERT_TRUE(probe) << run.Output();
    std::vector<int> codes;
    std::string text;
    while (auto rec = probe.Next()) {
        codes.push_back(rec->Code);
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(&*rec)[47], 0);
        if (rec->Code == 132) probe.Send(block);
        if (rec->Code == 139) text = rec->TextString();
        if (rec->Code == 128) break;
    }
    EXPECT_EQ(run.Wait(), 5) << run.Output();
    EXPECT_EQ(codes, (std::vector<int>{130, 131, 132, 139, 128}));
    EXPECT_EQ(text, SumText(block));

    run = StartProbe(box, kDataOut, "_m4_");
    probe = server.Accept(kReceiveSeconds);
    ASSERT_TRUE(probe);
    std::vector<uint8_t> got;
    while (auto rec = probe.Next()) {
        if (rec->Code == 133) {
            got.resize(static_cast<size_t>(rec->Value));
            ASSERT_TRUE(probe.Read(got.data(), got.size()));
        }
        if (rec->Code == 128) break;
    }
    EXPECT_EQ(run.Wait(), 5) << run.Output();
    EXPECT_EQ(got, block);
}

TEST(LanLink, ServerGoingAwayEndsTheJobWithServerCloseOrErr) {
    LanListener server("127.0.4.2");
    TestBoard box({.description = Settings(server)});
    boardrun::WriteParams(box, 0, 0, 0, 4096);
    // While the program waits for data, then at once after the connection is made.
    for (bool atOnce : {false, true}) {
        box.WriteText("/tmp/failinfo", "");
        auto run = StartProbe(box, kDataIn, "_m4_");
        LanConn probe = server.Accept(kReceiveSeconds);
        ASSERT_TRUE(probe);
        if (!atOnce)
            while (auto rec = probe.Next())
                if (rec->Code == 132) break;
        probe.Drop();
        EXPECT_EQ(run.Wait(), 1) << run.Output();
        EXPECT_EQ(box.ReadText("/tmp/failinfo"), "2:SERVER CLOSE OR ERR\n") << run.Output();
    }
}

TEST(LanLink, NoServerEndsTheJobAfterTenTries) {
    TestBoard box({.description = "settings.sip = 127.0.4.3\nsettings.spt = 9\n"});
    boardrun::WriteParams(box, 0, 0, 0, 16);
    auto run = StartProbe(box, kDataIn, "_m4_");
    EXPECT_EQ(run.Wait(), 1);
    const std::string out = run.Output();
    size_t tries = 0;
    for (size_t at = 0; (at = out.find("#D:Connecting errno:111", at)) != std::string::npos; ++at)
        ++tries;
    EXPECT_EQ(tries, 10u) << out;
    EXPECT_EQ(box.ReadText("/tmp/failinfo"), "0:000000-5953-4554\n");
}

// A server address in the settings file that is no address: a clear line and a failed job,
// never a crash. The last case fills the whole 16-byte field, with no terminator in the file.
TEST(LanLink, MalformedServerAddressIsAClearError) {
    constexpr size_t kServerField = 44, kFieldSize = 16;
    const std::string unterminated(kFieldSize, '7');
    for (const std::string& address :
         {std::string("127.0.4.300"), std::string("server"), unterminated}) {
        TestBoard box({.description = "settings.sip = " + address + "\nsettings.spt = 2000\n"});
        std::string settings = box.ReadText("/tmp/isp/sys/syssetting");
        std::string field = address.substr(0, kFieldSize);
        field.resize(kFieldSize, '\0');
        settings.replace(kServerField, kFieldSize, field);
        box.WriteText("/tmp/isp/sys/syssetting", settings);
        boardrun::WriteParams(box, 0, 0, 0, 16);
        auto run = StartProbe(box, kDataIn, "_m4_");
        EXPECT_EQ(run.Wait(), 1) << address << run.Output();
        const std::string shown = address.substr(0, 15);
        EXPECT_NE(run.Output().find("#E:bad server address \"" + shown + "\"\n"), std::string::npos)
            << run.Output();
        EXPECT_EQ(run.Output().find("Connecting"), std::string::npos) << run.Output();
    }
}

}  // namespace
