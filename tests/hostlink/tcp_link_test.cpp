// The TCP side of the host link on real sockets: records and blocks byte-exact, the read and
// write loops with their link-loss rule, and the socket set-up.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "board_run.h"
#include "captured_stdout.h"
#include "framework/driver.h"
#include "framework/hostlink.h"

namespace {

using testing::internal::CaptureStdout;

// The framework's socket on one end of a stream pair, the PC on the other.
class TcpLink : public ::testing::Test {
  protected:
    void SetUp() override {
        // A Unix stream pair carries bytes in order like a TCP connection but needs no address or
        // port, so the read and write loops can be tested without InitNet or ConnectNet.
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        SockFd = fds[0];
        pc = fds[1];
        // The link functions keep their state in globals, so each test starts from known values.
        // LinkLost in particular sticks once set and would make later calls refuse. ParentSide 1
        // makes a loss come back to the caller; with 0 it would end the test process.
        LinkLost = 0;
        ParentSide = 1;
        NonBlocking = 0;
        WorkMode = 4;
    }
    void TearDown() override {
        // Tests that close the PC end themselves set pc to -1, which keeps a descriptor from being
        // closed twice.
        if (SockFd >= 0) close(SockFd);
        if (pc >= 0) close(pc);
        SockFd = -1;
        WorkMode = 0;
    }
    std::vector<uint8_t> PcRead(size_t n) {
        std::vector<uint8_t> got(n);
        size_t done = 0;
        // A stream read may return fewer bytes than asked, so this loops. On end of stream or an
        // error the result is shorter than n, which is why callers check the size before indexing.
        while (done < n) {
            ssize_t r = read(pc, got.data() + done, n - done);
            if (r <= 0) break;
            done += static_cast<size_t>(r);
        }
        got.resize(done);
        return got;
    }
    int pc = -1;
};

TEST_F(TcpLink, RecordsAreByteExactWithTextCutAndByte47Zero) {
    // The record is 48 bytes: Code from byte 0, Value in bytes 4 to 7, text from byte 8. Of the
    // 100 characters, 39 fit in bytes 8 to 46, and byte 47 stays zero as the terminator.
    SendText(std::string(100, 'x').c_str());
    std::vector<uint8_t> want(48, 0);
    want[0] = 139;
    std::memset(want.data() + 8, 'x', 39);
    EXPECT_EQ(PcRead(48), want);

    MsgRecord full{};
    full.Code = kMsgError;
    full.Value = 0x01020304;
    // The text field is filled with no terminator, so the zero found in byte 47 must come from
    // SendMsg. Value 0x01020304 travels low byte first: byte 4 is 4 and byte 7 is 1.
    std::memset(full.Text, 'y', sizeof full.Text);
    EXPECT_EQ(SendMsg(full), 48);
    const auto got = PcRead(48);
    ASSERT_EQ(got.size(), 48u);
    EXPECT_EQ(got[0], 129);
    EXPECT_EQ(got[4], 4);
    EXPECT_EQ(got[7], 1);
    EXPECT_EQ(got[46], 'y');
    EXPECT_EQ(got[47], 0);
}

TEST_F(TcpLink, SendTextGoesOutInModeFourOnly) {
    // Had the mode 5 text gone out, it would be the first record in the stream and PcRead would
    // return "quiet" in place of "heard".
    WorkMode = 5;
    SendText("quiet");
    WorkMode = 4;
    SendText("heard");
    const auto got = PcRead(48);
    ASSERT_EQ(got.size(), 48u);
    EXPECT_STREQ(reinterpret_cast<const char*>(got.data() + 8), "heard");
}

TEST_F(TcpLink, DataBlocksCrossWholeBothWays) {
    std::vector<uint8_t> out(300000);
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(i * 13 + 5);
    std::vector<uint8_t> received;
    // The reader has to run alongside the write: a block larger than the socket's buffers would
    // otherwise leave WriteDat waiting with nobody draining the other end.
    std::thread reader([&] { received = PcRead(out.size()); });
    EXPECT_EQ(WriteDat(out.data(), static_cast<int>(out.size())), static_cast<int>(out.size()));
    reader.join();
    EXPECT_EQ(received, out);

    // The PC's block arrives in pieces; a blocking read waits for the whole length.
    std::thread writer([&] {
        // 300000 bytes make 42 pieces of 7000 and a last one of 6000. The pauses make it likely
        // that ReadDat sees partial data and has to keep reading.
        for (size_t at = 0; at < out.size(); at += 7000) {
            size_t n = std::min<size_t>(7000, out.size() - at);
            ASSERT_EQ(write(pc, out.data() + at, n), static_cast<ssize_t>(n));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::vector<uint8_t> in(out.size());
    EXPECT_EQ(ReadDat(in.data(), static_cast<int>(in.size())), static_cast<int>(in.size()));
    writer.join();
    EXPECT_EQ(in, out);
}

TEST_F(TcpLink, NonBlockingReadReturnsTheBytesThatAreThere) {
    NonBlocking = 1;
    // The framework's flag and the descriptor's own mode are set together; with a blocking
    // descriptor the read on the empty socket below would hang.
    fcntl(SockFd, F_SETFL, fcntl(SockFd, F_GETFL) | O_NONBLOCK);
    char buf[48];
    // Zero here means that nothing has arrived yet. A closed peer gives 0 on its first read as
    // well, so LinkLost is what tells the two apart.
    EXPECT_EQ(ReadSock(SockFd, buf, 48), 0);
    ASSERT_EQ(write(pc, "0123456789", 10), 10);
    EXPECT_EQ(ReadSock(SockFd, buf, 48), 10);
    EXPECT_EQ(std::string(buf, 10), "0123456789");
    EXPECT_EQ(LinkLost, 0);
}

TEST_F(TcpLink, LossInTheControlProgramIsReportedAndSticks) {
    close(pc);
    pc = -1;
    char buf[48];
    CaptureStdout();
    // The first read meets the end of the stream, prints the line and sets LinkLost. Later calls
    // see the flag and return -1 without output.
    EXPECT_EQ(ReadSock(SockFd, buf, 48), 0);
    EXPECT_EQ(Captured(), "#D:ser close\n");
    EXPECT_EQ(LinkLost, 1);
    CaptureStdout();
    EXPECT_EQ(WriteSock(SockFd, buf, 48), -1);
    EXPECT_EQ(ReadSock(SockFd, buf, 48), -1);
    EXPECT_EQ(Captured(), "") << "a lost link refuses without touching the socket";

    // A write to a closed peer is an error line, not a SIGPIPE.
    LinkLost = 0;
    // With the flag still set, WriteSock would refuse early, so it is cleared to let the call
    // reach the closed peer. Error 32 is EPIPE.
    CaptureStdout();
    EXPECT_EQ(WriteSock(SockFd, buf, 48), -1);
    EXPECT_EQ(Captured(), "#E:WriteSock:32:Broken pipe\n");
    EXPECT_EQ(LinkLost, 1);
}

TEST_F(TcpLink, LossEndsAlgorithmProgramWithFailureLine) {
    // With ParentSide 0 a loss ends the process with status 1, and CurOp supplies the number
    // before the colon in the failure line.
    ParentSide = 0;
    close(pc);
    pc = -1;
    CurOp = 3;
    const std::string failinfo = std::string(getenv("BOARD_SIM_ROOT")) + "/tmp/failinfo";
    for (int write : {0, 1}) {
        boardrun::WriteFile(failinfo, "");
        char buf[48] = {};
        // The call exits in a child process, so the loss it records does not touch LinkLost here
        // and the second round starts with a working flag. The file is emptied each round so that
        // the WriteSock case cannot pass on ReadSock's line.
        EXPECT_EXIT(write ? WriteSock(SockFd, buf, 48) : ReadSock(SockFd, buf, 48),
                    testing::ExitedWithCode(1), "")
            << (write ? "WriteSock" : "ReadSock");
        EXPECT_EQ(boardrun::ReadFile(failinfo), "3:SERVER CLOSE OR ERR\n");
    }
}

// A listening server on a loopback address of this test's own.
struct Server {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    explicit Server(const char* ip) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, ip, &a.sin_addr);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd, 4);
        socklen_t len = sizeof a;
        // The port was left 0 in the bind, so the kernel picks a free one and it has to be read
        // back.
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Server() { close(fd); }
};

TEST(NetSetup, AddressTextsAreCheckedBeforeUse) {
    Server server("127.0.3.1");
    const struct {
        int parentSide;
        const char* local;
        const char* remote;
        int result;
        const char* line;
    } cases[] = {
        {1, "127.0.3.2", "127.0.3.1", 1, ""},
        {1, "1.2.3.256", "127.0.3.1", -1, "#E:InitNet1:"},
        {1, "", "127.0.3.1", -1, "#E:InitNet1:"},
        {1, "127.0.3.x", "127.0.3.1", -1, "#E:InitNet1:"},
        {1, "192.0.2.7", "127.0.3.1", -2, "#E:InitNet2:99:Cannot assign requested address"},
        {1, "127.0.3.3", "127.0.3.256", -3, "#E:InitNet 3:"},
        {0, "garbage", "127.0.3.1", 1, ""},  // an algorithm program binds nothing
        {0, "", "10.1.2", -3, "#E:InitNet 3:"},
    };
    for (const auto& c : cases) {
        ParentSide = c.parentSide;
        CaptureStdout();
        EXPECT_EQ(InitNet(c.local, 2000, c.remote, server.port, 0), c.result)
            << c.local << c.remote;
        std::string out = Captured();
        EXPECT_EQ(out.rfind("#D:InitNet block\n", 0), 0u) << out;
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        if (c.result == -1 || c.result == -3) {
            EXPECT_NE(out.find("bad "), std::string::npos) << out;
        }
        // InitNet leaves its socket in SockFd even without a connection. Closing it keeps
        // descriptors from piling up and frees the local address and port.
        if (SockFd >= 0) close(SockFd);
        SockFd = -1;
    }
    ParentSide = 0;
}

TEST(NetSetup, ConnectNetReachesTheServerFromPort2000) {
    Server server("127.0.3.4");
    ParentSide = 1;
    ASSERT_EQ(InitNet("127.0.3.5", 2000, "127.0.3.4", server.port, 1), 1);
    int r = -1;
    // Capture starts after InitNet, which prints a line of its own.
    CaptureStdout();
    // On a non-blocking socket the connection completes in the background, so -1 means try again.
    // 200 tries with 5 ms pauses allow about a second.
    for (int i = 0; i < 200 && r == -1; ++i) {
        r = ConnectNet();
        if (r == -1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(Captured(), "") << "in-progress tries print nothing";
    EXPECT_EQ(r, 0);
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    // The kernel completes the connection from the listen queue, so one thread can connect first
    // and accept afterwards. The peer address then shows that the local bind took effect.
    int accepted = accept(server.fd, reinterpret_cast<sockaddr*>(&peer), &len);
    ASSERT_GE(accepted, 0);
    char ip[16];
    EXPECT_STREQ(inet_ntop(AF_INET, &peer.sin_addr, ip, sizeof ip), "127.0.3.5");
    EXPECT_EQ(ntohs(peer.sin_port), 2000);
    close(accepted);
    close(SockFd);

    // Nobody listening: refused, with its line.
    int freePort = server.port;
    // Closing the listener leaves a port that was just in use with nobody on it, so the blocking
    // connect is refused with error 111, ECONNREFUSED.
    close(server.fd);
    server.fd = -1;
    ParentSide = 0;
    ASSERT_EQ(InitNet("", 0, "127.0.3.4", freePort, 0), 1);
    CaptureStdout();
    EXPECT_EQ(ConnectNet(), -1);
    EXPECT_EQ(Captured(), "#D:Connecting errno:111 Connection refused\n");
    close(SockFd);
    SockFd = -1;
}

}  // namespace
