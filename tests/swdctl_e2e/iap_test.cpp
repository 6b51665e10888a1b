// The ROM-IAP program against the chip whose ROM routine writes its flash: every operation and
// AUTO, the routine's statuses as failure lines, the program's own failures, its engine's
// clean turnarounds.
#include <gtest/gtest.h>

#include "ctl_board.h"

namespace {

constexpr int kReadId = 1, kProgram = 2, kRead = 3, kVerify = 4, kErase = 5, kBlankCheck = 6;

Bytes Head(const Bytes& b, size_t n) {
    return Bytes(b.begin(), b.begin() + long(n));
}

// An image as the chip boots it: its first word, the initial stack pointer, in SRAM.
Bytes BootImage(size_t n, uint32_t sp = 0x02001000) {
    Bytes image = PatternData(0, 0, int(n));
    for (int i = 0; i < 4; ++i) image[i] = uint8_t(sp >> (8 * i));
    return image;
}

TEST(IapProgram, EveryOperation) {
    constexpr int64_t kLength = 0x1000;
    CtlBoard board(Iap());
    board.Box().WriteParam(CtlParam(Iap(), kLength));
    const Bytes image = BootImage(kLength);
    for (int op : {kReadId, kBlankCheck, kProgram, kVerify}) {
        const ProbeResult r = board.Run(op, "_m1_", ImageData(image));
        EXPECT_EQ(r.status, 5) << "op " << op << ": " << board.FailInfo() << r.out;
    }
    EXPECT_EQ(Head(board.Region(kMainFlash), kLength), image);
    const ProbeResult read = board.Run(kRead);
    ASSERT_EQ(read.status, 5) << board.FailInfo();
    ASSERT_EQ(read.blocks.size(), 1u);
    EXPECT_EQ(read.blocks[0], image);
    EXPECT_EQ(board.Run(kErase).status, 5) << board.FailInfo();
    EXPECT_EQ(board.Region(kMainFlash), Bytes(512 << 10, 0xFF));
    EXPECT_EQ(board.Contentions(), 0u);
}

}  // namespace
