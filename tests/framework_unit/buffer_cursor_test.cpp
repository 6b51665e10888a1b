#include <gtest/gtest.h>

#include "framework/jobdata.h"
#include "framework/regs.h"
#include "framework/windows.h"
#include "memory_window.h"

namespace {

constexpr int kLast = 0x1fffff;

class BufferCursor : public ::testing::Test {
  protected:
    MemoryWindow buffer{GBufbaseAddr, regs::PHYS_DATABUF, regs::DATABUF_SIZE};
    void SetUp() override { BufCursor = 0; }
};

TEST_F(BufferCursor, ValuesAreLittleEndianAndAdvanceByWidth) {
    const uint8_t bytes[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    std::copy(std::begin(bytes), std::end(bytes), buffer.data());
    EXPECT_EQ(GetByte(), 0x11);
    EXPECT_EQ(GetHalf(), 0x3322);
    EXPECT_EQ(GetWord(), 0x77665544u);
    EXPECT_EQ(BufCursor, 7);

    BufCursor = 0;
    PutWord(0xA1B2C3D4);
    PutHalf(0x12345);  // only the low 16 bits
    PutByte(0x1FF);
    EXPECT_EQ(BufCursor, 7);
    const uint8_t want[] = {0xD4, 0xC3, 0xB2, 0xA1, 0x45, 0x23, 0xFF};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(buffer.data()[i], want[i]) << i;
}

TEST_F(BufferCursor, ReadsAtTheEndGiveZeroPastIt) {
    buffer.data()[kLast - 1] = 0xAB;
    buffer.data()[kLast] = 0xCD;

    BufCursor = kLast;
    EXPECT_EQ(GetByte(), 0xCD);  // the last byte
    EXPECT_EQ(GetByte(), 0);     // past the end
    EXPECT_EQ(BufCursor, kLast + 1);

    BufCursor = kLast - 1;
    EXPECT_EQ(GetHalf(), 0xCDAB);  // ends exactly at the last byte

    const struct {
        int cursor;
        int width;
    } runsPast[] = {{kLast, 2}, {kLast - 2, 4}, {kLast, 4}};
    for (const auto& c : runsPast) {
        BufCursor = c.cursor;
        const uint32_t v = c.width == 2 ? GetHalf() : GetWord();
        EXPECT_EQ(v, 0u) << c.cursor << '/' << c.width;
    }

    for (int cursor : {kLast + 1, 0x7fffffff, -1}) {
        BufCursor = cursor;
        EXPECT_EQ(GetByte(), 0) << cursor;
        EXPECT_EQ(BufCursor, cursor) << "a cursor outside the buffer stays";
    }
}

TEST_F(BufferCursor, WritesThatWouldLeaveTheBufferAreIgnored) {
    BufCursor = kLast - 1;
    PutWord(0xFFFFFFFF);  // two bytes before the end: ignored
    EXPECT_EQ(BufCursor, kLast - 1);
    EXPECT_EQ(buffer.data()[kLast - 1], 0);
    EXPECT_EQ(buffer.data()[kLast], 0);

    PutHalf(0xBEEF);  // fits exactly
    EXPECT_EQ(BufCursor, kLast + 1);
    EXPECT_EQ(buffer.data()[kLast], 0xBE);

    PutByte(0x55);  // past the end
    EXPECT_EQ(BufCursor, kLast + 1);
}

}  // namespace
