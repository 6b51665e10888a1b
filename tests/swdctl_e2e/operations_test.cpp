// Every operation and AUTO of each program against its chip, with the PC on the USB link
// (mode 1) and from a project file on the card (mode 10 with write-back): the chip after each
// writing operation, the data after each reading one, and the ConfigBlock the PC receives.
#include <gtest/gtest.h>

#include <string>

#include "ctl_board.h"
#include "project_file.h"

namespace {

constexpr const char* kProject = "/tmp/mmc/swd.prj";

Bytes Image(size_t size, uint8_t seed) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(seed + i * 29 + (i >> 8));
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

// One program's board in one mode; the PC's buffers are the project's buffers.
class Job {
  public:
    Job(const CtlProgram& program, const Mode& mode, int64_t length0, int64_t length1)
        : board(program),
          mode_(mode),
          main_(Image(size_t(length0), 7)),
          second_(Image(size_t(length1 ? length1 : 16), 91)) {
        SetParam(CtlParam(program, length0, length1));
    }

    void SetParam(const ParamBlock& p) {
        param = p;
        board.Box().WriteParam(p);
        board.Box().Write(kProject, BuildProjectFile(p, {main_, second_}));
    }
    void SetConfig(const Bytes& bytes) {
        std::copy(bytes.begin(), bytes.end(), param.ConfigBlock);
        SetParam(param);
    }

    ProbeResult Run(int op) const {
        return board.Run(op, mode_.tags, [this](int area, uint64_t at, int n) {
            return Slice(area == 0 ? main_ : second_, at, size_t(n));
        });
    }
    // Runs op and expects it to end well.
    ProbeResult Done(int op) const {
        ProbeResult r = Run(op);
        EXPECT_EQ(r.status, 5) << "op " << op << ": " << board.FailInfo() << r.out;
        return r;
    }

    // What a Read returned: the data block (remote) or the written-back project buffer.
    Bytes ReadBack(const ProbeResult& r, int area, size_t count) const {
        if (mode_.remote) return r.blocks.empty() ? Bytes{} : r.blocks.front();
        const Bytes file = board.Box().Read(kProject);
        return Slice(file, BufferOffset({main_, second_}, area), count);
    }
    // The ConfigBlock's first bytes as the PC received them (remote mode only).
    void ExpectConfig(const ProbeResult& r, const Bytes& want) const {
        if (!mode_.remote) return;
        ASSERT_FALSE(r.blocks.empty());
        EXPECT_EQ(Slice(r.blocks.back(), 0, want.size()), want);
        EXPECT_TRUE(r.Has("134/64/"));
    }
    // AUTO's operation-end records in order (remote mode only).
    void ExpectEnds(const ProbeResult& r, const std::vector<std::string>& ops) const {
        if (!mode_.remote) return;
        std::vector<std::string> ends;
        for (const std::string& rec : r.records)
            if (rec.rfind("128/2/", 0) == 0) ends.push_back(rec.substr(6));
        EXPECT_EQ(ends, ops);
    }

    const Bytes& Main() const { return main_; }
    const Bytes& Second() const { return second_; }

    CtlBoard board;
    ParamBlock param{};

  private:
    const Mode& mode_;
    Bytes main_, second_;
};

class Operations : public testing::TestWithParam<const Mode*> {
  protected:
    const Mode& mode() const { return *GetParam(); }
};

// ReadId 1, Program 2, Read 3, Verify 4, Erase 5, BlankCheck 6, Option_Byte 7, Option_Read 8.
TEST_P(Operations, HalfWord) {
    Job job(HalfWord(), mode(), 0x2000, 0);
    const CtlBoard& b = job.board;
    job.Done(1);
    job.Done(6);
    job.Done(2);
    EXPECT_EQ(Slice(b.Region(kMainFlash), 0, 0x2000), job.Main());
    EXPECT_EQ(Slice(b.Region(kMainFlash), 0x2000, 16), Bytes(16, 0xFF)) << "written past";
    job.Done(4);
    EXPECT_EQ(job.ReadBack(job.Done(3), 0, 0x2000), job.Main());
    job.ExpectConfig(job.Done(8), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});

    // Level 0 kept, user byte 0x5A, data bytes 0x12 and 0x34, the first 4 KiB protected.
    job.SetConfig({0xFF, 0x5A, 0x12, 0x34, 0xFE, 0xFF});
    job.Done(7);
    EXPECT_EQ(b.Region(kHalfWordOptions), (Bytes{0xAA, 0x55, 0x5A, 0xA5, 0x12, 0xED, 0x34, 0xCB,
                                                 0xFE, 0x01, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
    job.ExpectConfig(job.Done(8), {0xFF, 0x5A, 0x12, 0x34, 0xFE, 0xFF});

    // Erased option bytes (level 1), then level 0 again: the flash is erased on the way.
    job.Done(5);
    EXPECT_EQ(b.Region(kMainFlash), Bytes(64 << 10, 0xFF));
    Bytes options(16, 0xFF);
    options[0] = 0xAA;
    options[1] = 0x55;
    EXPECT_EQ(b.Region(kHalfWordOptions), options);
    EXPECT_EQ(b.Contentions(), 0u);
}

// ReadId 1, Program 2, Read 3, Verify 4, BlankCk 5, Erase 6, EE_Prog 7, EE_Read 8, EE_Ver 9,
// EE_Blank 10, Opt_Write 11, Opt_Read 12.
TEST_P(Operations, Eeprom) {
    Job job(Eeprom(), mode(), 0x4000, 512);
    const CtlBoard& b = job.board;
    job.Done(1);
    job.Done(5);
    job.Done(2);
    EXPECT_EQ(Slice(b.Region(kMainFlash), 0, 0x4000), job.Main());
    EXPECT_EQ(Slice(b.Region(kMainFlash), 0x4000, 16), Bytes(16, 0x00)) << "written past";
    job.Done(4);
    const ProbeResult read = job.Done(3);
    EXPECT_EQ(job.ReadBack(read, 0, 0x4000), job.Main());
    job.ExpectConfig(read, {0xFF, 0x78, 0x00, 0x00, 0x00, 0x00});

    job.Done(10);
    job.Done(7);
    EXPECT_EQ(Slice(b.Region(kPecrEeprom), 0, 512), job.Second());
    job.Done(9);
    EXPECT_EQ(job.ReadBack(job.Done(8), 1, 512), job.Second());

    job.SetConfig({0xFF, 0x5A, 0x01, 0x00, 0x00, 0x80});
    job.Done(11);
    const Bytes options = b.Region(kPecrOptions);
    EXPECT_EQ(Slice(options, 0, 16), (Bytes{0xAA, 0xFF, 0x55, 0x00, 0x5A, 0xFF, 0xA5, 0x00, 0x01,
                                            0x00, 0xFE, 0xFF, 0x00, 0x80, 0xFF, 0x7F}));
    job.ExpectConfig(job.Done(12), {0xFF, 0x5A, 0x01, 0x00, 0x00, 0x80});

    // Level 1, then level 0 in a second power cycle: flash and EEPROM erased.
    job.Done(6);
    EXPECT_EQ(b.Region(kMainFlash), Bytes(128 << 10, 0x00));
    EXPECT_EQ(b.Region(kPecrEeprom), Bytes(4 << 10, 0x00));
    EXPECT_EQ(Slice(b.Region(kPecrOptions), 0, 4), (Bytes{0xAA, 0xFF, 0x55, 0x00}));
    EXPECT_EQ(b.Contentions(), 0u);
}

// ReadId 1, Program 2, Read 3, Verify 4, Erase 5, BlankCheck 6 (Security 7: masked_test).
void FlashFromZero(const CtlProgram& program, const Mode& mode) {
    Job job(program, mode, 0x2000, 0);
    const CtlBoard& b = job.board;
    const size_t flashBytes = b.Chip().flash.flashBytes;
    job.Done(1);
    job.Done(6);
    job.Done(2);
    EXPECT_EQ(Slice(b.Region(kMainFlash), 0, 0x2000), job.Main());
    EXPECT_EQ(Slice(b.Region(kMainFlash), 0x2000, 16), Bytes(16, 0xFF)) << "written past";
    job.Done(4);
    EXPECT_EQ(job.ReadBack(job.Done(3), 0, 0x2000), job.Main());
    b.SetRegion(kMainFlash, 0, Bytes(flashBytes, 0x3C));
    job.Done(5);
    EXPECT_EQ(b.Region(kMainFlash), Bytes(flashBytes, 0xFF)) << "not every sector erased";
    EXPECT_EQ(b.Contentions(), 0u);
}

TEST_P(Operations, KeyedCmd) {
    FlashFromZero(KeyedCmd(), mode());
}

TEST_P(Operations, DirectWrite) {
    FlashFromZero(DirectWrite(), mode());
}

// AUTO: ReadId, Erase, the blank check, Program, Verify and Read in one process, each from the
// range's start, over a chip with old contents.
TEST_P(Operations, Auto) {
    const struct {
        const CtlProgram& program;
        const char* seq;
        int64_t length;
        uint8_t old;
    } cases[] = {
        {HalfWord(), "156243", 0x2000, 0x00},
        {Eeprom(), "165243", 0x4000, 0x5A},
        {KeyedCmd(), "156243", 0x2000, 0x00},
        {DirectWrite(), "156243", 0x2000, 0x00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program.name);
        Job job(c.program, mode(), c.length, 0);
        job.SetParam(CtlParam(c.program, c.length, 0, c.seq));
        job.board.SetRegion(kMainFlash, 0, Bytes(0x8000, c.old));
        const ProbeResult r = job.Done(0);
        EXPECT_EQ(Slice(job.board.Region(kMainFlash), 0, size_t(c.length)), job.Main());
        EXPECT_EQ(job.ReadBack(r, 0, size_t(c.length)), job.Main());
        std::vector<std::string> ops;
        for (const char* s = c.seq; *s; ++s) ops.push_back(std::string(1, *s));
        job.ExpectEnds(r, ops);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, Operations, testing::Values(&kRemote, &kFile),
                         [](const testing::TestParamInfo<const Mode*>& info) {
                             return std::string(info.param->name);
                         });

}  // namespace
