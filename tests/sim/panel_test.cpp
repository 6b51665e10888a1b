#include <fcntl.h>
#include <gtest/gtest.h>

#include "pcpeer.h"
#include "platform.h"
#include "sandbox_fixture.h"

namespace {

using simtest::SandboxRoot;

int OpenPanelNode(const char* path, const char* numbers) {
    plat::System((std::string("mknod ") + path + " c " + numbers).c_str());
    return plat::Open(path, O_RDWR);
}

void WriteAt(int lcd, int position, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        plat::Ioctl(lcd, 2, position + static_cast<int>(i));
        plat::Ioctl(lcd, 4, static_cast<unsigned char>(text[i]));
    }
}

TEST(Lcd, PositionsMapToTheFourLinesAsSeen) {
    pcpeer::Peer pc(SandboxRoot());
    int lcd = OpenPanelNode("/dev/lcd", "55 0");
    ASSERT_GE(lcd, 0);
    ASSERT_EQ(plat::Ioctl(lcd, 1, 0), 0);
    WriteAt(lcd, 0, "TOP");
    WriteAt(lcd, 64, "SECOND");
    WriteAt(lcd, 23, "ERASE");
    WriteAt(lcd, 84 + 18, "XYZ");  // runs past the visible line into hidden memory
    WriteAt(lcd, 16, "ABCDEF");    // past line 1's end: continues at position 20 (line 3)
    auto lines = pc.LcdLines();
    EXPECT_EQ(lines[0], "TOP             ABCD");
    EXPECT_EQ(lines[1], "SECOND              ");
    EXPECT_EQ(lines[2], "EF ERASE            ");
    EXPECT_EQ(lines[3], "                  XY");

    // Controller instructions: set the address, write without explicit positions, clear.
    plat::Ioctl(lcd, 5, 0x80 | 64);
    plat::Ioctl(lcd, 4, 'Q');
    plat::Ioctl(lcd, 4, 'R');
    EXPECT_EQ(pc.LcdLines()[1].substr(0, 3), "QRC");
    plat::Ioctl(lcd, 5, 0x08);  // display off
    EXPECT_EQ(pc.LcdLines()[0], std::string(20, ' '));
    plat::Ioctl(lcd, 5, 0x0C);
    plat::Ioctl(lcd, 5, 0x01);
    EXPECT_EQ(pc.LcdText(), std::string(20, ' ') + "\n" + std::string(20, ' ') + "\n" +
                                std::string(20, ' ') + "\n" + std::string(20, ' '));
    EXPECT_EQ(plat::Ioctl(lcd, 9, 0), -1);
}

TEST(Keys, QueuedPressesReachOneReadEachWithAReleaseBetween) {
    pcpeer::Peer pc(SandboxRoot());
    int key = OpenPanelNode("/dev/key", "56 0");
    ASSERT_GE(key, 0);
    EXPECT_EQ(plat::Ioctl(key, 1, 0), 63);
    ASSERT_TRUE(pc.PressKey(31));
    ASSERT_TRUE(pc.PressKey(62));
    // A child program (the algorithm in mode 2) reads the same keypad.
    int status = simtest::InChild([] {
        int fd = plat::Open("/dev/key", O_RDWR);
        return plat::Ioctl(fd, 1, 0);
    });
    EXPECT_EQ(status, 31);
    EXPECT_EQ(plat::Ioctl(key, 1, 0), 63);
    EXPECT_EQ(plat::Ioctl(key, 1, 0), 62);
    EXPECT_EQ(plat::Ioctl(key, 1, 0), 63);
    EXPECT_EQ(plat::Ioctl(key, 1, 0), 63);

    pc.HoldKey(55, 10000);
    EXPECT_EQ(plat::Ioctl(key, 1, 0), 55);
    EXPECT_EQ(plat::Ioctl(key, 1, 0), 55);
    pc.HoldKey(55, 0);
    EXPECT_EQ(plat::Ioctl(key, 1, 0), 63);

    EXPECT_EQ(plat::Ioctl(key, 3, 123456), 0);
    EXPECT_NE(
        simtest::ReadFile(SandboxRoot() + "/.board/nodes.log").find("/dev/key ioctl 3 123456"),
        std::string::npos);
}

}  // namespace
