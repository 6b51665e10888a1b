#include "framework/lcd.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/driver.h"
#include "framework/windows.h"
#include "pcpeer.h"
#include "platform.h"
#include "sim.h"

namespace {

// The LCD node of this test process's board, read back as the four lines of the display.
class Lcd : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::System("mknod /dev/lcd c 55 0");  // "File exists" after the first test
        LcdFd = plat::Open("/dev/lcd", O_RDWR);
        ASSERT_GE(LcdFd, 0);
        WorkMode = 1;
        HwVersion = 0;
        plat::Ioctl(LcdFd, 1, 0);
    }
    void TearDown() override {
        plat::Close(LcdFd);
        LcdFd = -1;
        WorkMode = HwVersion = 0;
    }
    std::array<std::string, 4> Lines() const { return pcpeer::Peer(sim::Root()).LcdLines(); }
};

TEST_F(Lcd, TextIsUpperCasedAndCutToOneLine) {
    const char* original = "erase";
    char text[] = "erase";
    LcdText(84, text);
    EXPECT_STREQ(text, original) << "the caller's text stays";
    // From position 10 on, line 1's end runs on into line 3: characters 21 to 30 would show
    // at line 3's columns 10 to 19.
    LcdText(10, "abcdefghijklmnopqrstuvwxyz0123");
    LcdHex(64, 0x0A);
    LcdWrite(70, "mixed Case", 5);
    const auto lines = Lines();
    EXPECT_EQ(lines[0], "          ABCDEFGHIJ");
    EXPECT_EQ(lines[1], "0A    mixed         ");
    EXPECT_EQ(lines[2], "KLMNOPQRST          ");
    EXPECT_EQ(lines[3], "ERASE               ");
}

TEST_F(Lcd, NothingIsWrittenInTheTesterModeOrOnTheLanBoard) {
    for (auto [mode, hw] : {std::pair{300, 0}, std::pair{1, 2}}) {
        WorkMode = mode;
        HwVersion = hw;
        LcdText(0, "text");
        LcdHex(3, 0xAB);
        LcdWrite(64, "write", 5);
        for (const auto& line : Lines()) EXPECT_EQ(line, std::string(20, ' ')) << mode;
    }
}

TEST_F(Lcd, ClearIsSkippedOnlyInTheTesterMode) {
    LcdText(0, "kept");
    WorkMode = 300;
    LcdClear();
    EXPECT_EQ(Lines()[0], "KEPT                ");
    WorkMode = 1;
    HwVersion = 2;  // no LCD, but the clear is still issued
    LcdClear();
    EXPECT_EQ(Lines()[0], std::string(20, ' '));
}

TEST(CaseChange, OnlyAsciiLettersChangeInPlace) {
    char text[] = "aZ09 _\xE4\xC4z";
    EXPECT_EQ(StrUpper(text), text);
    EXPECT_STREQ(text, "AZ09 _\xE4\xC4Z");
    EXPECT_EQ(StrLower(text), text);
    EXPECT_STREQ(text, "az09 _\xE4\xC4z");
}

}  // namespace
