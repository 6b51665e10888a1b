// pageflash_spi_264's register operations against the DataFlash model: sector protection and
// lockdown as the chip takes them, and the security register's user bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "byte_compare.h"
#include "pageflash_job.h"
#include "random_bytes.h"

namespace {

constexpr uint32_t kSectorBytes = 256 * 264;

// Protect writes the protection register; Read returns it in ConfigBlock bytes 0 and 4.
TEST(PageFlash, ProtectThenReadReturnsTheRegister) {
    PageFlashJob job;
    job.param.ConfigBlock[0] = 0xC3;  // sector 0a (the low bits are not the register's)
    job.param.ConfigBlock[4] = 0x45;  // sectors 1, 3 and 7
    ProgramResult r = job.Run(kOpProtect);
    ASSERT_EQ(r.status, 5) << job.board.FailInfo();
    const dataflash::NvRegisters nv = job.Registers();
    const uint8_t want[8] = {0xC3, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF};
    EXPECT_EQ(0, std::memcmp(nv.protection, want, sizeof want));

    job.param.ConfigBlock[0] = job.param.ConfigBlock[4] = 0;
    job.param.AreaLength[0] = 0;
    r = job.Run(kOpRead);
    ASSERT_EQ(r.status, 5) << job.board.FailInfo();
    ASSERT_FALSE(r.blocks.empty());
    const Bytes& config = r.blocks.back();
    ASSERT_EQ(config.size(), 64u);
    EXPECT_EQ(config[0], 0xC0);
    EXPECT_EQ(config[4], 0x45);
    EXPECT_EQ(config[2], 0x00) << "no sector locked down";
    EXPECT_EQ(config[6], 0x00);
}

// A protected sector refuses Erase and Program without a word; Verify names its first byte.
TEST(PageFlash, ProtectedSectorFailsVerifyAtItsStart) {
    PageFlashJob job;
    Bytes old = RandomBytes(dataflash::ArrayBytes(job.preset), 21);
    job.SetArray(old);
    job.param.ConfigBlock[4] = 0x02;  // sector 2
    ASSERT_EQ(job.Run(kOpProtect).status, 5);
    std::strncpy(job.param.AutoSeq, "524", sizeof job.param.AutoSeq);
    const ProgramResult r = job.Run("0");
    EXPECT_EQ(r.status, 1);
    const uint32_t at = 2 * kSectorBytes;
    char want[40];
    std::snprintf(want, sizeof want, "4:%06X-%04X-%04X\n", at, old[at], job.image[at]);
    EXPECT_EQ(job.board.FailInfo(), want);
    Bytes chip = job.image;
    std::copy_n(old.begin() + at, kSectorBytes, chip.begin() + at);
    EXPECT_EQ(FirstDifference(job.Array(), chip), "same") << "all but sector 2 programmed";
    EXPECT_EQ(job.Counters().refused, 256u * 2) << "its 32 blocks and 256 pages";
}

// Sector_Lockdown locks exactly the sectors ConfigBlock bytes 2 and 6 name, at the addresses
// of 264-byte pages; a locked sector then refuses Program.
TEST(PageFlash, LockdownTakesExactlyTheChosenSectors) {
    struct Case {
        const char* name;
        uint8_t byte2, byte6;
        std::array<uint8_t, 8> locked;
        unsigned frames;  // lockdown frames, each with its ready wait
    };
    const Case cases[] = {
        {"none", 0x00, 0x00, {}, 0},
        {"sector 0a", 0xC0, 0x00, {0xC0}, 1},
        {"sector 0b", 0x30, 0x00, {0x30}, 1},
        {"0a and 0b", 0xF0, 0x00, {0xF0}, 2},
        {"sector 1", 0x00, 0x01, {0x00, 0xFF}, 1},
        {"sectors 2 and 7", 0x00, 0x42, {0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF}, 2},
        {"half a pair", 0x80, 0x00, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageFlashJob job;
        job.param.ConfigBlock[2] = c.byte2;
        job.param.ConfigBlock[6] = c.byte6;
        const ProgramResult r = job.Run(kOpLockdown);
        ASSERT_EQ(r.status, 5) << job.board.FailInfo();
        const dataflash::NvRegisters nv = job.Registers();
        EXPECT_EQ(0, std::memcmp(nv.lockdown, c.locked.data(), c.locked.size()));
        EXPECT_EQ(job.Counters().frames, 1 + 2 * c.frames) << "the power-on status read too";
    }

    PageFlashJob job;
    job.param.ConfigBlock[6] = 0x01;
    ASSERT_EQ(job.Run(kOpLockdown).status, 5);
    job.param.AreaLength[0] = 2 * kSectorBytes;
    ASSERT_EQ(job.Run(kOpProgram).status, 5);
    Bytes want(dataflash::ArrayBytes(job.preset), 0xFF);
    std::copy_n(job.image.begin(), kSectorBytes, want.begin());
    EXPECT_EQ(FirstDifference(job.Array(), want), "same") << "sector 1 stays erased";
}

// The 64 user bytes: programmed once, read back into area 1, verified; the register takes no
// second program.
TEST(PageFlash, SecurityRegisterRoundTrip) {
    PageFlashJob job;
    ProgramResult r = job.Run(kOpProgSecReg);
    ASSERT_EQ(r.status, 5) << job.board.FailInfo();
    EXPECT_TRUE(r.Has("139/0/Security Register Region..."));
    EXPECT_TRUE(r.Has("131/1/0"));
    const dataflash::NvRegisters nv = job.Registers();
    EXPECT_EQ(Bytes(nv.security, nv.security + 64), job.security);

    r = job.Run(kOpReadSecReg);
    ASSERT_EQ(r.status, 5);
    EXPECT_EQ(r.readBack, job.security);
    EXPECT_EQ(job.Run(kOpVerifySecReg).status, 5) << job.board.FailInfo();

    const Bytes first = job.security;
    job.security[10] ^= 0x5A;
    ASSERT_EQ(job.Run(kOpProgSecReg).status, 5);
    r = job.Run(kOpVerifySecReg);
    EXPECT_EQ(r.status, 1);
    char want[40];
    std::snprintf(want, sizeof want, "11:00000A-%04X-%04X\n", first[10], job.security[10]);
    EXPECT_EQ(job.board.FailInfo(), want);
}

}  // namespace
