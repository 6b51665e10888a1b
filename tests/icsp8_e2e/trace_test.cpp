// The 8-bit ICSP programs as sigrok's spi decoder sees them on the recorded lines: clock GPG6,
// data GPG5, least significant bit first, taken as the clock falls (cpol 0, cpha 1), the
// direction line GPG2 as chip select. Clear: each read frame as a 16-bit word (the value in bits
// 14..1, between the start and stop bits). Set: every bit on its own (word size 1), which the test
// groups by the published layout into 6-bit commands and the 16-bit frames of the load commands.
#include <gtest/gtest.h>

#include <sstream>

#include "icsp8_board.h"
#include "random_bytes.h"
#include "sigrok.h"

namespace {

const std::vector<std::string> kTrace{"GPG6", "GPG5", "GPG2"};

struct Wire {
    std::vector<std::pair<int, int>> sent;  // commands and the values of their write frames (-1)
    std::vector<uint16_t> read;             // the values of the read frames
};

Wire Decode(const std::string& vcd, uint16_t wordMask) {
    const std::string spi = "spi:clk=GPG6:mosi=GPG5:cs=GPG2:cpol=0:cpha=1:bitorder=lsb-first:";
    std::istringstream lines(
        SigrokDecode("vcd:downsample=50", vcd,
                     "-P " + spi + "cs_polarity=active-high:wordsize=1 -P " + spi +
                         "cs_polarity=active-low:wordsize=16 -A spi=mosi-data"));
    Wire wire;
    std::vector<int> bits;
    for (std::string line; std::getline(lines, line);) {
        unsigned select = 0, value = 0;
        if (std::sscanf(line.c_str(), "spi-%u: %x", &select, &value) != 2) continue;
        if (select == 1) bits.push_back(static_cast<int>(value));
        if (select == 2) wire.read.push_back(static_cast<uint16_t>(value >> 1 & wordMask));
    }
    for (size_t i = 0; i + 6 <= bits.size();) {
        int command = 0;
        for (int b = 0; b < 6; ++b) command |= bits[i++] << b;
        int value = -1;
        if ((command == 0 || command == 2 || command == 3) && i + 16 <= bits.size()) {
            value = 0;
            for (int b = 0; b < 14; ++b) value |= bits[i + 1 + static_cast<size_t>(b)] << b;
            i += 16;
        }
        wire.sent.emplace_back(command, value);
    }
    return wire;
}

// Program in word mode of the first 256 words: per word Load Data with its frame, Begin
// Programming, the read-back (a read frame) and Increment; per EEPROM byte the same with the data
// commands; then the configuration area from Load Configuration on.
TEST(Icsp8Trace, Icsp14WordModeProgram) {
    Icsp8Board b(Icsp14(), "m14-2k", "", kTrace);
    const std::vector<uint16_t> words = RandomWords(256, 14, 1);
    const Bytes eeprom = RandomBytes(256, 2);
    ParamBlock p = Icsp8Param(0, 0);
    const uint16_t area[6] = {0x0101, 0x0202, 0x0303, 0x0404, 0x3FFF, 0x3FFF};
    for (int i = 0; i < 6; ++i) {
        p.ConfigBlock[2 * i] = static_cast<uint8_t>(area[i]);
        p.ConfigBlock[2 * i + 1] = static_cast<uint8_t>(area[i] >> 8);
    }
    const RunResult r = b.Run(kOpProgram, p, Icsp14Buffer(words, eeprom));
    ASSERT_EQ(r.status, 5) << r.out << b.FailInfo() << b.Breaches();

    Wire want;
    for (uint16_t w : words) {
        want.sent.insert(want.sent.end(), {{2, w}, {8, -1}, {4, -1}, {6, -1}});
        want.read.push_back(w);
    }
    for (uint8_t e : eeprom) {
        want.sent.insert(want.sent.end(), {{3, e}, {8, -1}, {5, -1}, {6, -1}});
        want.read.push_back(e);
    }
    want.sent.emplace_back(0, 0);
    for (int i = 0; i < 4; ++i) {
        want.sent.insert(want.sent.end(), {{2, area[i]}, {8, -1}, {4, -1}, {6, -1}});
        want.read.push_back(area[i]);
    }
    want.sent.insert(want.sent.end(), {{6, -1},
                                       {6, -1},
                                       {6, -1},
                                       {4, -1},
                                       {2, 0x3FFF},
                                       {8, -1},
                                       {4, -1},
                                       {6, -1},
                                       {2, 0x3FFF},
                                       {8, -1},
                                       {4, -1}});
    want.read.insert(want.read.end(), {0x3FFF, 0x3FFF, 0x3FFF});
    const Wire got = Decode(b.TraceOf(r.pid), 0x3FFF);
    EXPECT_EQ(got.sent, want.sent);
    EXPECT_EQ(got.read, want.read);
}

// Read of the 12-bit chip: the configuration word where the counter starts, program memory, the
// user IDs, each read frame followed by Increment but the last.
TEST(Icsp8Trace, Icsp12Read) {
    Icsp8Board b(Icsp12(), "b12-512", "", kTrace);
    const std::vector<uint16_t> words = RandomWords(512, 12, 3);
    b.SetWords(words);
    b.SetConfig(15, 0xFFA);
    for (size_t i = 0; i < 4; ++i) b.SetConfig(i, static_cast<uint16_t>(0x111 * (i + 1)));
    const RunResult r = b.Run(kOpRead, Icsp8Param(1));
    ASSERT_EQ(r.status, 5) << r.out << b.FailInfo() << b.Breaches();

    Wire want;
    want.read.push_back(0xFFA);
    want.read.insert(want.read.end(), words.begin(), words.end());
    for (uint16_t i = 1; i <= 4; ++i) want.read.push_back(static_cast<uint16_t>(0x111 * i));
    for (size_t i = 0; i < want.read.size(); ++i) {
        want.sent.emplace_back(4, -1);
        if (i + 1 < want.read.size()) want.sent.emplace_back(6, -1);
    }
    const Wire got = Decode(b.TraceOf(r.pid), 0xFFF);
    EXPECT_EQ(got.sent, want.sent);
    EXPECT_EQ(got.read, want.read);
}

}  // namespace
