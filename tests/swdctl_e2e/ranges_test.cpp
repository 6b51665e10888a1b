// Lengths the handlers cannot take, refused before any target traffic with the chip left as it
// was; and the any-length ranges of the flash-from-0 programs' Read, Verify and BlankCheck.
#include <gtest/gtest.h>

#include "ctl_board.h"

namespace {

TEST(Ranges, RefusedBeforeAnyTraffic) {
    const struct {
        const CtlProgram& program;
        int op;
        int64_t length0, length1;
        const char* failInfo;
    } cases[] = {
        {HalfWord(), 2, 0x800, 0, "2:Range not in 4K blocks\n"},
        {HalfWord(), 3, 0x200, 0, "3:Range not in 1K blocks\n"},
        {HalfWord(), 4, 0xC00 + 4, 0, "4:Range not in 1K blocks\n"},
        {HalfWord(), 6, 0x200, 0, "6:Range not in 1K blocks\n"},
        {HalfWord(), 2, 0x201000, 0, "2:Range exceeds buffer\n"},
        {Eeprom(), 2, 0x1000, 0, "2:Range not in 8K blocks\n"},
        {Eeprom(), 3, 0x800, 0, "3:Range not in 4K blocks\n"},
        {Eeprom(), 4, 0x800, 0, "4:Range not in 4K blocks\n"},
        {Eeprom(), 5, 0x800, 0, "5:Range not in 4K blocks\n"},
        {Eeprom(), 7, 0x1000, 0x100, "7:Range not in 512 blocks\n"},
        {Eeprom(), 9, 0x1000, 0x300, "9:Range not in 512 blocks\n"},
        {Eeprom(), 2, 0x202000, 0, "2:Range exceeds buffer\n"},
        {KeyedCmd(), 2, 0x1004, 0, "2:Range not in 4K blocks\n"},
        {KeyedCmd(), 3, 0x200004, 0, "3:Range exceeds buffer\n"},
        {DirectWrite(), 2, 0x800, 0, "2:Range not in 4K blocks\n"},
        {DirectWrite(), 4, 0x200400, 0, "4:Range exceeds buffer\n"},
        {DirectWrite(), 6, 0, 0, "6:Range exceeds buffer\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program.name) + " op " + std::to_string(c.op));
        CtlBoard board(c.program);
        board.Box().WriteParam(CtlParam(c.program, c.length0, c.length1));
        const Bytes before = board.Region(kMainFlash);
        const ProbeResult r = board.Run(c.op);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(board.FailInfo(), c.failInfo);
        EXPECT_EQ(board.ClockEdges(), 0u) << "the target saw traffic";
        EXPECT_FALSE(r.Has("132/" + std::to_string(c.length0) + "/"));
        EXPECT_EQ(board.Region(kMainFlash), before);
    }
}

// Read, Verify and BlankCheck of the flash-from-0 programs end for a length that is no
// multiple of their 1 KiB block: the last block is read whole, but only the range is returned
// or compared, so a word just past it changes nothing.
TEST(Ranges, AnyLengthReadVerifyBlankCheck) {
    constexpr int64_t kLength = 0x523;
    for (const CtlProgram* program : {&KeyedCmd(), &DirectWrite()}) {
        SCOPED_TRACE(program->name);
        CtlBoard board(*program);
        const Bytes image = PatternData(0, 0, 0x800);
        board.SetRegion(kMainFlash, 0, image);
        board.Box().WriteParam(CtlParam(*program, kLength));
        const ProbeResult read = board.Run(3);
        ASSERT_EQ(read.status, 5) << board.FailInfo();
        ASSERT_EQ(read.blocks.size(), 1u);
        EXPECT_EQ(read.blocks[0], Bytes(image.begin(), image.begin() + kLength));
        EXPECT_EQ(board.Run(4).status, 5) << board.FailInfo();
        // The last byte in range differs: the partial word is compared.
        board.SetRegion(kMainFlash, kLength - 1, {uint8_t(image[kLength - 1] ^ 1)});
        EXPECT_EQ(board.Run(4).status, 1);
        EXPECT_EQ(board.FailInfo().substr(0, 9), "4:000520-");

        CtlBoard blank(*program);
        blank.SetRegion(kMainFlash, kLength, {0x00});  // the first byte past the range
        blank.Box().WriteParam(CtlParam(*program, kLength));
        EXPECT_EQ(blank.Run(6).status, 5) << blank.FailInfo();
        blank.SetRegion(kMainFlash, kLength - 3, {0x12});  // the last word's first byte
        EXPECT_EQ(blank.Run(6).status, 1);
        EXPECT_EQ(blank.FailInfo(), "6:000400-FFFFFF12-FFFFFFFF\n");
    }
}

}  // namespace
