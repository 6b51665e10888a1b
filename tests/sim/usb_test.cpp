#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>

#include <cstring>
#include <numeric>
#include <thread>
#include <vector>

#include "pcpeer.h"
#include "platform.h"
#include "sandbox_fixture.h"

namespace {

using simtest::SandboxRoot;

int OpenNode(const char* path) {
    std::string mk = std::string("mknod ") + path + " c 52 1";
    plat::System(mk.c_str());
    return plat::Open(path, O_RDWR | O_SYNC);
}

std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245 + 12345;
        v[i] = static_cast<uint8_t>(seed >> 16);
    }
    return v;
}

TEST(UsbCmd, ReadsNeverBlockAndCommandsKeepTheirOrder) {
    pcpeer::Peer pc(SandboxRoot());
    int fd = OpenNode("/dev/usbcmd");
    ASSERT_GE(fd, 0);
    uint8_t rec[32];
    EXPECT_EQ(plat::Read(fd, rec, sizeof rec), 0) << "no command waiting";

    ASSERT_TRUE(pc.SendCommand(7, 1, 2, "first"));
    ASSERT_TRUE(pc.SendCommand(8, -1, 0x7FFFFFFF, "a text longer than twenty characters"));
    ASSERT_EQ(plat::Read(fd, rec, sizeof rec), 32);
    pcpeer::CommandRecord first;
    memcpy(&first, rec, sizeof first);
    EXPECT_EQ(first.Id, 7);
    EXPECT_EQ(first.P2, 2);
    EXPECT_STREQ(first.Text, "first");
    // A short read still takes the whole record.
    ASSERT_EQ(plat::Read(fd, rec, 12), 12);
    pcpeer::CommandRecord second{};
    memcpy(&second, rec, 12);
    EXPECT_EQ(second.Id, 8);
    EXPECT_EQ(second.P1, -1);
    EXPECT_EQ(plat::Read(fd, rec, sizeof rec), 0);
    EXPECT_EQ(plat::Ioctl(fd, 4, 0), 0);
}

TEST(UsbCmd, RecordsFromBothProgramsReachThePcWhole) {
    pcpeer::Peer pc(SandboxRoot());
    int fd = OpenNode("/dev/usbcmd");
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(pc.ReceiveRecord(0)) << "nothing sent yet";
    constexpr int kEach = 2000;  // more than the ring holds: writers wait for the PC
    auto send = [&](int base) {
        for (int i = 0; i < kEach; ++i) {
            pcpeer::MessageRecord m{};
            m.Code = base;
            m.Value = i;
            snprintf(m.Text, sizeof m.Text, "%d/%d", base, i);
            if (plat::Write(fd, &m, sizeof m) != 48) return 1;
        }
        return 0;
    };
    pid_t child = fork();
    if (child == 0) _exit(send(131));
    int parentDone = -1;
    std::thread parent([&] { parentDone = send(130); });
    int next[2] = {0, 0};
    for (int n = 0; n < 2 * kEach; ++n) {
        auto m = pc.ReceiveRecord(5000);
        ASSERT_TRUE(m) << n;
        ASSERT_TRUE(m->Code == 130 || m->Code == 131);
        int& expected = next[m->Code - 130];
        ASSERT_EQ(m->Value, expected);
        ASSERT_EQ(m->TextString(), std::to_string(m->Code) + "/" + std::to_string(expected));
        ++expected;
    }
    parent.join();
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(parentDone, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(pc.ReceiveRecord(0));
}

// The record ring's size is no multiple of a record, so going round it more than once puts
// records across its end: each still arrives whole.
TEST(UsbCmd, RecordsAcrossTheRingsEndArriveWhole) {
    pcpeer::Peer pc(SandboxRoot());
    int fd = OpenNode("/dev/usbcmd");
    ASSERT_GE(fd, 0);
    constexpr int kRecords = 12000;  // 576000 bytes: the 256 KiB ring more than twice round
    for (int i = 0; i < kRecords; ++i) {
        pcpeer::MessageRecord m{};
        m.Code = 139;
        m.Value = i;
        snprintf(m.Text, sizeof m.Text, "record %d", i);
        ASSERT_EQ(plat::Write(fd, &m, sizeof m), 48);
        auto got = pc.ReceiveRecord(5000);
        ASSERT_TRUE(got) << i;
        ASSERT_EQ(got->Code, 139) << i;
        ASSERT_EQ(got->Value, i);
        ASSERT_EQ(got->TextString(), "record " + std::to_string(i));
    }
    EXPECT_FALSE(pc.ReceiveRecord(0));
}

void OnAlarm(int) {}

TEST(UsbDat, ABlockReadWaitsForTheWholeBlockThroughSignals) {
    const std::string& root = SandboxRoot();
    pcpeer::Peer pc(root);
    const size_t kBlock = 20 * 1024 * 1024 + 123;  // more than the ring: wraps several times
    std::vector<uint8_t> sent = Pattern(kBlock, 1);
    pid_t child = fork();
    if (child == 0) {
        struct sigaction sa {};
        sa.sa_handler = OnAlarm;  // no SA_RESTART: the wait itself must carry on
        sigaction(SIGALRM, &sa, nullptr);
        itimerval every{{0, 2000}, {0, 2000}};
        setitimer(ITIMER_REAL, &every, nullptr);
        int fd = OpenNode("/dev/usbdat");
        std::vector<uint8_t> got(kBlock);
        if (plat::Read(fd, got.data(), got.size()) != static_cast<ssize_t>(kBlock)) _exit(2);
        // Echo it back in one write; the PC reads it in pieces.
        if (plat::Write(fd, got.data(), got.size()) != static_cast<ssize_t>(kBlock)) _exit(3);
        _exit(0);
    }
    usleep(20000);
    ASSERT_EQ(pc.SendData(std::span(sent).first(1000)), 1000u);
    usleep(20000);  // the child is still waiting for the rest
    ASSERT_EQ(pc.SendData(std::span(sent).subspan(1000)), kBlock - 1000);
    std::vector<uint8_t> back(kBlock);
    size_t got = 0;
    while (got < kBlock) {
        size_t n =
            pc.ReceiveData(std::span(back).subspan(got, std::min<size_t>(kBlock - got, 777777)));
        ASSERT_GT(n, 0u);
        got += n;
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(back == sent);
}

TEST(UsbDat, PcSideTimesOutWithWhatArrived) {
    pcpeer::Peer pc(SandboxRoot());
    int fd = OpenNode("/dev/usbdat");
    ASSERT_GE(fd, 0);
    std::vector<uint8_t> block = Pattern(100, 2);
    ASSERT_EQ(plat::Write(fd, block.data(), 60), 60);
    std::vector<uint8_t> got(100);
    EXPECT_EQ(pc.ReceiveData(got, 50), 60u);
    EXPECT_TRUE(std::equal(block.begin(), block.begin() + 60, got.begin()));
    EXPECT_EQ(plat::Ioctl(fd, 1, 1), 1) << "default status value";
}

}  // namespace
