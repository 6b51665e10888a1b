// eeprom_i2c_addr8 and eeprom_i2c_addr16 against the I2C EEPROM model: what the chip holds after
// Program, what the PC gets from Read, and what the model counted on the bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "byte_compare.h"
#include "eeprom_job.h"
#include "random_bytes.h"

namespace {

using enum EepromProgram;

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Whole chips from 128 bytes to 64 KiB in page writes of their page size, and verified (the
// largest one by its memory: its random reads are the benchmark's). The chips smaller than a
// 512-byte piece get nothing past their end: the 128-byte one would wrap onto its start, the
// 256-byte one would be addressed with block bit A0 and not answer.
TEST(Eeprom, PageWriteOfEachSize) {
    const struct {
        EepromProgram program;
        const char* preset;
        bool verify;
    } cases[] = {
        {kAddr8, "addr8-128", true}, {kAddr8, "addr8-256", true},  {kAddr8, "addr8-512", true},
        {kAddr8, "addr8-2k", true},  {kAddr16, "addr16-4k", true}, {kAddr16, "addr16-64k", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        EepromJob job(c.program, c.preset);
        ProgramResult r = job.Run(kOpProgram);
        ASSERT_EQ(r.status, 5) << r.out << job.board.FailInfo();
        EXPECT_EQ(FirstDifference(job.Memory(), job.image), "same");
        const i2ceeprom::Counters counts = job.Counters();
        EXPECT_EQ(counts.writeCycles, job.preset.size / job.preset.pageBytes);
        EXPECT_EQ(counts.bytesWritten, job.preset.size);
        EXPECT_TRUE(r.Has("145/100/"));
        if (!c.verify) continue;
        r = job.Run(kOpVerify);
        EXPECT_EQ(r.status, 5) << job.board.FailInfo();
    }
}

// Byte write: a fixed 10 ms after each byte (write mode 1) or the acknowledge poll.
TEST(Eeprom, Addr8ByteWriteModes) {
    for (const int mode : {1, 0}) {
        SCOPED_TRACE(mode);
        EepromJob job(kAddr8, "addr8-128");
        job.param.ParamWords[0] = 0;
        job.param.ParamBytes[1] = static_cast<uint8_t>(mode);
        const ProgramResult r = job.Run(kOpProgram);
        ASSERT_EQ(r.status, 5) << job.board.FailInfo();
        EXPECT_EQ(FirstDifference(job.Memory(), job.image), "same");
        const i2ceeprom::Counters c = job.Counters();
        EXPECT_EQ(c.writeCycles, 128u);
        if (mode == 1)
            EXPECT_EQ(c.busyPolls, 0u) << "10 ms outlast the write cycle";
        else
            EXPECT_GT(c.busyPolls, 0u) << "the poll meets the chip busy";
    }
}

// A page write of a size that ends inside a page: the last page stops at the size.
TEST(Eeprom, PageWriteStopsAtTheSize) {
    EepromJob job(kAddr16, "addr16-4k");
    job.SetSize(1000);
    ASSERT_EQ(job.Run(kOpProgram).status, 5) << job.board.FailInfo();
    Bytes want(4096, 0xFF);
    std::copy_n(job.image.begin(), 1000, want.begin());
    EXPECT_EQ(FirstDifference(job.Memory(), want), "same");
    EXPECT_EQ(job.Counters().writeCycles, 32u) << "31 pages of 32 bytes and one of 8";
}

// eeprom_i2c_addr16 takes its size from area 0's end: 0x7FFF gives 0x8000 bytes.
TEST(Eeprom, Addr16SizeFromTheAreaEnd) {
    EepromJob job(kAddr16, "addr16-64k");
    job.param.AreaEnd[0] = 0x7FFF;
    job.param.AreaLength[0] = 0;
    const ProgramResult r = job.Run(kOpProgram);
    ASSERT_EQ(r.status, 5) << job.board.FailInfo();
    int pieces = 0;
    for (const std::string& rec : r.records) pieces += rec == "132/512/";
    EXPECT_EQ(pieces, 64);
    Bytes want(0x10000, 0xFF);
    std::copy_n(job.image.begin(), 0x8000, want.begin());
    EXPECT_EQ(FirstDifference(job.Memory(), want), "same");
    EXPECT_EQ(job.Counters().bytesWritten, 0x8000u);
}

// Size 0: nothing read, compared or sent, but Read still sends its empty block.
TEST(Eeprom, SizeZero) {
    for (const EepromProgram program : {kAddr8, kAddr16}) {
        EepromJob job(program, program == kAddr8 ? "addr8-256" : "addr16-4k");
        job.SetSize(0);
        const ProgramResult read = job.Run(kOpRead);
        ASSERT_EQ(read.status, 5) << job.board.FailInfo();
        EXPECT_TRUE(read.Has("133/0/"));
        EXPECT_TRUE(read.readBack.empty());
        EXPECT_EQ(job.Run(kOpVerify).status, 5);
        EXPECT_EQ(job.Run(kOpBlankCheck).status, 5);
        const i2ceeprom::Counters c = job.Counters();
        EXPECT_EQ(c.selected + c.refused, 0u) << "no device byte on the bus";
    }
}

// eeprom_i2c_addr8 with a write form other than 0 and 1 does nothing, and says so by success.
TEST(Eeprom, Addr8OtherWriteFormDoesNothing) {
    EepromJob job(kAddr8, "addr8-256");
    job.param.ParamWords[0] = 2;
    const ProgramResult r = job.Run(kOpProgram);
    EXPECT_EQ(r.status, 5) << job.board.FailInfo();
    EXPECT_EQ(job.Counters().powerUps, 0u);
    EXPECT_EQ(job.Memory(), Bytes(256, 0xFF));
}

// One set-up for the whole AUTO run: the chip stays powered from handler to handler.
TEST(Eeprom, AutoSetsUpOnce) {
    for (const EepromProgram program : {kAddr8, kAddr16}) {
        EepromJob job(program, program == kAddr8 ? "addr8-256" : "addr16-4k");
        job.SetMemory(RandomBytes(job.preset.size, 8));
        std::strncpy(job.param.AutoSeq, "132", sizeof job.param.AutoSeq);
        const ProgramResult r = job.Run("0");
        ASSERT_EQ(r.status, 5) << r.out << job.board.FailInfo();
        EXPECT_EQ(Count(r.out, "\t----  end init  ----\n"), 1);
        EXPECT_EQ(job.Counters().powerUps, 1u);
        EXPECT_EQ(FirstDifference(r.readBack, job.image), "same");
    }
}

}  // namespace
