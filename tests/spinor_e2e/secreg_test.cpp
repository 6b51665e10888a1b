// nor_spi_secreg (security registers in area 1), nor_spi_otp (the secured OTP region in area 1)
// and nor_spi_idselect (the ID form and status registers by the ParamBlock).
#include <gtest/gtest.h>

#include <algorithm>

#include "nor_job.h"
#include "random_bytes.h"

namespace {

constexpr const char* kOtpOps =
    "ReadId,Program,Read,Verify,BlankCheck,Erase,Protect,Unprotect,Program_otp,Read_otp,"
    "Verify_otp,BlankCheck_otp";
constexpr const char* kArrayOps = "ReadId,Program,Read,Verify,BlankCheck,Erase,Protect,Unprotect";
constexpr uint32_t kStart = 0x1000, kEnd = 0x3000;  // area 0, its length being its end

struct Program {
    const char* path;
    const char* preset;
    const char* ops;
    uint32_t otpStart;  // area 1
    int otpBytes;       // written and read by Program_otp and Read_otp
    int maker, device;  // of the first ID form: 0x9F, the maker, a byte not used, the device
};
const Program kSecreg{NOR_SECREG, "uniform16m", kOtpOps, 0x1000, 65, 0xEF, 0x18};
const Program kOtp{NOR_OTP, "rems2m_otp", kOtpOps, 0x0, 64, 0xC2, 0x15};
const Program kIdSelect{NOR_IDSELECT, "uniform16m", kArrayOps, 0, 0, 0xEF, 0x18};

struct Job : NorJob {
    explicit Job(const Program& p, const std::string& extra = "")
        : NorJob(p.path, {.target = "spinor", .preset = p.preset, .description = extra}, p.ops),
          chip(board) {
        param.AreaStart[0] = kStart;
        param.AreaLength[0] = kEnd;
        param.AreaStart[1] = p.otpStart;
        param.AreaLength[1] = p.otpStart + 0x100;
        param.IdMaker = p.maker;
        param.IdDevice = p.device;
    }
    // The OTP bytes as the chip holds them from area 1's start: register 1 of the security
    // registers, or the secured OTP region.
    Bytes Otp(const Program& p) const {
        const spinor::NvRegisters nv = chip.Nv();
        const uint8_t* at = p.otpBytes == 65 ? nv.secReg : nv.securedOtp + p.otpStart;
        return Bytes(at, at + (p.otpBytes == 65 ? 256 : 64));
    }
    void SetOtp(const Program& p, size_t offset, uint8_t value) const {
        spinor::NvRegisters nv = chip.Nv();
        (p.otpBytes == 65 ? nv.secReg : nv.securedOtp)[offset] = value;
        chip.PutNv(nv);
    }
    NorChip chip;
};

SparseImage Area(uint32_t at, const Bytes& bytes) {
    SparseImage image;
    image.pieces[at] = bytes;
    return image;
}

class NorSpiOtp : public ::testing::TestWithParam<Program> {};

// Program_otp writes its block from area 1's start (buffer byte start+0 at OTP address
// start+0) and nothing after it; Read_otp returns that block; Verify_otp passes.
TEST_P(NorSpiOtp, ProgramReadVerify) {
    const Program& p = GetParam();
    Job job(p);
    job.Run("1");  // the chip's files exist
    job.param.AreaLength[1] = p.otpStart + p.otpBytes;
    const Bytes data = RandomBytes(0x100, 3);
    job.SetAuto("9AB");
    const ProgramResult r = job.Run("0", AreaImages({{1, Area(p.otpStart, data)}}));
    ASSERT_EQ(r.status, 5) << r.out << job.board.FailInfo();
    Bytes want(job.Otp(p).size(), 0xFF);
    std::copy_n(data.begin(), p.otpBytes, want.begin());
    EXPECT_EQ(job.Otp(p), want);
    EXPECT_EQ(r.readBack, Bytes(data.begin(), data.begin() + p.otpBytes));
    for (const char* text : {"139/0/Program Secured OTP Memory", "139/0/Read Secured OTP Memory",
                             "139/0/Verify Secured OTP Memory"}) {
        EXPECT_TRUE(r.Has(text)) << text;
    }
}

// BlankCheck_otp looks at area 1 up to its length only (whatever area 0's length), and a
// failure ends the run: the name takes no blank-check retry.
TEST_P(NorSpiOtp, BlankCheckStopsAtTheLength) {
    const Program& p = GetParam();
    for (const bool inside : {false, true}) {
        SCOPED_TRACE(inside);
        Job job(p);
        job.Run("1");
        job.param.AreaLength[1] = p.otpStart + 0x30;
        job.SetOtp(p, inside ? 0x2F : 0x30, 0x00);
        job.SetAuto("C");
        job.param.BlankRetry = 1 | (6 << 1);
        const ProgramResult r = job.Run("0");
        EXPECT_TRUE(r.Has("139/0/Blank_Check Secured OTP Memory"));
        EXPECT_FALSE(r.Has("130/1/6")) << "no Erase in between";
        EXPECT_EQ(r.status, inside ? 1 : 5) << r.out;
        char line[32];
        std::snprintf(line, sizeof line, "12:%06X-0000-00FF\n", p.otpStart + 0x2F);
        EXPECT_EQ(job.board.FailInfo(), inside ? line : "");
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, NorSpiOtp, ::testing::Values(kSecreg, kOtp),
                         [](const auto& info) {
                             return info.param.otpBytes == 65 ? "Secreg" : "Otp";
                         });

// The array operations of all three programs: Erase, BlankCheck, Program and Verify in one AUTO
// run, then Read; nor_spi_otp returns no ConfigBlock.
class NorSpiSecregArray : public ::testing::TestWithParam<Program> {};

TEST_P(NorSpiSecregArray, AutoThenRead) {
    const Program& p = GetParam();
    Job job(p);
    job.Run("1");
    job.chip.Put(0, RandomBytes(0x8000, 7));
    const Bytes image = RandomBytes(kEnd - kStart, 8);
    job.SetAuto("6524");
    ProgramResult r = job.Run("0", AreaImages({{0, Area(kStart, image)}}));
    ASSERT_EQ(r.status, 5) << r.out << job.board.FailInfo();
    EXPECT_EQ(FirstDifference(job.chip.Get(kStart, image.size()), image), "same");
    EXPECT_EQ(job.chip.Get(0, kStart), Bytes(kStart, 0xFF));
    r = job.Run("3");
    ASSERT_EQ(r.status, 5) << r.out << job.board.FailInfo();
    EXPECT_EQ(r.readBack, image);
    EXPECT_EQ(r.blocks.size(), p.path == kOtp.path ? 1u : 2u) << "a ConfigBlock after the data";
}

INSTANTIATE_TEST_SUITE_P(Programs, NorSpiSecregArray, ::testing::Values(kSecreg, kOtp, kIdSelect),
                         [](const auto& info) {
                             return std::string(info.param.path == kSecreg.path ? "Secreg"
                                                : info.param.path == kOtp.path  ? "Otp"
                                                                                : "IdSelect");
                         });

// With ParamWords[1] = 0 nor_spi_secreg reads status register 1 only.
TEST(NorSpiSecreg, SecondStatusRegisterOnlyWithWord1) {
    for (const int word1 : {0, 1}) {
        SCOPED_TRACE(word1);
        Job job(kSecreg);
        job.Run("1");
        job.param.ParamWords[1] = word1;
        job.param.ParamWords[3] = 0x02;  // QE, set on this chip
        job.param.ConfigBlock[1] = 0x00;
        const ProgramResult r = job.Run("4");
        EXPECT_EQ(r.status, word1 ? 1 : 5) << job.board.FailInfo();
        EXPECT_EQ(r.Has("139/0/Configword Error"), word1 == 1);
        EXPECT_EQ(job.board.FailInfo(), word1 ? "4:000000-0000-0000\n" : "");
    }
}

// A security register whose SR2 lock bit is set keeps its bytes: the program is refused, so
// Program_otp ends as if it worked and Verify_otp reports the first byte.
TEST(NorSpiSecreg, LockedRegisterFailsVerifyOtp) {
    Job job(kSecreg);
    job.Run("1");
    spinor::NvRegisters nv = job.chip.Nv();
    nv.sr2 |= 0x08;  // the lock bit of register 1
    job.chip.PutNv(nv);
    const Bytes data = RandomBytes(0x100, 4);
    job.SetAuto("9B");
    const ProgramResult r = job.Run("0", AreaImages({{1, Area(kSecreg.otpStart, data)}}));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.Has("128/2/9")) << "Program_otp ended well";
    char line[32];
    std::snprintf(line, sizeof line, "11:001000-00FF-%04X\n", data[0]);
    EXPECT_EQ(job.board.FailInfo(), line);
    EXPECT_EQ(job.Otp(kSecreg), Bytes(256, 0xFF));
}

// Every nor_spi_otp handler leaves the secured OTP region at its end (0xC1): the chip stays
// powered between the operations of an AUTO run, and the array steps after Program_otp reach
// the array.
TEST(NorSpiOtpRegion, ArrayStepsAfterProgramOtp) {
    Job job(kOtp, "target.log = /tmp/nor.log\n");
    job.Run("1");
    const Bytes image = RandomBytes(kEnd - kStart, 5), otp = RandomBytes(64, 6);
    job.SetAuto("924");  // Program_otp, Program, Verify
    const ProgramResult r =
        job.Run("0", AreaImages({{0, Area(kStart, image)}, {1, Area(kOtp.otpStart, otp)}}));
    ASSERT_EQ(r.status, 5) << r.out << job.board.FailInfo();
    EXPECT_EQ(FirstDifference(job.chip.Get(kStart, image.size()), image), "same");
    EXPECT_EQ(job.Otp(kOtp), otp);
    const std::vector<std::string> log = FrameLog(job.board, "/tmp/nor.log");
    const auto enter = std::find(log.begin(), log.end(), "B1");
    ASSERT_NE(enter, log.end());
    EXPECT_EQ(std::find(enter, log.end(), "C1") - enter, 4) << "B1, 06, 02 .., 05 .., C1";
}

// The three ID forms of nor_spi_idselect (and a fourth that does nothing): form 2 reads one
// byte with 0xAB and compares it with IdMaker only.
TEST(NorSpiIdSelect, IdForms) {
    struct Case {
        int form;
        int maker, device;
        const char* failInfo;
        const char* console;
    };
    const Case cases[] = {
        {0, 0xEF, 0x18, "", "OK,Read Id "},
        {0, 0xEF, 0x40, "1:000000-00EF-0018\n", "Error: read ID error mfg:ef, dev:18,"},
        {1, 0xEF, 0x4018, "", "OK,Read Id "},
        {1, 0xEF, 0x18, "1:000000-00EF-4018\n", "Error: read ID error mfg:ef, dev:4018,"},
        {2, 0x17, 0x1234, "", "OK,Read Id "},
        {2, 0xEF, 0x18, "1:000000-0017-0000\n", "Error: read ID error mfg:17,"},
        {3, 0xEF, 0x18, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        Job job(kIdSelect);
        job.param.ParamWords[0] = c.form;
        job.param.IdMaker = c.maker;
        job.param.IdDevice = c.device;
        const ProgramResult r = job.Run("1");
        EXPECT_EQ(r.status, *c.failInfo ? 1 : 5);
        EXPECT_EQ(job.board.FailInfo(), c.failInfo);
        if (*c.console) {
            EXPECT_NE(r.out.find(c.console), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.out.find("End init"), std::string::npos) << "no set-up for form 3";
        }
    }
}

}  // namespace
