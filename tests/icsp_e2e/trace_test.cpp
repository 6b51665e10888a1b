// The 16-bit ICSP programs as an independent decoder sees them on the wire: MCLR (GPH7), PGC
// (GPG6), PGD (GPG5) and the direction line (GPG2) recorded as VCD in simulated time and decoded
// by sigrok-cli's spi decoder (clock PGC, data PGD), whose framing starts over at each change of
// its chip select: MCLR low frames the 32-bit key (MSB first), the direction line low frames each
// REGOUT value (16 bits, LSB first), the direction line high frames the SIX commands (28 bits,
// LSB first: command 0 in bits 3..0, the instruction above) from a connection's first REGOUT on.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "icsp_board.h"
#include "sigrok.h"

namespace {

const std::vector<std::string> kTrace{"GPH7", "GPG6", "GPG5", "GPG2"};

struct Frame {
    uint64_t end;  // sample number
    int select;    // which of the decoders (1 MCLR, 2 direction low, 3 direction high)
    uint32_t value;
};

// The words of the decoders selected by MCLR (32 bits), the direction line low (16) and high (28),
// in the order they end on the wire.
std::vector<Frame> Decode(const std::string& vcd) {
    const std::string spi = "spi:clk=GPG6:mosi=GPG5:";
    std::istringstream lines(SigrokDecode(
        "vcd:downsample=50", vcd,
        "-P " + spi + "cs=GPH7:cs_polarity=active-low:wordsize=32:bitorder=msb-first -P " + spi +
            "cs=GPG2:cs_polarity=active-low:wordsize=16:bitorder=lsb-first -P " + spi +
            "cs=GPG2:cs_polarity=active-high:wordsize=28:bitorder=lsb-first -A spi=mosi-data "
            "--protocol-decoder-samplenum"));
    std::vector<Frame> frames;
    for (std::string line; std::getline(lines, line);) {
        unsigned long long start = 0, end = 0;
        unsigned select = 0, value = 0;
        if (std::sscanf(line.c_str(), "%llu-%llu spi-%u: %x", &start, &end, &select, &value) == 4) {
            frames.push_back({end, static_cast<int>(select), value});
        }
    }
    std::stable_sort(frames.begin(), frames.end(),
                     [](const Frame& a, const Frame& b) { return a.end < b.end; });
    return frames;
}

std::vector<uint32_t> Of(const std::vector<Frame>& frames, int select) {
    std::vector<uint32_t> v;
    for (const Frame& f : frames)
        if (f.select == select) v.push_back(f.value);
    return v;
}

// ReadId: one connection, one REGOUT with the device ID. 128k Erase: three connections (read the
// kept word, erase, write it back), each opened by the key; the REGOUT values are the kept word
// and the write bit polls of the two operations.
TEST(Trace, KeysAndRegoutValues) {
    IcspBoard b(Cfgword128k(), "b32-5632", "", kTrace);
    const ParamBlock p = IcspParam(b.Chip().deviceId, {0, 0, 0, 0});
    RunResult r = b.Run(kOpReadId, p);
    ASSERT_EQ(r.status, 5) << b.FailInfo();
    std::vector<Frame> frames = Decode(b.TraceOf(r.pid));
    EXPECT_EQ(Of(frames, 1), (std::vector<uint32_t>{0x4D434851}));
    EXPECT_EQ(Of(frames, 2), (std::vector<uint32_t>{b.Chip().deviceId}));

    r = b.Run(kOpErase, p);
    ASSERT_EQ(r.status, 5) << b.FailInfo();
    frames = Decode(b.TraceOf(r.pid));
    EXPECT_EQ(Of(frames, 1), (std::vector<uint32_t>(3, 0x4D434851)));
    const std::vector<uint32_t> reads = Of(frames, 2);
    ASSERT_GE(reads.size(), 5u);
    EXPECT_EQ(reads[0], 0xC35A) << "the kept word";
    size_t i = 1;
    while (i < reads.size() && reads[i] == 0xC04F) ++i;
    EXPECT_GT(i, 1u) << "the erase keeps WR set for a while";
    ASSERT_LT(i, reads.size());
    EXPECT_EQ(reads[i++], 0x404F) << "the erase done";
    while (i < reads.size() && reads[i] == 0xC003) ++i;
    ASSERT_EQ(i + 1, reads.size()) << "then the word write's polls";
    EXPECT_EQ(reads[i], 0x4003);
}

uint32_t Half(const Bytes& image, size_t at) {
    return image[at] | image[at + 1] << 8;
}

// The published row write of four instructions at a time: W0..W5 loaded with the packed
// words, W6 cleared, then the table writes, each followed by two NOPs.
void GroupWords(const Bytes& image, size_t at, std::vector<uint32_t>& words) {
    const auto mov = [](uint32_t lit, uint32_t w) { return 0x200000 | lit << 4 | w; };
    const uint32_t h[8] = {Half(image, at),      Half(image, at + 2), Half(image, at + 4),
                           Half(image, at + 6),  Half(image, at + 8), Half(image, at + 10),
                           Half(image, at + 12), Half(image, at + 14)};
    words.insert(
        words.end(),
        {mov(h[0], 0), mov((h[3] & 0xFF) << 8 | (h[1] & 0xFF), 1), mov(h[2], 2), mov(h[4], 3),
         mov((h[7] & 0xFF) << 8 | (h[5] & 0xFF), 4), mov(h[6], 5), 0xEB0300, 0});
    for (int pair = 0; pair < 2; ++pair) {
        for (uint32_t w : {0xBB0BB6u, 0xBBDBB6u, 0xBBEBB6u, 0xBB1BB6u}) {
            words.insert(words.end(), {w, 0, 0});
        }
    }
}

// The lite program's second row: after the last poll read of the first row come the trailer
// (GOTO 0x200, NOP), TBLPAG and W7 for address 0x80, sixteen groups, WR set with four NOPs and
// the first poll's MOV NVMCON, W0; MOV W0, VISI; NOP.
TEST(Trace, SecondRowOfAProgramIsThePublishedSequence) {
    IcspBoard b(CfgregLite(), "a-22016", "", kTrace);
    const Bytes image = InstructionImage(2048, 12);
    const RunResult r = b.Run(kOpProgram, IcspParam(b.Chip().deviceId, {0, 0, 2, 0}), image);
    ASSERT_EQ(r.status, 5) << b.FailInfo();
    // The first rows come within the first 100 ms of the run.
    const std::vector<Frame> frames = Decode(VcdPrefix(b.TraceOf(r.pid), 100'000'000));
    std::vector<uint32_t> want{0x040200, 0, 0x200000, 0x880190, 0x200807};
    for (size_t group = 0; group < 16; ++group) GroupWords(image, 256 + 16 * group, want);
    want.insert(want.end(), {0xA8E761, 0, 0, 0, 0, 0x803B00, 0x883C20, 0});

    // The SIX words between two REGOUT values, the first row's polls before the second row.
    std::vector<std::vector<uint32_t>> spans;
    std::vector<uint32_t> polls;
    bool afterRead = false;
    for (const Frame& f : frames) {
        if (f.select == 2) {
            polls.push_back(f.value);
            afterRead = true;
            spans.emplace_back();
        } else if (f.select == 3 && afterRead) {
            ASSERT_EQ(f.value & 0xF, 0u) << "command SIX";
            spans.back().push_back(f.value >> 4);
        }
    }
    const auto row2 = std::find_if(spans.begin(), spans.end(),
                                   [](const std::vector<uint32_t>& s) { return s.size() > 3; });
    ASSERT_NE(row2, spans.end());
    EXPECT_EQ(*row2, want);
    const size_t row1Polls = static_cast<size_t>(row2 - spans.begin()) + 1;
    ASSERT_GE(polls.size(), row1Polls);
    EXPECT_EQ(polls[row1Polls - 1], 0x4001) << "the first row written";
    EXPECT_EQ(std::vector<uint32_t>(polls.begin(), polls.begin() + row1Polls - 1),
              std::vector<uint32_t>(row1Polls - 1, 0xC001));
}

}  // namespace
