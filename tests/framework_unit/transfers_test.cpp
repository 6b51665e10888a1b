#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "framework/driver.h"
#include "framework/jobdata.h"
#include "framework/params.h"
#include "framework/regs.h"
#include "link_pair.h"
#include "memory_window.h"

namespace {

constexpr int kMaxBlock = 0x200000;

class RemoteTransfers : public ::testing::Test {
  protected:
    LinkPair pc;
    MemoryWindow buffer{GBufbaseAddr, regs::PHYS_DATABUF, regs::DATABUF_SIZE};
    void SetUp() override { WorkMode = 1; }
    void TearDown() override { WorkMode = 0; }

    void ExpectRecord(int code, int value, const char* text) {
        const auto rec = pc.Record();
        ASSERT_TRUE(rec) << "record " << code;
        EXPECT_EQ(rec->Code, code);
        EXPECT_EQ(rec->Value, value);
        EXPECT_STREQ(rec->Text, text);
    }
};

TEST_F(RemoteTransfers, AddressThenDataWantedThenBlockLands) {
    SetBufAddr(0x1ABCDEF00LL, 3);
    ExpectRecord(kMsgDataAddr, 3, "1abcdef00");

    const uint8_t block[5] = {9, 8, 7, 6, 5};
    pc.SendData(block, sizeof block);
    BufCursor = 77;
    EXPECT_EQ(GetBuf(5), 5);
    ExpectRecord(kMsgDataWanted, 5, "");
    EXPECT_EQ(BufCursor, 0);
    EXPECT_EQ(GetByte(), 9);
    EXPECT_EQ(GetWord(), 0x05060708u);
}

TEST_F(RemoteTransfers, LengthsOutsideTheBufferMoveNothing) {
    for (int bad : {kMaxBlock + 1, -1}) {
        EXPECT_EQ(GetBuf(bad), -1) << bad;
        EXPECT_EQ(PutBuf(bad), -1) << bad;
    }
    EXPECT_FALSE(pc.Record());
    EXPECT_TRUE(pc.Data().empty());
}

TEST_F(RemoteTransfers, ReadBackAndConfigBlockGoToThePc) {
    PutHalf(0xBBAA);
    PutByte(0xCC);
    EXPECT_EQ(PutBuf(3), 0);
    ExpectRecord(kMsgDataFollows, 3, "");
    EXPECT_EQ(pc.Data(), (std::vector<uint8_t>{0xAA, 0xBB, 0xCC}));

    std::iota(std::begin(ConfigBlock), std::end(ConfigBlock), uint8_t{100});
    EXPECT_EQ(SendUserBlock(), 1);
    ExpectRecord(kMsgConfigFollows, 64, "");
    const auto sent = pc.Data();
    ASSERT_EQ(sent.size(), 64u);
    EXPECT_EQ(sent[0], 100);
    EXPECT_EQ(sent[63], 163);
}

// The project file stands in for the PC: blocks come from BufOffset + address.
class FileTransfers : public ::testing::Test {
  protected:
    MemoryWindow buffer{GBufbaseAddr, regs::PHYS_DATABUF, regs::DATABUF_SIZE};
    char path[32] = "/tmp/prjfile.XXXXXX";
    std::vector<uint8_t> content = std::vector<uint8_t>(300);

    void SetUp() override {
        WorkMode = 2;
        WriteBack = 0;
        std::iota(content.begin(), content.end(), uint8_t{0});
        PrjFd = ::mkstemp(path);
        ASSERT_GE(PrjFd, 0);
        ASSERT_EQ(::write(PrjFd, content.data(), content.size()), 300);
        PrjInf.BufOffset[2] = 0x100000100LL;  // only the low 32 bits count
    }
    void TearDown() override {
        ::close(PrjFd);
        ::unlink(path);
        PrjFd = -1;
        WorkMode = WriteBack = 0;
    }
    std::vector<uint8_t> FileNow() {
        std::vector<uint8_t> now(400);
        now.resize(static_cast<size_t>(::pread(PrjFd, now.data(), now.size(), 0)));
        return now;
    }
};

TEST_F(FileTransfers, GetBufReadsFromAreaOffsetToTheEnd) {
    SetBufAddr(0x100000010LL, 2);      // file offset 0x100 + 0x10 = 272
    EXPECT_EQ(GetBuf(kMaxBlock), 28);  // the largest block is accepted; the file ends first
    EXPECT_EQ(GetByte(), 16);
    EXPECT_EQ(GetBuf(kMaxBlock + 1), -1);
}

TEST_F(FileTransfers, PutBufWritesBackOnlyWhenAsked) {
    SetBufAddr(4, 2);
    PutWord(0xDDCCBBAA);
    EXPECT_EQ(PutBuf(4), 0);
    EXPECT_EQ(FileNow(), content) << "no write-back without the tag";

    WriteBack = 1;
    SetBufAddr(4, 2);
    EXPECT_EQ(PutBuf(4), 4);
    auto want = content;
    want[260] = 0xAA, want[261] = 0xBB, want[262] = 0xCC, want[263] = 0xDD;
    EXPECT_EQ(FileNow(), want);
    EXPECT_EQ(SendUserBlock(), -1);
}

}  // namespace
