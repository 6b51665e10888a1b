#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "job_param.h"
#include "nor_job.h"
#include "random_bytes.h"
#include "test_board.h"

namespace {

constexpr const char* kOpNames = "ReadId,Program,Read,Verify,BlankCheck,Erase,Protect,Unprotect";

BoardSetup Description(const std::string& preset, const std::string& extra = "") {
    return {.target = "spinor", .preset = preset, .description = extra};
}

// The chip's array as its state file holds it.
class Chip {
  public:
    explicit Chip(const TestBoard& board) : path_(board.Host("/.board/spinor.array")) {}
    Bytes Get(uint32_t at, size_t n) const {
        std::ifstream in(path_, std::ios::binary);
        in.seekg(at);
        Bytes b(n);
        in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(n));
        return b;
    }
    void Put(uint32_t at, const Bytes& bytes) const {
        std::fstream f(path_, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(at);
        f.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    }

  private:
    std::string path_;
};

// Area 0 as the tests set it: start 0x1000 and "length" 0x3000, which the loops take as
// their end address, so 0x1000 to 0x2FFF.
constexpr uint32_t kAreaStart = 0x1000, kAreaEnd = 0x3000, kAreaBytes = kAreaEnd - kAreaStart;

struct Job {
    explicit Job(const BoardSetup& setup, int64_t start = kAreaStart, int64_t length = kAreaEnd)
        : board(setup), param(MakeParam(kOpNames, "", start, length)) {
        param.IdMaker = 0x01;
        param.IdDevice = 0x02;
    }
    ProgramResult Run(const std::string& op, const Bytes& image = {},
                      const RecordWatch& watch = {}) {
        board.WriteParam(param);
        return board.Run({.program = NOR_PROGRAM,
                          .op = op,
                          .pcData = ImageData(image, param.AreaStart[0]),
                          .watch = watch,
                          .limit = std::chrono::seconds(60)});
    }
    // The chip array has to exist before a test writes into it.
    Chip MakeChip() {
        Run("1");
        return Chip(board);
    }
    TestBoard board;
    ParamBlock param;
};

TEST(NorSpiSectorUnprotect, AutoErasesProgramsAndVerifies) {
    Job job(Description("hybrid32m_bottom"));
    Chip chip = job.MakeChip();
    chip.Put(0, RandomBytes(0x8000, 1));  // old contents everywhere around the area
    std::strncpy(job.param.AutoSeq, "65241", sizeof job.param.AutoSeq);
    const Bytes image = RandomBytes(kAreaBytes, 2);

    const ProgramResult r = job.Run("0", image);
    ASSERT_EQ(r.status, 5) << r.out << job.board.FailInfo();
    for (const char* op : {"6", "5", "2", "4", "1"}) EXPECT_TRUE(r.Has(std::string("128/2/") + op));
    EXPECT_EQ(FirstDifference(chip.Get(kAreaStart, kAreaBytes), image), "same");
    EXPECT_EQ(chip.Get(0x0, kAreaStart), Bytes(kAreaStart, 0xFF)) << "erased, not programmed";
    EXPECT_EQ(chip.Get(kAreaEnd, 0x100), Bytes(0x100, 0xFF)) << "the area length is its end";
    EXPECT_EQ(Count(r.out, "----  End init  ----"), 4) << "the late ReadId does not power again";
    EXPECT_NE(r.out.find("OK,Read Id "), std::string::npos);
}

// A failed BlankCheck inside AUTO ends its loop at the first byte and takes the retry path:
// Erase in between, BlankCheck again, then the rest of the sequence.
TEST(NorSpiSectorUnprotect, AutoBlankCheckRetriesAfterErase) {
    Job job(Description("hybrid32m_bottom"));
    Chip chip = job.MakeChip();
    chip.Put(0, RandomBytes(0x8000, 11));
    std::strncpy(job.param.AutoSeq, "524", sizeof job.param.AutoSeq);
    job.param.BlankRetry = 1 | (6 << 1);
    const Bytes image = RandomBytes(kAreaBytes, 12);
    const ProgramResult r = job.Run("0", image);
    ASSERT_EQ(r.status, 5) << r.out << job.board.FailInfo();
    EXPECT_EQ(Count(r.out, "---blank verify ---"), 2);
    EXPECT_EQ(FirstDifference(chip.Get(kAreaStart, kAreaBytes), image), "same");
    EXPECT_EQ(chip.Get(0, kAreaStart), Bytes(kAreaStart, 0xFF)) << "the Erase in between ran";
}

// Descriptors of a running process that are open on the board path's node entry.
int OpenCount(int pid, const std::string& hostPath) {
    int n = 0;
    std::error_code ec;
    for (const auto& fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        if (std::filesystem::read_symlink(fd.path(), ec) == hostPath) ++n;
    }
    return n;
}

// Every handler of an AUTO run powers the chip again; "/dev/spi" stays the one descriptor.
TEST(NorSpiSectorUnprotect, AutoRunKeepsOneSpiDescriptor) {
    Job job(Description("hybrid32m_bottom"));
    std::strncpy(job.param.AutoSeq, "24242424", sizeof job.param.AutoSeq);
    std::vector<int> counts;
    const ProgramResult r =
        job.Run("0", RandomBytes(kAreaBytes, 8), [&](int pid, const std::string& rec) {
            if (rec.rfind("132/", 0) == 0)
                counts.push_back(OpenCount(pid, job.board.Host("/dev/spi")));
        });
    ASSERT_EQ(r.status, 5) << job.board.FailInfo();
    EXPECT_EQ(Count(r.out, "----  End init  ----"), 8);
    EXPECT_EQ(counts, std::vector<int>(8, 1)) << "one data request per Program and Verify";
}

TEST(NorSpiSectorUnprotect, EraseNeedsTheChipsUnprotectMap) {
    struct Case {
        const char* preset;
        int map;
        bool erased;
    };
    const Case cases[] = {
        {"hybrid32m_bottom", 0, true},    // bottom map, bottom chip
        {"hybrid32m_bottom", 1, false},   // top map leaves bottom sub-sectors protected
        {"hybrid32m_bottom", 3, false},   // no unprotect: DYB protected since power-up
        {"hybrid32m_top_p512", 2, true},  // top map, top chip
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.preset) + " map " + std::to_string(c.map));
        Job job(Description(c.preset, "target.dyb = protected\n"));
        Chip chip = job.MakeChip();
        chip.Put(0x1000, Bytes(0x3000, 0xA5));
        job.param.ParamWords[1] = c.map;
        std::strncpy(job.param.AutoSeq, "65", sizeof job.param.AutoSeq);
        const ProgramResult r = job.Run("0");
        if (c.erased) {
            EXPECT_EQ(r.status, 5) << job.board.FailInfo();
            EXPECT_EQ(chip.Get(0x1000, 0x3000), Bytes(0x3000, 0xFF));
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(job.board.FailInfo(), "5:001000-00A5-00FF\n");
        }
    }
}

TEST(NorSpiSectorUnprotect, ProgramPageModes) {
    const Bytes image = RandomBytes(kAreaBytes, 3);
    // A 512-byte page sent into a 256-byte page buffer wraps: its second half lands on the
    // first, and the page's second 256 bytes stay erased.
    Bytes wrapped(kAreaBytes, 0xFF);
    for (uint32_t page = 0; page < kAreaBytes; page += 512) {
        std::copy_n(image.begin() + page + 256, 256, wrapped.begin() + page);
    }
    struct Case {
        const char* preset;
        int pageMode;
        Bytes expected;
    };
    const Case cases[] = {
        {"hybrid32m_bottom", 0, image},
        {"hybrid32m_top_p512", 1, image},
        {"hybrid32m_top_p512", 0, image},
        {"hybrid32m_bottom", 1, wrapped},
        {"hybrid32m_bottom", 2, Bytes(kAreaBytes, 0xFF)},  // no page mode: nothing, and fine
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.preset) + " mode " + std::to_string(c.pageMode));
        Job job(Description(c.preset));
        Chip chip = job.MakeChip();
        job.param.ParamWords[0] = c.pageMode;
        const ProgramResult r = job.Run("2", image);
        EXPECT_EQ(r.status, 5) << job.board.FailInfo();
        EXPECT_EQ(FirstDifference(chip.Get(kAreaStart, kAreaBytes), c.expected), "same");
        EXPECT_EQ(chip.Get(kAreaEnd, 0x200), Bytes(0x200, 0xFF)) << "nothing past the end";
        EXPECT_EQ(r.out.find("--- Program ---") != std::string::npos, c.pageMode != 2);
    }
}

TEST(NorSpiSectorUnprotect, VerifyReportsDiffAddressMasks) {
    Job job(Description("hybrid32m_bottom"));
    Chip chip = job.MakeChip();
    const Bytes image = RandomBytes(0x3000, 4);
    chip.Put(0x1000, image);
    EXPECT_EQ(job.Run("4", image).status, 5) << job.board.FailInfo();

    Bytes changed = image;
    changed[2 * 256 + 17] ^= 0xFF;  // third block of the chunk
    chip.Put(0x1000, changed);
    EXPECT_EQ(job.Run("4", image).status, 1);
    char line[64];
    std::snprintf(line, sizeof line, "4:001211-%04X-%04X\n", changed[2 * 256 + 17],
                  image[2 * 256 + 17]);
    EXPECT_EQ(job.board.FailInfo(), line);

    chip.Put(0x1000, image);
    job.param.ParamWords[2] = 0x1C;  // BP bits of status register 1
    job.param.ConfigBlock[0] = 0x1C;
    ProgramResult r = job.Run("4", image);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.Has("139/0/Configword error."));
    EXPECT_EQ(job.board.FailInfo(), "4:000000-0000-0000\n");

    // Protect writes the masked wanted bits; then the same Verify passes.
    job.param.ParamWords[3] = 0x02;
    job.param.ConfigBlock[1] = 0x02;
    EXPECT_EQ(job.Run("7").status, 5);
    EXPECT_EQ(job.Run("4", image).status, 5) << job.board.FailInfo();
    // Unprotect clears the masked bits of status register 1 only.
    EXPECT_EQ(job.Run("8").status, 5);
    r = job.Run("4", image);
    EXPECT_TRUE(r.Has("139/0/Configword error.")) << job.board.FailInfo();
    job.param.ParamWords[2] = 0;
    r = job.Run("4", image);
    EXPECT_EQ(r.status, 5) << "status register 2 kept its bit: " << job.board.FailInfo();
}

TEST(NorSpiSectorUnprotect, ReadReturnsAreaKeepsConfigBlock) {
    Job job(Description("hybrid32m_bottom"));
    Chip chip = job.MakeChip();
    const Bytes image = RandomBytes(kAreaBytes + 0x100, 5);
    chip.Put(kAreaStart, image);
    const ProgramResult r = job.Run("3");
    ASSERT_EQ(r.status, 5) << job.board.FailInfo();
    EXPECT_EQ(FirstDifference(r.readBack, Bytes(image.begin(), image.begin() + kAreaBytes)),
              "same");
    EXPECT_TRUE(r.Has("131/0/1000"));
    for (const auto& rec : r.records) EXPECT_NE(rec.rfind("134/", 0), 0u) << "no ConfigBlock sent";

    // Read refills the run's working copy of the ConfigBlock from the status registers, so a
    // later Verify of the same run compares with what the chip holds.
    job.param.ParamWords[2] = 0x1C;
    job.param.ConfigBlock[0] = 0x1C;
    ASSERT_EQ(job.Run("7").status, 5);  // BP bits set
    job.param.ConfigBlock[0] = 0x00;
    EXPECT_TRUE(job.Run("4", image).Has("139/0/Configword error."));
    std::strncpy(job.param.AutoSeq, "34", sizeof job.param.AutoSeq);
    EXPECT_EQ(job.Run("0", image).status, 5) << job.board.FailInfo();
}

// The loops look at [start, length): a stray byte just outside passes, just inside fails.
TEST(NorSpiSectorUnprotect, BlankCheckVerifyStopAtAreaEnd) {
    struct Case {
        uint32_t at;
        bool inside;
    };
    const Case cases[] = {
        {kAreaStart - 1, false}, {kAreaEnd, false}, {kAreaStart, true}, {kAreaEnd - 1, true}};
    const Bytes image = RandomBytes(kAreaBytes, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        Job job(Description("hybrid32m_bottom"));
        Chip chip = job.MakeChip();
        char line[64];
        chip.Put(c.at, {0x00});
        EXPECT_EQ(job.Run("5").status, c.inside ? 1 : 5);
        std::snprintf(line, sizeof line, "5:%06X-0000-00FF\n", c.at);
        EXPECT_EQ(job.board.FailInfo(), c.inside ? line : "");

        job.board.Write("/tmp/failinfo", {});
        chip.Put(kAreaStart, image);
        chip.Put(c.at, {0x00});
        EXPECT_EQ(job.Run("4", image).status, c.inside ? 1 : 5);
        std::snprintf(line, sizeof line, "4:%06X-0000-%04X\n", c.at,
                      c.inside ? image[c.at - kAreaStart] : 0);
        EXPECT_EQ(job.board.FailInfo(), c.inside ? line : "");
    }
}

TEST(NorSpiSectorUnprotect, FailureLines) {
    {
        Job job(Description("hybrid32m_bottom"));
        job.param.IdDevice = 0x19;
        const ProgramResult r = job.Run("1");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("Error: read ID error mfg:1, dev:2,"), std::string::npos) << r.out;
        EXPECT_EQ(job.board.FailInfo(), "1:000000-0001-0002\n");
    }
    {
        Job job(Description("hybrid32m_bottom", "target.stuck = program\n"));
        const ProgramResult r = job.Run("2", RandomBytes(0x3000, 6));
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.Has("139/0/program out of time"));
        EXPECT_EQ(job.board.FailInfo(), "2:001000-0000-0000\n");
    }
    {
        Job job(Description("hybrid32m_bottom", "target.stuck = erase\n"));
        const ProgramResult r = job.Run("6");
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.Has("139/0/Erase out of time"));
        EXPECT_EQ(job.board.FailInfo(), "6:000000-0000-0000\n");
    }
}

// What the program shows of commands the chip refuses. A refused page program holds the
// hybrid chip busy with its error flag set, so the status poll runs out; a chip erase while BP
// bits are set is not run and raises no flag, so only a later blank check tells; a two-byte
// status write to a chip that takes one byte is dropped, so only Verify tells.
TEST(NorSpiSectorUnprotect, RefusedCommands) {
    struct Case {
        const char* name;
        const char* preset;
        const char* board;
        const char* autoSeq;
        const char* text;
        const char* failInfo;
    };
    const Case cases[] = {
        {"program, DYB", "hybrid32m_bottom", "target.dyb = protected\n", "2",
         "139/0/program out of time", "2:001000-0000-0000\n"},
        {"program, BP", "hybrid32m_bottom", "", "72", "139/0/program out of time",
         "2:001000-0000-0000\n"},
        {"erase, BP", "hybrid32m_bottom", "", "765", "", "5:001000-00A5-00FF\n"},
        {"status, 1 byte", "rems2m_otp", "", "74", "139/0/Configword error.",
         "4:000000-0000-0000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job job(Description(c.preset, c.board));
        Chip chip = job.MakeChip();
        chip.Put(kAreaStart, Bytes(kAreaBytes, 0xA5));
        job.board.Write("/tmp/failinfo", {});
        job.param.ParamWords[1] = 0;  // the bottom unprotect map before Erase
        job.param.ParamWords[2] = 0x1C;
        job.param.ConfigBlock[0] = 0x1C;  // Protect sets every BP bit
        std::memcpy(job.param.AutoSeq, c.autoSeq, std::strlen(c.autoSeq));
        const ProgramResult r = job.Run("0", Bytes(kAreaBytes, 0xA5));
        EXPECT_EQ(r.status, 1);
        if (*c.text) {
            EXPECT_TRUE(r.Has(c.text)) << r.out;
        }
        EXPECT_EQ(job.board.FailInfo(), c.failInfo);
    }
}

// Programming takes 4-byte addresses, reads and verifies 3-byte ones: across the 16-MiB line
// this holds only on chips whose read counter runs on past it.
TEST(NorSpiSectorUnprotect, ThreeByteVerifyPast16MiBPerChip) {
    struct Case {
        const char* preset;
        bool verifies;
    };
    for (const Case& c : {Case{"hybrid32m_bottom", true}, Case{"hybrid32m_wrap", false}}) {
        SCOPED_TRACE(c.preset);
        Job job(Description(c.preset), 0xFFFF00, 0x1000100);
        Chip chip = job.MakeChip();
        const Bytes image = RandomBytes(0x200, 7);
        // Erase (bottom map), Program and Verify in one run.
        job.param.ParamWords[1] = 0;
        std::strncpy(job.param.AutoSeq, "624", sizeof job.param.AutoSeq);
        const ProgramResult r = job.Run("0", image);
        EXPECT_EQ(chip.Get(0xFFFF00, 0x200), image) << "4-byte page program reaches both sides";
        if (c.verifies) {
            EXPECT_EQ(r.status, 5) << job.board.FailInfo();
        } else {
            EXPECT_EQ(r.status, 1);
            char line[64];
            std::snprintf(line, sizeof line, "4:1000000-%04X-%04X\n", chip.Get(0, 1)[0],
                          image[0x100]);
            EXPECT_EQ(job.board.FailInfo(), line);
        }
    }
}

}  // namespace
