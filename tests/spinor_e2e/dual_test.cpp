// nor_spi_dual: two 64-MiB chips, Device1 on GPH6 with buffer area 0 and Device2 on GPH7 with
// area 1, each area the chip's four banks and then its 512-byte secured OTP region.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "nor_job.h"
#include "random_bytes.h"

namespace {

constexpr const char* kOpNames =
    "ReadId1,Program1,Read1,Verify1,BlankCheck1,Erase1,Protect1,Unprotect1,"
    "ReadId2,Program2,Read2,Verify2,BlankCheck2,Erase2,Protect2,Unprotect2";
constexpr uint64_t kChip = 64u << 20, kOtp = kChip, kLength = kChip + 512;
constexpr const char* kLog1 = "/tmp/nor1.log";
constexpr const char* kLog2 = "/tmp/nor2.log";

struct DualJob : NorJob {
    // logged: both chips log the frames they see.
    explicit DualJob(bool logged = true, const std::string& preset2 = "bank64m_otp")
        : NorJob(NOR_DUAL,
                 {.target = "spinor",
                  .preset = "bank64m_otp",
                  .description = "target2.preset = " + preset2 + "\n" +
                                 (logged ? std::string("target.log = ") + kLog1 +
                                               "\ntarget2.log = " + kLog2 + "\n"
                                         : "")},
                 kOpNames),
          chip1(board),
          chip2(board, "spinor2") {
        for (int area : {0, 1}) {
            param.AreaStart[area] = 0;
            param.AreaLength[area] = kLength;
            param.AreaEnd[area] = kLength - 1;
        }
        param.IdMaker = 0xC2;
        param.IdDevice = 0x201A;
        chip1.Erase(kChip);
        chip2.Erase(kChip);
    }
    std::vector<std::string> Log1() const { return FrameLog(board, kLog1); }
    std::vector<std::string> Log2() const { return FrameLog(board, kLog2); }
    NorChip chip1, chip2;
};

// A few pages of data: at the start, across the line of banks 0 and 1, at the array's end and
// in the OTP region; elsewhere erased.
SparseImage Image(unsigned seed, uint64_t shift) {
    SparseImage image;
    image.pieces[shift] = RandomBytes(0x300, seed);
    image.pieces[0x1000000 - 0x180 + shift] = RandomBytes(0x300, seed + 1);
    image.pieces[kChip - 0x200] = RandomBytes(0x200, seed + 2);
    image.pieces[kOtp] = RandomBytes(512, seed + 3);
    return image;
}

// The image on the chip: its array and its OTP region.
void Load(const NorChip& chip, const SparseImage& image) {
    for (const auto& [at, bytes] : image.pieces) {
        if (at < kChip) chip.Put(at, bytes);
    }
    spinor::NvRegisters nv = chip.Nv();
    const Bytes otp = image.At(kOtp, 512);
    std::copy(otp.begin(), otp.end(), nv.securedOtp);
    chip.PutNv(nv);
}

Bytes Otp(const NorChip& chip) {
    const spinor::NvRegisters nv = chip.Nv();
    return Bytes(nv.securedOtp, nv.securedOtp + 512);
}

int Lines(const std::vector<std::string>& log, const std::string& start) {
    return static_cast<int>(std::count_if(
        log.begin(), log.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; }));
}

// Each device's Program and Verify: its image reaches its own chip, the other stays erased.
class NorSpiDualImage : public ::testing::TestWithParam<int> {};

TEST_P(NorSpiDualImage, ReachesItsChip) {
    const int device = GetParam();
    DualJob job(false);
    const SparseImage image = Image(device * 10, device * 0x5000), erased;
    job.SetAuto(device == 1 ? "24" : "AC");  // the device's Program and Verify
    const ProgramResult r = job.Run("0", AreaImages({{device - 1, image}}));
    ASSERT_EQ(r.status, 5) << r.out << job.board.FailInfo();
    const NorChip& mine = device == 1 ? job.chip1 : job.chip2;
    const NorChip& other = device == 1 ? job.chip2 : job.chip1;
    EXPECT_EQ(ChipDifference(mine, image, kChip), "same");
    EXPECT_EQ(Otp(mine), image.At(kOtp, 512));
    EXPECT_EQ(ChipDifference(other, erased, kChip), "same");
    EXPECT_EQ(Otp(other), Bytes(512, 0xFF));
    const std::string d = std::to_string(device);
    EXPECT_TRUE(r.Has("139/0/Program Device" + d));
    EXPECT_TRUE(r.Has("139/0/Verify Device" + d));
}

INSTANTIATE_TEST_SUITE_P(Devices, NorSpiDualImage, ::testing::Values(1, 2),
                         [](const auto& info) { return "Device" + std::to_string(info.param); });

// An erased page is opened (write enable, 0x02 and its address) and closed again at once: no
// data reaches the chip, and the other chip's select stays high throughout.
TEST(NorSpiDual, ErasedPagesSendNoData) {
    DualJob job;
    SparseImage image;
    image.pieces[0x100] = RandomBytes(0x100, 5);
    image.pieces[kOtp + 0x100] = RandomBytes(0x100, 6);
    const ProgramResult r = job.Run("2", AreaImages({{0, image}}));
    ASSERT_EQ(r.status, 5) << r.out << job.board.FailInfo();
    const std::vector<std::string> log = job.Log1();
    EXPECT_EQ(Lines(log, "02 "), static_cast<int>(kChip / 256 + 2)) << "every page opened";
    std::vector<std::string> data;
    for (const std::string& l : log) {
        if (l.rfind("02 ", 0) == 0 && l.find('+') != std::string::npos) data.push_back(l);
    }
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[0].substr(0, 14), "02 00 00 01 00") << "4-byte address";
    EXPECT_EQ(data[1].substr(0, 11), "02 00 01 00") << "the OTP region's own offset";
    EXPECT_EQ(Lines(log, "B1"), 2) << "the OTP region entered before each of its pages";
    EXPECT_EQ(log.back(), "C1");
    EXPECT_TRUE(job.Log2().empty()) << "Device2 never selected";
    EXPECT_EQ(ChipDifference(job.chip1, image, kChip), "same");
}

TEST(NorSpiDual, ReadReturnsBanksOtpAndRegisters) {
    DualJob job;
    const SparseImage image = Image(21, 0x100);
    Load(job.chip1, image);
    spinor::NvRegisters nv = job.chip1.Nv();
    nv.sr1 = 0x3C;       // BP bits
    nv.security = 0x02;  // lock-down bit
    job.chip1.PutNv(nv);
    job.param.ParamWords[0] = 0xFF;
    job.param.ParamWords[1] = 0xFF;
    const ProgramResult r = job.Run("3");
    ASSERT_EQ(r.status, 5) << r.out << job.board.FailInfo();
    EXPECT_EQ(FirstDifference(r.readBack, image.At(0, kLength)), "same");
    ASSERT_EQ(r.blocks.size(), 4 * 8 + 1 + 1u) << "2-MiB pieces, the OTP region, the ConfigBlock";
    EXPECT_EQ(r.blocks.back().size(), 64u);
    EXPECT_EQ(r.blocks.back()[0], 0x3C);
    EXPECT_EQ(r.blocks.back()[1], 0x02);
    std::vector<std::string> banks;
    for (const std::string& l : job.Log1()) {
        if (l.rfind("C5", 0) == 0) banks.push_back(l);
    }
    EXPECT_EQ(banks, (std::vector<std::string>{"C5 00", "C5 01", "C5 02", "C5 03"}))
        << "bank 3 is left selected";
}

// Failures: the FailInfo line, the text sent before it, and nothing sent to the chip when the
// area length is refused.
struct DualFail {
    const char* name;
    const char* preset2;
    const char* op;  // "0" runs AUTO "5" with the blank-check retry asked for
    std::function<void(DualJob&)> setup;
    const char* failInfo;
    const char* text;  // record 139 before the failure, or ""
    bool silent;       // Device1 sees no frame at all
};

void OtpByte(const NorChip& chip, size_t at, uint8_t value) {
    spinor::NvRegisters nv = chip.Nv();
    nv.securedOtp[at] = value;
    chip.PutNv(nv);
}

const DualFail kFails[] = {
    {"VerifyBank2", "bank64m_otp", "12", [](DualJob& j) { j.chip2.Put(0x2345678, {0x5A}); },
     "12:2345678-005A-00FF\n", "", false},
    {"VerifyOtp", "bank64m_otp", "12", [](DualJob& j) { OtpByte(j.chip2, 0x123, 0x00); },
     "12:4000123-0000-00FF\n", "", false},
    {"BlankOtpNoRetry", "bank64m_otp", "0",
     [](DualJob& j) {
         OtpByte(j.chip1, 0x1FF, 0x12);
         j.SetAuto("5");
         j.param.BlankRetry = 1 | (6 << 1);
     },
     "5:40001FF-0012-00FF\n", "", false},
    {"StatusRegister", "bank64m_otp", "4",
     [](DualJob& j) {
         j.param.ParamWords[0] = 0x3C;
         j.param.ConfigBlock[0] = 0x3C;
     },
     "4:000000-0000-0000\n", "139/0/Status Register Error", false},
    {"SecurityRegister", "bank64m_otp", "4",
     [](DualJob& j) {
         j.param.ParamWords[1] = 0x02;
         j.param.ConfigBlock[1] = 0x02;
     },
     "4:000000-0000-0000\n", "139/0/Security Register Error", false},
    {"LengthProgram", "bank64m_otp", "2", [](DualJob& j) { j.param.AreaLength[0] = kChip; },
     "2:4000000-0000-0000\n", "139/0/Area length is not 0x4000200", true},
    {"LengthRead", "bank64m_otp", "3", [](DualJob& j) { j.param.AreaLength[0] = kChip + 1024; },
     "3:4000400-0000-0000\n", "139/0/Area length is not 0x4000200", true},
    {"LengthVerify", "bank64m_otp", "4", [](DualJob& j) { j.param.AreaLength[0] = 0x200; },
     "4:000200-0000-0000\n", "139/0/Area length is not 0x4000200", true},
    {"LengthBlank2", "bank64m_otp", "13", [](DualJob& j) { j.param.AreaLength[1] = kChip; },
     "13:4000000-0000-0000\n", "139/0/Area length is not 0x4000200", true},
    // Device2 answers with another device code, above 0x7FFF: printed as a negative 16-bit value.
    {"IdDevice2", "flag64m", "9", nullptr, "9:000000-0020-FFFFBA20\n", "", true},
};

class NorSpiDualFails : public ::testing::TestWithParam<DualFail> {};

TEST_P(NorSpiDualFails, Line) {
    const DualFail& c = GetParam();
    DualJob job(true, c.preset2);
    if (c.setup) c.setup(job);
    const ProgramResult r = job.Run(c.op);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(job.board.FailInfo(), c.failInfo);
    if (*c.text) {
        EXPECT_TRUE(r.Has(c.text)) << c.text;
    }
    EXPECT_FALSE(r.Has("139/0/Erase Device1")) << "no blank-check retry";
    if (c.silent) {
        EXPECT_TRUE(job.Log1().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NorSpiDualFails, ::testing::ValuesIn(kFails),
                         [](const auto& info) { return std::string(info.param.name); });

// ReadId2 runs the set-up again and checks Device2 against the same IDs as ReadId1.
TEST(NorSpiDual, ReadIdOfBothDevices) {
    DualJob job;
    job.SetAuto("19");
    const ProgramResult r = job.Run("0");
    ASSERT_EQ(r.status, 5) << r.out << job.board.FailInfo();
    EXPECT_NE(r.out.find("OK,Read DEVICE1'S Id "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("OK,Read DEVICE2'S Id "), std::string::npos) << r.out;
    EXPECT_EQ(job.Log1(), std::vector<std::string>{"9F FF FF FF"});
    EXPECT_EQ(job.Log2(), std::vector<std::string>{"9F FF FF FF"});
}

// Unprotect2 is operation 16, which no AUTO character names: it runs as a single operation.
// Its status write reaches Device2 only; the security-register write after it has no write
// enable and a data byte, so the chip drops it and its lock bits stay as they were.
TEST(NorSpiDual, Unprotect2RunsAsASingleOperation) {
    DualJob job;
    job.param.ParamWords[0] = 0x3C;
    job.param.ParamWords[2] = 0x40;
    job.param.ParamWords[1] = 0x82;
    job.param.ConfigBlock[0] = 0xBC;
    job.param.ConfigBlock[2] = 0x40;
    job.param.ConfigBlock[1] = 0xFF;
    const ProgramResult r = job.Run("16");
    ASSERT_EQ(r.status, 5) << r.out << job.board.FailInfo();
    EXPECT_TRUE(r.Has("128/2/16"));
    EXPECT_TRUE(job.Log1().empty());
    EXPECT_EQ(job.Log2(), (std::vector<std::string>{"06", "01 80 00", "2F 7D"}));
    EXPECT_EQ(job.chip2.Nv().sr1, 0x80);
    EXPECT_EQ(job.chip2.Nv().security, 0x00) << "no lock bit set";
}

// Protect1 sends a write enable before the lock-down (0x2F) and protection-mode (0x68)
// commands, which the chip takes only then; with both bits of m clear it writes the status and
// configuration bytes only.
TEST(NorSpiDual, ProtectSetsTheSecurityBits) {
    struct Case {
        uint8_t m;
        std::vector<std::string> frames;
        uint8_t security;
    };
    const Case cases[] = {
        {0x82, {"06", "01 3C 40", "06", "2F", "06", "68"}, 0x82},
        {0x7D, {"06", "01 3C 40"}, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m);
        DualJob job;
        job.param.ParamWords[0] = 0x3C;
        job.param.ParamWords[2] = 0x40;
        job.param.ParamWords[1] = 0xFF;
        job.param.ConfigBlock[0] = 0xFF;
        job.param.ConfigBlock[2] = 0xFF;
        job.param.ConfigBlock[1] = c.m;
        const ProgramResult r = job.Run("7");
        ASSERT_EQ(r.status, 5) << r.out << job.board.FailInfo();
        EXPECT_EQ(job.Log1(), c.frames);
        EXPECT_EQ(job.chip1.Nv().sr1, 0x3C);
        EXPECT_EQ(job.chip1.Nv().sr2, 0x47) << "configuration byte";
        EXPECT_EQ(job.chip1.Nv().security, c.security);
    }
}

}  // namespace
