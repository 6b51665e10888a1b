// Checksum and CalCulateProjectChecksum against srec_cat's checksum filters, hand cases and
// a checksum plug-in.
#include <sstream>

#include "support.h"

namespace hktest {
namespace {

// Compares project and file sums with three sources: srec_cat run on the same bytes, values worked
// out by hand, and a plug-in's answer. A test writes its input file, calls Sum, Checksum or
// CalCulateProjectChecksum on it, and sets the result against Peer or a constant. Peer leaves its
// answer in sum.bin, which the next call overwrites, so it has to be read back before another run.
// CalCulateProjectChecksum changes its file in place, so that test keeps the original bytes in
// memory for comparison.
class ChecksumTest : public HostKitTest {
  protected:
    std::string P(const std::string& name) const { return Path(name).string(); }
    // srec_cat's 32-bit checksum of bytes from .. to - 1 of a file.
    uint32_t Peer(const std::string& file, const char* filter, int width, uint64_t from,
                  uint64_t to) {
        // The first crop limits the input to the range, and the filter then places its four sum
        // bytes at address to. The second crop keeps just those four, and the offset moves them to
        // address 0, so sum.bin holds exactly four bytes. With from 2 and to 4 the sum sits at
        // 4..7 and ends up at 0..3.
        std::ostringstream cmd;
        cmd << "srec_cat " << P(file) << " -binary -crop " << from << " " << to << " " << filter
            << " " << to << " 4 " << width << " -crop " << to << " " << to + 4 << " -offset -" << to
            << " -o " << P("sum.bin") << " -binary";
        Shell(cmd.str());
        Bytes s = ReadBytes(Path("sum.bin"));
        EXPECT_EQ(s.size(), 4u);
        if (s.size() != 4) return 0;
        // The filter name decides how the sum bytes are read back, as srec_cat stores the sum in
        // the order it reads words. Big-endian bytes 00 00 04 06 give 0x0406.
        if (std::string(filter).find("big") != std::string::npos) {
            return uint32_t{s[0]} << 24 | s[1] << 16 | s[2] << 8 | s[3];
        }
        return s[0] | s[1] << 8 | s[2] << 16 | uint32_t{s[3]} << 24;
    }
};

TEST_F(ChecksumTest, SumsAgreeWithSrecCat) {
    WriteBytes(Path("buf"), Pattern(400001, 11));
    const struct {
        uint32_t mode;
        const char* filter;
        int width;
    } modes[] = {
        {0x00, "-checksum-positive-little-endian", 1},
        {0x01, "-checksum-bitnot-little-endian", 1},
        {0x02, "-checksum-negative-little-endian", 1},
        {0x10, "-checksum-positive-little-endian", 2},
        {0x11, "-checksum-bitnot-little-endian", 2},
        {0x12, "-checksum-negative-little-endian", 2},
        {0x20, "-checksum-positive-big-endian", 2},
    };
    // Ranges are unit indices with the end included. The largest, 0..150000, takes 300002 bytes at
    // width 2, which still fits in the 400001-byte buffer.
    const std::pair<int64_t, int64_t> ranges[] = {{0, 0}, {1, 2}, {17, 150000}, {0, 150000}};
    for (const auto& m : modes) {
        const uint64_t unit = m.width;
        for (auto [start, end] : ranges) {
            uint64_t got = Sum(WPath("buf"), m.mode, start, end);
            // Peer wants byte offsets with the end excluded, hence end + 1. Units 17..150000 of
            // width 2 become bytes 34 up to 300002.
            uint32_t want = Peer("buf", m.filter, m.width, start * unit, (end + 1) * unit);
            // The peer's sum is four bytes wide, so just the low half of the 64-bit result can be
            // compared.
            EXPECT_EQ(static_cast<uint32_t>(got), want) << std::hex << m.mode << " " << start;
        }
    }
    // 64-bit results: complement and negation act on all 64 bits.
    EXPECT_EQ(Sum(WPath("buf"), 0x01, 0, 0) + Sum(WPath("buf"), 0x00, 0, 0), ~uint64_t{0});
}

TEST_F(ChecksumTest, HandCases) {
    WriteBytes(Path("b3"), {1, 2, 3});
    WriteBytes(Path("b4"), {1, 2, 3, 4});
    // Nine set fuses in mode 0x30 pack to 0xFF and 0x01, which add up to 0x100. Starting at fuse 1
    // leaves eight fuses and 0xFF.
    WriteBytes(Path("fuses"), Bytes(9, 1));
    struct Case {
        const char* file;
        uint32_t mode;
        int64_t start, end;
        uint64_t want;
    };
    // The low digit of the mode picks plain, complement or negation and the high digit the unit.
    // Bytes 1 2 3 4 give 0x0201 + 0x0403 = 0x0604 in mode 0x10 and 0x0102 + 0x0304 = 0x0406 in
    // mode 0x20. Mode 0x41 sums nothing but still complements the zero, while a missing file gives
    // 0 even in mode 0x01.
    const Case cases[] = {
        {"b3", 0x00, 0, 2, 6},
        {"b3", 0x01, 0, 2, 0xFFFFFFFFFFFFFFF9},
        {"b3", 0x02, 0, 2, 0xFFFFFFFFFFFFFFFA},
        {"b4", 0x10, 0, 1, 0x0604},
        {"b4", 0x20, 0, 1, 0x0406},
        {"b4", 0x10, 1, 1, 0x0403},
        {"b3", 0x10, 0, 5, 0x0201},  // the file ends inside the range; half a word is no word
        {"fuses", 0x30, 0, 8, 0x100},
        {"fuses", 0x30, 1, 8, 0xFF},
        {"b3", 0x40, 0, 2, 0},
        {"b3", 0x41, 0, 2, 0xFFFFFFFFFFFFFFFF},
        {"b3", 0x00, 5, 4, 0},
        {"b3", 0x00, -1, 2, 0},
        {"b3", 0x00, 3, 10, 0},
        {"nosuch", 0x01, 0, 2, 0},
        {"b3", 0x10, INT64_MAX - 1, INT64_MAX, 0},
        // Sums that need more than 32 bits: 17 MiB of 0xFF bytes.
        {"ff", 0x00, 0, 0x10FFFFF, 0xFFull * 0x1100000},
        {"ff", 0x10, 0, 0x87FFFF, 0xFFFFull * 0x880000},
        {"ff", 0x20, 1, 0x87FFFF, 0xFFFFull * 0x87FFFF},
        {"ff", 0x30, 0, 0x10FFFFF, 0x1ull * 0xFF * (0x1100000 / 8)},
    };
    // The "ff" rows need this file before the loop runs. Its byte sum is 0x10EF00000, which a
    // 32-bit total would cut to 0x0EF00000.
    MakeBuffer("ff", 0x1100000, 0xFF);
    for (const auto& c : cases) {
        EXPECT_EQ(Sum(WPath(c.file), c.mode, c.start, c.end), c.want)
            << c.file << " mode " << std::hex << c.mode << " " << c.start << ".." << c.end;
    }
}

TEST_F(ChecksumTest, FuseSumMatchesPackedFuseBytes) {
    // Fuses one per byte against the same fuses packed eight to a byte, summed by srec_cat.
    Bytes fuses = Pattern(100003, 5);
    // Higher bits must go, or the shift below would spill them into the neighbouring fuses of the
    // packed byte.
    for (auto& f : fuses) f &= 1;
    // The range starts at fuse 3, so (100003 - 3) / 8 = 12500 whole bytes remain and packing has
    // to count from the start of the range, not of the file.
    Bytes packed((fuses.size() - 3) / 8, 0);
    for (size_t k = 3; k < 3 + packed.size() * 8; ++k) {
        // Fuse 3 becomes bit 0 of packed byte 0, fuse 10 its bit 7, and fuse 11 bit 0 of byte 1.
        packed[(k - 3) / 8] |= static_cast<uint8_t>(fuses[k] << ((k - 3) % 8));
    }
    WriteBytes(Path("fuses"), fuses);
    WriteBytes(Path("packed"), packed);
    uint64_t got = Sum(WPath("fuses"), 0x30, 3, 3 + packed.size() * 8 - 1);
    EXPECT_EQ(static_cast<uint32_t>(got),
              Peer("packed", "-checksum-positive-little-endian", 1, 0, packed.size()));
}

TEST_F(ChecksumTest, Plugin) {
    const std::string plugin = HK_TEST_PLUGIN_DIR "/hk_checksum_plugin.so";
    const std::string empty = HK_TEST_PLUGIN_DIR "/hk_empty_plugin.so";
    auto call = [](const std::string& path, uint32_t mode) {
        return Checksum(path.c_str(), u"ignored", mode, 0, 0, 0, 0, 0x12, 0x345, 0x10);
    };
    // The expected value has 0x12 in its upper 32 bits and 0x345 + 0x10 = 0x355 below. The low
    // digit of the mode is applied to the plug-in's result too, as the next two checks show.
    EXPECT_EQ(call(plugin, 0x00), 0x1200000355ull);
    EXPECT_EQ(call(plugin, 0x31), ~0x1200000355ull);
    EXPECT_EQ(call(plugin, 0x02), 0 - 0x1200000355ull);
    // A library that loads without the entry gives 1, one that cannot be loaded gives 0.
    EXPECT_EQ(call(empty, 0x00), 1u);
    EXPECT_EQ(call(P("nosuch.so"), 0x00), 0u);
    WriteBytes(Path("b3"), {1, 2, 3});
    EXPECT_EQ(Sum(WPath("b3"), 0x00, 0, 2, ""), 6u);
    EXPECT_EQ(Checksum(nullptr, WPath("b3").c_str(), 0, 0, 0, 2, 0, 0, 0, 0), 6u);
}

TEST_F(ChecksumTest, ProjectWordSum) {
    auto word7 = [&](const std::string& name) {
        Bytes b = ReadBytes(Path(name));
        return b[28] | b[29] << 8 | b[30] << 16 | uint32_t{b[31]} << 24;
    };
    for (size_t size : {size_t{40 + 8}, size_t{40 + 6}, size_t{1 << 20}, size_t{1000003}}) {
        Bytes project = Pattern(size, static_cast<uint32_t>(size));
        WriteBytes(Path("p.prj"), project);
        ASSERT_EQ(CalCulateProjectChecksum(WPath("p.prj").c_str()), 0);
        Bytes after = ReadBytes(Path("p.prj"));
        ASSERT_EQ(after.size(), size);
        // Leftover bytes after the last whole word are not summed. For size 46 that is one word,
        // 40..43, and for 1000003 the words end at 1000000.
        uint64_t words_end = 40 + (size - 40) / 4 * 4;
        EXPECT_EQ(word7("p.prj"),
                  Peer("p.prj", "-checksum-positive-little-endian", 4, 40, words_end))
            << size;
        // Only word 7 changes.
        for (size_t i = 28; i < 32; ++i) after[i] = project[i];
        EXPECT_TRUE(after == project);
    }
    // The words 1 and 0xFFFFFFFF wrap to 0 in 32 bits. The 0xAB header is outside the sum, and its
    // old word 7 must be replaced by that zero.
    Bytes words(40, 0xAB);
    for (uint8_t v : {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}) words.push_back(v);
    WriteBytes(Path("p.prj"), words);
    ASSERT_EQ(CalCulateProjectChecksum(WPath("p.prj").c_str()), 0);
    EXPECT_EQ(word7("p.prj"), 0u);

    // A file shorter than the header grows to 40 bytes and gets the sum 0, since no words follow.
    WriteBytes(Path("short.prj"), Bytes(10, 0xAB));
    ASSERT_EQ(CalCulateProjectChecksum(WPath("short.prj").c_str()), 0);
    EXPECT_EQ(std::filesystem::file_size(Path("short.prj")), 40u);
    EXPECT_EQ(word7("short.prj"), 0u);
    EXPECT_EQ(CalCulateProjectChecksum(WPath("nosuch.prj").c_str()), 1);
    EXPECT_EQ(CalCulateProjectChecksum(nullptr), 1);
}

}  // namespace
}  // namespace hktest
