// The framework's CAN services run by a small program on the simulated board against the ISO-TP
// peer at the far end of the bus; tshark's ISO 15765-2 dissector reads the capture.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "capture.h"
#include "random_bytes.h"
#include "test_board.h"
#include "text_lines.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string Hex(const Bytes& b) {
    std::string s;
    char h[3];
    for (uint8_t v : b) {
        std::snprintf(h, sizeof h, "%02x", v);
        s += h;
    }
    return s;
}

// One frame as tshark sees it.
struct Seen {
    int id = 0;
    std::string type;         // 0x00 single, 0x01 first, 0x02 consecutive, 0x03 flow control
    std::string sequence;     // of a consecutive frame
    std::string data;         // the frame's data, or the message it completed
    std::string reassembled;  // the length of the message a consecutive frame completed
    std::string flow;         // flow control: status, block size, separation time
};

struct CanBoard {
    explicit CanBoard(const std::string& peer = "")
        : files({.description = "can.pcap = /tmp/bus.pcap\n" + peer}) {}

    // The peer's message to send, as "can.peer.send".
    void PeerSends(const Bytes& message, int atMs = 0) const {
        files.Write("/tmp/peer.bin", message);
        files.Describe("can.peer.send = /tmp/peer.bin\ncan.peer.at = " + std::to_string(atMs) +
                       "\n");
    }
    std::string Run(const std::string& args) const {
        return Capture("BOARD_SIM_ROOT=" + files.Root() + " " + CAN_PROBE + " " + args + " 2>&1");
    }
    std::string Send(const Bytes& message) const {
        files.Write("/tmp/send.bin", message);
        return Run("send " + files.Host("/tmp/send.bin"));
    }
    Bytes PeerGot() const { return files.Read("/.board/can_peer.rx"); }
    std::vector<Seen> Tshark() const {
        const std::string pcap = Capture("ls " + files.Root() + "/tmp/bus.*.pcap 2>/dev/null");
        std::vector<Seen> frames;
        if (pcap.empty()) return frames;
        const std::string out = Capture(std::string(TSHARK_PATH) + " -r " + Lines(pcap)[0] +
                                        " -d can.subdissector,iso15765 -T fields -e can.id"
                                        " -e iso15765.message_type -e iso15765.sequence_number"
                                        " -e data.data -e iso15765.reassembled.length"
                                        " -e iso15765.flow_status -e iso15765.flow_control.bs"
                                        " -e iso15765.flow_control.stmin 2>/dev/null");
        for (const std::string& line : Lines(out)) {
            std::vector<std::string> f;
            std::istringstream in(line);
            std::string field;
            while (std::getline(in, field, '\t')) f.push_back(field);
            f.resize(8);
            frames.push_back(
                {std::stoi(f[0]), f[1], f[2], f[3], f[4], f[5] + "," + f[6] + "," + f[7]});
        }
        return frames;
    }
    // The messages tshark reassembled (or took whole from a single frame) on identifier id.
    std::vector<std::string> Messages(int id) const {
        std::vector<std::string> m;
        for (const Seen& s : Tshark())
            if (s.id == id && (s.type == "0x00" || !s.reassembled.empty())) m.push_back(s.data);
        return m;
    }
    TestBoard files;
};

constexpr int kProgrammerId = 0x7E0, kPeerId = 0x7E8;

TEST(CanSend, SevenBytesGoInOneSingleFrame) {
    CanBoard board;
    const Bytes m = RandomBytes(7, 1);
    EXPECT_EQ(board.Send(m), "CanSend = 8\n");
    const std::vector<Seen> f = board.Tshark();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].type, "0x00");
    EXPECT_EQ(f[0].data, Hex(m));
    EXPECT_EQ(board.PeerGot(), m);
}

TEST(CanSend, TwentyBytesAreFirstAndTwoConsecutiveFrames) {
    CanBoard board;
    const Bytes m = RandomBytes(20, 2);
    EXPECT_EQ(board.Send(m), "#D:FS0 BS0 STmin 0\nCanSend = 8\n");
    const std::vector<Seen> f = board.Tshark();
    ASSERT_EQ(f.size(), 4u);  // first frame, the peer's flow control, two consecutive frames
    EXPECT_EQ(f[0].type, "0x01");
    EXPECT_EQ(f[0].data, Hex(Bytes(m.begin(), m.begin() + 6)));
    EXPECT_EQ(f[1].id, kPeerId);
    EXPECT_EQ(f[1].type, "0x03");
    EXPECT_EQ(f[1].flow, "0x00,0x00,0");
    EXPECT_EQ(f[2].sequence, "0x01");
    EXPECT_EQ(f[3].sequence, "0x02");
    EXPECT_EQ(f[3].data, Hex(m)) << "reassembled by tshark";
    EXPECT_EQ(board.PeerGot(), m);
}

TEST(CanSend, SequenceNumbersWrapFrom15To0) {
    CanBoard board("can.peer.bs = 8\ncan.peer.stmin = 20\n");
    const Bytes m = RandomBytes(300, 3);
    board.Send(m);
    std::vector<std::string> sequence;
    for (const Seen& s : board.Tshark())
        if (s.id == kProgrammerId && s.type == "0x02") sequence.push_back(s.sequence);
    ASSERT_EQ(sequence.size(), 42u);  // 294 bytes in frames of 7
    for (size_t i = 0; i < sequence.size(); ++i) {
        char want[8];
        std::snprintf(want, sizeof want, "0x%02zx", (i + 1) % 16);
        EXPECT_EQ(sequence[i], want) << i;
    }
    EXPECT_EQ(board.PeerGot(), m);
    EXPECT_EQ(board.Messages(kProgrammerId), std::vector<std::string>{Hex(m)});
}

TEST(CanTransfer, MessagesBothWaysAsTsharkReassemblesThem) {
    for (int n : {7, 20, 300, 4095}) {
        SCOPED_TRACE(n);
        const Bytes out = RandomBytes(static_cast<size_t>(n), 10 + n);
        const Bytes in = RandomBytes(static_cast<size_t>(n), 20 + n);
        CanBoard sender;
        sender.Send(out);
        EXPECT_EQ(sender.PeerGot(), out);
        EXPECT_EQ(sender.Messages(kProgrammerId), std::vector<std::string>{Hex(out)});

        CanBoard reader;
        reader.PeerSends(in);
        const std::string r = reader.Run("read " + std::to_string(n));
        // The result is the last receive's count: the single frame, or the last consecutive one.
        const int rest = (n - 6) % 7, last = n <= 7 ? n + 1 : rest ? rest + 1 : 8;
        EXPECT_NE(r.find("Can_Read = " + std::to_string(last) + "\n" + Hex(in) + "\n"),
                  std::string::npos)
            << r;
        EXPECT_EQ(reader.Messages(kPeerId), std::vector<std::string>{Hex(in)});
    }
}

TEST(CanRead, AsksForTheRestWithFlowControl) {
    CanBoard board;
    board.PeerSends(RandomBytes(20, 4));
    board.Run("read 20");
    const std::vector<Seen> f = board.Tshark();
    ASSERT_GE(f.size(), 2u);
    EXPECT_EQ(f[1].id, kProgrammerId);
    EXPECT_EQ(f[1].type, "0x03");
    EXPECT_EQ(f[1].flow, "0x00,0x00,10") << "continue, no block limit, 10 ms";
}

// Can_Read against a peer that bends one rule: the line printed and the result.
struct ReadFault {
    const char* name;
    const char* peer;  // board description lines
    int sent;          // the peer's message length
    int asked;         // Can_Read's length
    const char* line;  // printed before the result
    int result;
};

const ReadFault kReadFaults[] = {
    {"FirstFrameAnnounces21", "can.peer.fault = wrong-length\n", 20, 20, "#E:Can_Read1\n", -1},
    {"SingleFrameBadLength", "", 7, 5, "#E:Can_Read1\n", -1},
    {"WrongSequence", "can.peer.fault = wrong-sn\n", 20, 20, "#E:Can_Read3\n", -3},
    {"WrongSequenceLast", "can.peer.fault = wrong-sn\n", 21, 21, "#E:Can_Read4\n", -4},
    {"ShortLastFrame", "can.peer.fault = short\n", 20, 20, "#E:Can_Recv timeout\n", -1},
    {"ShortFirstFrame", "can.peer.fault = short-first\n", 20, 20, "#E:Can_Recv timeout\n", -1},
    {"ShortSingleFrame", "can.peer.fault = short\n", 5, 5, "#E:Can_Recv timeout\n", -1},
    {"FlowControlRefused", "can.fault = tx-refused\n", 20, 20, "#E:Can_Read2\n", -2},
    {"NothingSent", "", 0, 20, "#E:Can_Recv timeout\n", -1},
    {"TooLong", "", 0, 4096, "#E:Can_Read length 4096\n", -1},
};

class CanReadFault : public ::testing::TestWithParam<ReadFault> {};

TEST_P(CanReadFault, LineAndResult) {
    const ReadFault& f = GetParam();
    CanBoard board(f.peer);
    if (f.sent) board.PeerSends(RandomBytes(static_cast<size_t>(f.sent), 5));
    const std::string out = board.Run("read " + std::to_string(f.asked));
    EXPECT_EQ(out.substr(0, out.find('\n', out.find("Can_Read = ")) + 1),
              std::string(f.line) + "Can_Read = " + std::to_string(f.result) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Peer, CanReadFault, ::testing::ValuesIn(kReadFaults),
                         [](const auto& info) { return info.param.name; });

TEST(CanSend, GoesOnWithoutFlowControl) {
    CanBoard board("can.peer.fault = no-fc\n");
    const Bytes m = RandomBytes(20, 6);
    EXPECT_EQ(board.Send(m), "#E:Can_Recv timeout\n#E:FlowControl\nCanSend = 8\n");
    int consecutive = 0;
    for (const Seen& s : board.Tshark()) consecutive += s.type == "0x02";
    EXPECT_EQ(consecutive, 2);
}

TEST(CanSend, ReportsAnOverflowAndGoesOn) {
    CanBoard board("can.peer.fault = overflow\ncan.peer.bs = 4\ncan.peer.stmin = 5\n");
    EXPECT_EQ(board.Send(RandomBytes(20, 7)), "#D:FS2 BS4 STmin 5\nCanSend = 8\n");
}

TEST(CanSend, RefusesMoreThan4095Bytes) {
    CanBoard board;
    EXPECT_EQ(board.Send(RandomBytes(4096, 8)), "#E:CanSend length 4096\nCanSend = -1\n");
    EXPECT_TRUE(board.Tshark().empty());
}

TEST(CanRecv, TimeOutZeroWaitsForEveryByte) {
    CanBoard board;
    board.PeerSends(RandomBytes(20, 9), 2000);
    const std::string out = board.Run("recv 8,0");
    unsigned long long us = 0;
    int got = 0;
    ASSERT_EQ(std::sscanf(out.c_str(), "Can_Recv = %d after %llu us", &got, &us), 2) << out;
    EXPECT_EQ(got, 8);
    EXPECT_GE(us, 2000000u) << "the first frame leaves the peer at 2 s";
}

TEST(CanRecv, TimesOutInVirtualTime) {
    CanBoard board;
    board.PeerSends(RandomBytes(20, 9), 2000);
    const std::string out = board.Run("recv 8,1000");
    unsigned long long us = 0;
    ASSERT_EQ(std::sscanf(out.c_str(), "#E:Can_Recv timeout\nCan_Recv = -1 after %llu us", &us), 1)
        << out;
    EXPECT_GE(us, 1000000u);
    EXPECT_LT(us, 1100000u);
}

TEST(CanControl, CodesReachTheDriver) {
    CanBoard board;
    const std::string out = board.Run("ids 0x700,0x708 rate 3 rate 4 ctl4 5 ctl9 7");
    EXPECT_EQ(out, "CanSetRate = 0\nCanSetRate = 0\nCanCtl4 = 0\nCanCtl9 = 0\n");
    const std::string log = board.files.ReadText("/.board/nodes.log");
    EXPECT_EQ(log,
              "/dev/can ioctl 1 1792\n/dev/can ioctl 2 1800\n/dev/can ioctl 3 2\n"
              "/dev/can ioctl 4 5\n/dev/can ioctl 9 7\n");
}

}  // namespace
