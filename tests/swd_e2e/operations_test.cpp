// Every operation of each Cortex-M flash program against its chip, with the PC on the USB link
// (mode 1) and from a project file on the card (mode 10 with write-back): the chip's memory
// after each writing operation, the data and ConfigBlock after each reading one.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "project_file.h"
#include "swd_board.h"

namespace {

constexpr int64_t kAreaStart = 0x1000, kAreaLength = 0x2000;
constexpr int kOtpLength = 512;
constexpr const char* kProject = "/tmp/mmc/swd.prj";

Bytes Image(size_t size, uint8_t seed) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 9));
    return b;
}

Bytes Slice(const Bytes& b, size_t at, size_t count) {
    return Bytes(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + count));
}

struct Mode {
    const char* name;
    const char* tags;
    bool remote;
};
constexpr Mode kRemote{"Remote", "_m1_", true};
constexpr Mode kFile{"File", "_m10__er1_", false};

// A board for one program in one mode: the PC's buffers (remote) are the project's buffers
// (file), so both modes expect the same chip contents.
class ProgramBoard {
  public:
    ProgramBoard(const SwdProgram& program, const Mode& mode)
        : board(program),
          mode_(mode),
          main_(Image(kAreaStart + kAreaLength + 0x1000, 7)),
          otp_(Image(kOtpLength, 91)) {
        SetParam(SwdParam(kAreaStart, kAreaLength, kOtpLength));
    }

    // The variant's range: the dual-bank program takes area 0's start and end, the
    // single-bank ones its length from offset 0.
    uint32_t RangeStart() const { return board.Program().dualBank ? kAreaStart : 0; }
    Bytes Expected() const { return Slice(main_, RangeStart(), kAreaLength); }
    const Bytes& OtpImage() const { return otp_; }

    void SetParam(const ParamBlock& p) {
        param_ = p;
        board.Box().WriteParam(p);
        board.Box().Write(kProject, BuildProjectFile(p, {main_, otp_}));
    }
    ParamBlock& Param() { return param_; }

    ProbeResult Run(int op) const {
        return board.Run(std::to_string(op), mode_.tags, [this](int area, uint64_t at, int n) {
            const Bytes& src = area == 0 ? main_ : otp_;
            return Slice(src, at, static_cast<size_t>(n));
        });
    }

    // What a Read returned: the data block (remote) or the written-back project buffer.
    Bytes ReadBack(const ProbeResult& r, int area, size_t at, size_t count) const {
        if (mode_.remote) return r.blocks.empty() ? Bytes{} : r.blocks.front();
        const Bytes file = board.Box().Read(kProject);
        return Slice(file, BufferOffset({main_, otp_}, area) + at, count);
    }

    SwdBoard board;

  private:
    const Mode& mode_;
    Bytes main_, otp_;
    ParamBlock param_{};
};

void PrintTo(const Mode* m, std::ostream* os) {
    *os << m->name;
}

using Case = std::tuple<const SwdProgram*, const Mode*>;

class EveryOperation : public testing::TestWithParam<Case> {
  protected:
    const SwdProgram& program() const { return *std::get<0>(GetParam()); }
    const Mode& mode() const { return *std::get<1>(GetParam()); }
};

#define EXPECT_DONE(r, pb) EXPECT_EQ((r).status, 5) << (r).out << (pb).board.FailInfo()

TEST_P(EveryOperation, OptionsAndOtp) {
    ProgramBoard pb(program(), mode());
    const SwdBoard& b = pb.board;
    const uint32_t from = pb.RangeStart();

    ProbeResult r = pb.Run(kOpReadId);
    EXPECT_DONE(r, pb);
    if (mode().remote) {
        EXPECT_EQ(r.records, (std::vector<std::string>{"130/1/1", "128/2/1"}));
    }

    EXPECT_DONE(pb.Run(kOpBlankCk), pb);

    EXPECT_DONE(pb.Run(kOpProgram), pb);
    EXPECT_EQ(b.Flash(from, kAreaLength), pb.Expected());
    EXPECT_EQ(b.Flash(from + kAreaLength, 16), Bytes(16, 0xFF)) << "written past the range";
    if (from > 0) {
        EXPECT_EQ(b.Flash(from - 16, 16), Bytes(16, 0xFF)) << "written before it";
    }

    EXPECT_DONE(pb.Run(kOpVerify), pb);

    r = pb.Run(kOpRead);
    EXPECT_DONE(r, pb);
    EXPECT_EQ(pb.ReadBack(r, 0, from, kAreaLength), pb.Expected());
    if (mode().remote) {
        // The data, then in a second power cycle the ConfigBlock: user byte, level 0,
        // bank 1 unprotected, OTP unlocked, and (dual-bank only) option word 1 bits 15..8.
        ASSERT_EQ(r.blocks.size(), 2u);
        const Bytes want{0xEC, 0xFF, 0xFF, 0xFF, uint8_t(program().dualBank ? 0x0F : 0x00)};
        EXPECT_EQ(Slice(r.blocks[1], 0, 5), want);
        const std::vector<std::string> tail(r.records.end() - 3, r.records.end());
        EXPECT_EQ(tail, (std::vector<std::string>{"133/8192/", "134/64/", "128/2/3"}));
    }

    // Everything write-protected, user byte 0xC3 (bits 1..0 are the start and lock bits),
    // level 0 kept, further option bits 0x5 (dual-bank only).
    pb.Param().ConfigBlock[0] = 0xC3;
    pb.Param().ConfigBlock[1] = 0xFF;
    pb.Param().ConfigBlock[2] = 0xFE;
    pb.Param().ConfigBlock[4] = 0x5A;
    pb.SetParam(pb.Param());
    EXPECT_DONE(pb.Run(kOpOptionByte), pb);
    sim::swd::OptionBytes o = b.Options();
    EXPECT_EQ(o.user, 0xC0);
    EXPECT_EQ(o.rdp, 0xAA);
    EXPECT_EQ(o.nwrp1, 0x000);
    EXPECT_EQ(o.extra, program().dualBank ? 0x5 : 0x0);
    if (program().dualBank) {
        EXPECT_EQ(o.nwrp2, 0x000) << "second bank not protected";
    }

    // Erase lowers the read protection from level 1: flash erased, nothing protected.
    EXPECT_DONE(pb.Run(kOpErase), pb);
    EXPECT_EQ(b.Flash(from, kAreaLength), Bytes(kAreaLength, 0xFF));
    o = b.Options();
    EXPECT_EQ(o.rdp, 0xAA);
    EXPECT_EQ(o.user, 0xEC);
    EXPECT_EQ(o.nwrp1, 0x0FFF);
    EXPECT_EQ(o.extra, 0);
    if (program().dualBank) {
        EXPECT_EQ(o.nwrp2, 0x0FFF) << "second bank still protected";
    }

    EXPECT_DONE(pb.Run(kOpOtpBlank), pb);
    EXPECT_DONE(pb.Run(kOpOtpProg), pb);
    EXPECT_EQ(b.Otp(), pb.OtpImage());
    EXPECT_DONE(pb.Run(kOpOtpVeri), pb);
    r = pb.Run(kOpOtpRead);
    EXPECT_DONE(r, pb);
    EXPECT_EQ(pb.ReadBack(r, 1, 0, kOtpLength), pb.OtpImage());
    EXPECT_DONE(pb.Run(kOpOtpLock), pb);
    EXPECT_EQ(b.OtpLock(), Bytes(16, 0x00));
    if (mode().remote) {
        r = pb.Run(kOpRead);
        ASSERT_EQ(r.blocks.size(), 2u);
        EXPECT_EQ(r.blocks[1][3], 0xFE) << "OTP locks not reported";
    }
    EXPECT_EQ(b.Contentions(), 0u) << "SWDIO driven from both sides at once";
}

// AUTO: ReadId, Erase, BlankCk, Program, Verify and Read in one process. Verify and Read each
// start again from the area's start.
TEST_P(EveryOperation, AutoSequence) {
    ProgramBoard pb(program(), mode());
    pb.board.SetFlash(0, Image(0x4000, 200));
    pb.SetParam(SwdParam(kAreaStart, kAreaLength, kOtpLength, "165243"));
    const ProbeResult r = pb.Run(0);
    EXPECT_DONE(r, pb);
    EXPECT_EQ(pb.board.Flash(pb.RangeStart(), kAreaLength), pb.Expected());
    EXPECT_EQ(pb.ReadBack(r, 0, pb.RangeStart(), kAreaLength), pb.Expected());
    if (!mode().remote) return;
    std::vector<std::string> ends;
    for (const std::string& rec : r.records)
        if (rec.rfind("128/", 0) == 0) ends.push_back(rec);
    EXPECT_EQ(ends, (std::vector<std::string>{"128/2/1", "128/2/6", "128/2/5", "128/2/2", "128/2/4",
                                              "128/2/3"}));
    EXPECT_EQ(r.records.front(), "130/1/0");
}

// Each main-flash handler of one AUTO run starts from the area's start, whatever the handler
// before it left: with a word the chip cannot take (already 0), Read returns the chip's bytes
// (not the buffer that Program fetched) and Verify finds that word.
TEST_P(EveryOperation, HandlerStarts) {
    ProgramBoard pb(program(), mode());
    const uint32_t bad = pb.RangeStart() + 0x10;
    pb.board.SetFlash(bad, {0, 0, 0, 0});
    pb.SetParam(SwdParam(kAreaStart, kAreaLength, kOtpLength, "23"));
    ProbeResult r = pb.Run(0);
    EXPECT_DONE(r, pb);
    Bytes chip = pb.Expected();
    std::fill(chip.begin() + 0x10, chip.begin() + 0x14, 0);
    EXPECT_EQ(pb.ReadBack(r, 0, pb.RangeStart(), kAreaLength), chip);

    pb.SetParam(SwdParam(kAreaStart, kAreaLength, kOtpLength, "24"));
    r = pb.Run(0);
    EXPECT_EQ(r.status, 1);
    const Bytes& want = pb.Expected();
    char line[40];
    // The values are 16-bit signed: a negative one prints as eight digits.
    std::snprintf(line, sizeof line, "4:%06X-0000-%04X\n", bad,
                  int(int16_t(want[0x10] | want[0x11] << 8)));
    EXPECT_EQ(pb.board.FailInfo(), line);
}

// ConfigBlock byte 1 chooses the read protection by its two low bits: 3 level 0 (0xAA),
// 1 level 1 (0x00), 0 and 2 level 2 (0xCC).
TEST(OptionByte, ReadProtectionCodes) {
    const struct {
        uint8_t code, rdp;
    } cases[] = {{0xFF, 0xAA}, {0xFD, 0x00}, {0xFC, 0xCC}, {0xFE, 0xCC}};
    for (const auto& c : cases) {
        SwdBoard board(SingleBank());
        ParamBlock p = SwdParam(0, 0x1000);
        p.ConfigBlock[0] = 0xEC;
        p.ConfigBlock[1] = c.code;
        p.ConfigBlock[2] = 0xFF;
        board.Box().WriteParam(p);
        EXPECT_EQ(board.Run(std::to_string(kOpOptionByte)).status, 5) << board.FailInfo();
        EXPECT_EQ(board.Options().rdp, c.rdp) << int(c.code);
        EXPECT_EQ(board.Options().nwrp1, 0x0FFF) << int(c.code);
    }
}

const SwdProgram* const kPrograms[] = {&DualBank(), &SingleBank(), &SingleBankStrict()};
const Mode* const kModes[] = {&kRemote, &kFile};

INSTANTIATE_TEST_SUITE_P(Swd, EveryOperation,
                         testing::Combine(testing::ValuesIn(kPrograms), testing::ValuesIn(kModes)),
                         [](const testing::TestParamInfo<Case>& info) {
                             // Without the programs' common "mcu32_swd_" and their "bank", to
                             // keep names short: dual_Remote, single_strict_File.
                             const std::string_view family = "mcu32_swd_";
                             std::string program = std::get<0>(info.param)->name;
                             if (program.starts_with(family)) program.erase(0, family.size());
                             if (const size_t bank = program.find("bank");
                                 bank != std::string::npos)
                                 program.erase(bank, 4);
                             return program + "_" + std::get<1>(info.param)->name;
                         });

}  // namespace
