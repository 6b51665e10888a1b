// mcu8_spi as a peer sees it on the wire: the SPI clock and data lines with the target's reset
// recorded as VCD in simulated time and decoded by sigrok-cli's spi decoder, the reset framing
// the transfer.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "mcu8_job.h"
#include "sigrok.h"

namespace {

const std::vector<std::string> kLines{"GPH7", "SPICLK", "SPIMOSI", "SPIMISO"};
constexpr const char* kSpi =
    "-P spi:clk=SPICLK:mosi=SPIMOSI:miso=SPIMISO:cs=GPH7:cs_polarity=active-high:cpol=0:cpha=0";

// The bytes of one direction, as the decoder annotates them one per line.
std::vector<int> Bytes(const std::string& vcd, const char* direction) {
    std::istringstream in(SigrokDecode("vcd:downsample=100", vcd,
                                       std::string(kSpi) + " -A spi=" + direction + "-data"));
    std::vector<int> out;
    for (std::string line; std::getline(in, line);)
        out.push_back(std::stoi(line.substr(line.find(": ") + 2), nullptr, 16));
    return out;
}

// ReadId: the programming enable with the chip's echo in its fourth byte, then the two
// signature reads with their bytes in the fourth.
TEST(Mcu8SpiTrace, ReadIdFramesDecode) {
    Mcu8Job job("", true, kLines);
    const ProgramResult r = job.Run(kOpReadId);
    ASSERT_EQ(r.status, 5) << job.board.FailInfo();
    const std::string vcd = job.board.TraceOf(r.pid);
    EXPECT_EQ(Bytes(vcd, "mosi"), (std::vector<int>{0xAC, 0x53, 0xFF, 0xFF, 0x28, 0x00, 0x30, 0xFF,
                                                    0x28, 0x00, 0x31, 0xFF}));
    const std::vector<int> miso = Bytes(vcd, "miso");
    ASSERT_EQ(miso.size(), 12u);
    EXPECT_EQ(miso[3], 0x69) << "the programming enable's echo";
    EXPECT_EQ(miso[7], 0x1E);
    EXPECT_EQ(miso[11], 0x73);
}

// Program_sgn: one byte-write instruction per user-signature byte.
TEST(Mcu8SpiTrace, UserSignatureWritesDecode) {
    Mcu8Job job("", true, kLines);
    const ProgramResult r = job.Run(kOpProgramSgn);
    ASSERT_EQ(r.status, 5) << job.board.FailInfo();
    std::vector<int> want{0xAC, 0x53, 0xFF, 0xFF};
    for (int i = 0; i < 64; ++i) {
        for (int b : {0x42, 0xFF, i, static_cast<int>(job.buffer[0x3800 + i])}) want.push_back(b);
    }
    EXPECT_EQ(Bytes(job.board.TraceOf(r.pid), "mosi"), want);
}

}  // namespace
