// mcu8_spi in the file-based modes: the data comes from and goes back into the project file's
// buffer 0 at buffer address 0 (the user signature at 0x3800), not from wherever the file stood
// after the set-up read the parameter block.
#include <gtest/gtest.h>

#include "byte_compare.h"
#include "mcu8_job.h"
#include "random_bytes.h"

namespace {

TEST(Mcu8SpiFile, ProgramAndVerifyTakeTheProjectBuffer) {
    for (const char* tags : {"_m10_", "_m2_"}) {
        SCOPED_TRACE(tags);
        Mcu8Job job;
        job.StoreProject();
        ProgramResult r = job.Run(kOpProgram, tags);
        ASSERT_EQ(r.status, 5) << r.out << job.board.FailInfo();
        EXPECT_TRUE(r.records.empty()) << "nothing goes to the PC";
        EXPECT_EQ(FirstDifference(job.Code(), Slice(job.buffer, 0, 0x3000)), "same");
        EXPECT_EQ(FirstDifference(job.Eeprom(), Slice(job.buffer, 0x3000, 0x800)), "same");
        EXPECT_EQ(job.Run(kOpVerify, tags).status, 5) << job.board.FailInfo();

        // A byte of the project's buffer that the chip does not hold fails Verify.
        job.buffer[0x1234] ^= 0xFF;
        job.StoreProject();
        EXPECT_EQ(job.Run(kOpVerify, tags).status, 1);
        EXPECT_EQ(job.board.FailInfo(), "4:001200-0000-0000\n");
    }
}

TEST(Mcu8SpiFile, ReadWritesBackAtBufferAddressZero) {
    Mcu8Job job;
    const Bytes code = RandomBytes(0x3000, 41), eeprom = RandomBytes(0x800, 42);
    job.SetMemory(code, eeprom, Bytes(64, 0xFF));
    job.StoreProject();
    const Bytes before = job.ProjectBuffer();
    ASSERT_EQ(job.Run(kOpRead, "_m10__er1_").status, 5) << job.board.FailInfo();
    Bytes want = code;
    want.insert(want.end(), eeprom.begin(), eeprom.end());
    want.insert(want.end(), before.begin() + kAreaBytes, before.end());
    EXPECT_EQ(FirstDifference(job.ProjectBuffer(), want), "same") << "the signature bytes stay";
}

TEST(Mcu8SpiFile, UserSignatureAt0x3800) {
    Mcu8Job job;
    job.StoreProject();
    ASSERT_EQ(job.Run(kOpProgramSgn, "_m10_").status, 5) << job.board.FailInfo();
    EXPECT_EQ(job.UserSignature(), Slice(job.buffer, 0x3800, 64));
    ASSERT_EQ(job.Run(kOpVerifySgn, "_m10_").status, 5) << job.board.FailInfo();

    const Bytes other = RandomBytes(64, 43);
    job.SetMemory(job.Code(), job.Eeprom(), other);
    ASSERT_EQ(job.Run(kOpReadSgn, "_m10__er1_").status, 5);
    EXPECT_EQ(Slice(job.ProjectBuffer(), 0x3800, 64), other);
    EXPECT_EQ(FirstDifference(Slice(job.ProjectBuffer(), 0, 0x3800), Slice(job.buffer, 0, 0x3800)),
              "same");
}

}  // namespace
