// Enhanced ICSP as sigrok's spi decoder sees it on the recorded lines: 16-bit words, most
// significant bit first, latched as PGC rises, the direction line as chip select: set, the words
// the programmer sends (the entry key's halves, then the commands), clear, the executive's
// responses.
#include <gtest/gtest.h>

#include <sstream>

#include "icsp_board.h"
#include "sigrok.h"

namespace {

const std::vector<std::string> kTrace{"GPH7", "GPG6", "GPG5", "GPG2"};

// Words of the two decoders, in order: 1 direction set, 2 direction clear.
std::vector<std::pair<int, uint32_t>> Words(const std::string& vcd) {
    const std::string spi = "spi:clk=GPG6:mosi=GPG5:cs=GPG2:wordsize=16:bitorder=msb-first:";
    std::istringstream lines(SigrokDecode("vcd:downsample=50", vcd,
                                          "-P " + spi + "cs_polarity=active-high -P " + spi +
                                              "cs_polarity=active-low -A spi=mosi-data"));
    std::vector<std::pair<int, uint32_t>> words;
    for (std::string line; std::getline(lines, line);) {
        unsigned select = 0, value = 0;
        if (std::sscanf(line.c_str(), "spi-%u: %x", &select, &value) == 2) {
            words.emplace_back(static_cast<int>(select), value);
        }
    }
    return words;
}

std::vector<uint32_t> Of(const std::vector<std::pair<int, uint32_t>>& words, int select) {
    std::vector<uint32_t> v;
    for (const auto& [s, value] : words)
        if (s == select) v.push_back(value);
    return v;
}

// BlankCheck: the key 0x4D434850 and the blank query out, its answer (blank) and length back.
TEST(ExecTrace, BlankQueryWords) {
    IcspBoard b(Exec(), "c-44032", "", kTrace);
    b.SetExecutive(InstructionImage(2048, 1));
    const RunResult r = b.Run(kOpBlankCheck, IcspParam(b.Chip().deviceId, {0, 0, 5, 0}));
    ASSERT_EQ(r.status, 5) << r.out << b.FailInfo() << b.Breaches();
    const auto words = Words(b.TraceOf(r.pid));
    EXPECT_EQ(Of(words, 1),
              (std::vector<uint32_t>{0x4D43, 0x4850, 0xE005, 0x0000, 0xABF5, 0x0000, 0x0000}));
    EXPECT_EQ(Of(words, 2), (std::vector<uint32_t>{0x1EF0, 0x0002}));
}

// Read: the read command of 0x2000 instructions at 0 and its first response words and data, the
// chip's first instructions packed three words to two.
TEST(ExecTrace, ReadCommandAndPackedData) {
    IcspBoard b(Exec(), "c-44032", "", kTrace);
    b.SetExecutive(InstructionImage(2048, 1));
    Bytes chip = WithoutPads(InstructionImage(44032, 2));
    chip[4 * (44032 - 3)] |= 0x03;  // the protection word leaves the code readable
    b.SetMemory(chip);
    const RunResult r = b.Run(kOpRead, IcspParam(b.Chip().deviceId, {0, 0, 5, 0}));
    ASSERT_EQ(r.status, 5) << r.out << b.FailInfo() << b.Breaches();
    // The entry and the first read command's first words, well inside 110 ms of the run.
    const auto words = Words(VcdPrefix(b.TraceOf(r.pid), 110'000'000));
    const std::vector<uint32_t> out = Of(words, 1), in = Of(words, 2);
    ASSERT_GE(out.size(), 6u);
    EXPECT_EQ(std::vector<uint32_t>(out.begin(), out.begin() + 6),
              (std::vector<uint32_t>{0x4D43, 0x4850, 0x2004, 0x2000, 0x0000, 0x0000}));
    ASSERT_GE(in.size(), 5u);
    const uint32_t low0 = chip[0] | chip[1] << 8, low1 = chip[4] | chip[5] << 8;
    EXPECT_EQ(
        std::vector<uint32_t>(in.begin(), in.begin() + 5),
        (std::vector<uint32_t>{0x1200, 0x3002, low0, uint32_t(chip[6]) << 8 | chip[2], low1}));
}

}  // namespace
