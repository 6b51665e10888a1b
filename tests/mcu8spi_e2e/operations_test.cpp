// mcu8_spi against the 8051 serial-programming model with the PC on the USB link: what the chip
// holds after each operation, what the PC got, and what the chip counted.
#include <gtest/gtest.h>

#include "byte_compare.h"
#include "mcu8_job.h"
#include "random_bytes.h"

namespace {

int Count(const std::vector<std::string>& records, const std::string& prefix) {
    int n = 0;
    for (const auto& r : records) n += r.rfind(prefix, 0) == 0;
    return n;
}

// Program erases the chip first (the old contents would survive a program alone), writes 12
// KiB of code and 2 KiB of EEPROM from buffer address 0 and the user fuses; Verify and Read
// agree.
TEST(Mcu8Spi, ProgramVerifyRead) {
    Mcu8Job job;
    job.SetMemory(Bytes(12 * 1024, 0x00), Bytes(2048, 0x00), Bytes(64, 0x00));
    ProgramResult r = job.Run(kOpProgram);
    ASSERT_EQ(r.status, 5) << r.out << job.board.FailInfo();
    EXPECT_EQ(FirstDifference(job.Code(), Slice(job.buffer, 0, 0x3000)), "same");
    EXPECT_EQ(FirstDifference(job.Eeprom(), Slice(job.buffer, 0x3000, 0x800)), "same");
    EXPECT_EQ(job.UserSignature(), Bytes(64, 0xFF)) << "erased with the rest";
    EXPECT_EQ(job.Header().fuses, 0x05);
    EXPECT_TRUE(r.Has("131/0/0"));
    EXPECT_EQ(Count(r.records, "132/512/"), 24);
    EXPECT_EQ(Count(r.records, "132/64/"), 32);
    EXPECT_TRUE(r.Has("145/100/"));
    const mcu8isp::Counters c = job.Counters();
    EXPECT_EQ(c.chipErases, 1u);
    EXPECT_EQ(c.codePages, 192u);
    EXPECT_EQ(c.eepromPages, 64u);
    EXPECT_EQ(c.whileBusy, 0u) << "every write waited for";

    r = job.Run(kOpVerify);
    EXPECT_EQ(r.status, 5) << job.board.FailInfo();
    r = job.Run(kOpRead);
    ASSERT_EQ(r.status, 5) << job.board.FailInfo();
    EXPECT_TRUE(r.Has("131/0/0"));
    EXPECT_EQ(FirstDifference(r.readBack, Slice(job.buffer, 0, kAreaBytes)), "same");
}

// The user signature at buffer address 0x3800: written byte by byte, read back, verified.
TEST(Mcu8Spi, UserSignatureRoundTrip) {
    Mcu8Job job;
    const Bytes signature = Slice(job.buffer, 0x3800, 64);
    ProgramResult r = job.Run(kOpProgramSgn);
    ASSERT_EQ(r.status, 5) << job.board.FailInfo();
    EXPECT_TRUE(r.Has("131/0/3800"));
    EXPECT_EQ(job.UserSignature(), signature);
    r = job.Run(kOpReadSgn);
    ASSERT_EQ(r.status, 5);
    EXPECT_TRUE(r.Has("131/0/3800"));
    EXPECT_EQ(r.readBack, signature);
    EXPECT_EQ(job.Run(kOpVerifySgn).status, 5) << job.board.FailInfo();
}

// Security writes the lock bits: bit 1 keeps writes out, bit 2 reads; Erase clears them and the
// memory, and BlankCheck then passes.
TEST(Mcu8Spi, LockBitsAndErase) {
    Mcu8Job job;
    ASSERT_EQ(job.Run(kOpProgram).status, 5);
    job.param.ConfigBlock[0] = 0x02;
    ASSERT_EQ(job.Run(kOpSecurity).status, 5);
    EXPECT_EQ(job.Header().lock, 0x02);
    ASSERT_EQ(job.Run(kOpProgramSgn).status, 5);
    EXPECT_EQ(job.UserSignature(), Bytes(64, 0xFF)) << "writes refused";
    EXPECT_EQ(job.Counters().refusedLocked, 64u);

    job.param.ConfigBlock[0] = 0x04;
    ASSERT_EQ(job.Run(kOpSecurity).status, 5);
    EXPECT_EQ(job.Header().lock, 0x06) << "lock bits only add up";
    EXPECT_EQ(job.Run(kOpVerify).status, 1) << "reads refused";
    EXPECT_EQ(job.board.FailInfo(), "4:000000-0000-0000\n");

    ASSERT_EQ(job.Run(kOpErase).status, 5);
    EXPECT_EQ(job.Header().lock, 0x00);
    EXPECT_EQ(job.Code(), Bytes(12 * 1024, 0xFF));
    EXPECT_EQ(job.Run(kOpBlankCheck).status, 5) << job.board.FailInfo();
}

// ReadId compares signature bytes 0x30 and 0x31, prints its line and leaves the chip powered.
TEST(Mcu8Spi, ReadIdMatches) {
    Mcu8Job job;
    const ProgramResult r = job.Run(kOpReadId);
    ASSERT_EQ(r.status, 5) << job.board.FailInfo();
    EXPECT_NE(r.out.find("OK,Read Id \n"), std::string::npos);
    EXPECT_EQ(job.Counters().enables, 1u);
}

// A strict chip takes nothing while busy: the program's fixed waits outlast every write.
TEST(Mcu8Spi, StrictChipTakesEveryWrite) {
    Mcu8Job job("target.strict = 1\n");
    ASSERT_EQ(job.Run(kOpProgram).status, 5) << job.board.FailInfo();
    EXPECT_EQ(job.Counters().ignoredBusy, 0u);
    EXPECT_EQ(job.Run(kOpVerify).status, 5) << job.board.FailInfo();
    // A part slower than the 5 ms wait loses every other page on a strict chip.
    Mcu8Job slow("target.strict = 1\ntarget.tpage = 6000\n");
    ASSERT_EQ(slow.Run(kOpProgram).status, 5);
    EXPECT_GT(slow.Counters().ignoredBusy, 0u);
    EXPECT_EQ(slow.Run(kOpVerify).status, 1);
    EXPECT_EQ(slow.board.FailInfo(), "4:000040-0000-0000\n");
}

}  // namespace
