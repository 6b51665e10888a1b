// nor_spi_sectorunprotect as a peer sees it on the wire: the chip select, clock and data lines
// recorded as VCD in simulated time and decoded by sigrok-cli's spi and spiflash decoders.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "job_param.h"
#include "nor_trace.h"
#include "test_board.h"

namespace {

namespace fs = std::filesystem;

// Bytes of a "12 00 AB ..." transfer line.
Bytes Parse(const std::string& line) {
    Bytes out;
    std::istringstream in(line);
    for (std::string h; in >> h;) out.push_back(static_cast<uint8_t>(std::stoi(h, nullptr, 16)));
    return out;
}

// The one operation's trace: each run writes its own file, named by its process id.
class TracedBoard {
  public:
    TracedBoard()
        : board({.target = "spinor",
                 .preset = "hybrid32m_bottom",
                 .trace = {"GPH6", "SPICLK", "SPIMOSI", "SPIMISO"},
                 .traceFile = "/tmp/nor.vcd"}) {}
    std::string Run(const ParamBlock& p, const std::string& op, const Bytes& image) {
        board.WriteParam(p);
        const ProgramResult r = board.Run({.program = NOR_PROGRAM,
                                           .op = op,
                                           .pcData = ImageData(image, kPage),
                                           .limit = std::chrono::seconds(60)});
        EXPECT_EQ(r.status, 5) << r.out << board.FailInfo();
        const std::string trace = board.TraceOf(r.pid);
        if (!fs::exists(trace)) ADD_FAILURE() << "no trace written";
        return trace;
    }
    static constexpr uint32_t kPage = 0x111100;  // address bytes no decoder takes for commands
    TestBoard board;
};

TEST(NorSpiTrace, PageProgramAndVerifyDecodeWithSigrok) {
    TracedBoard traced;
    ParamBlock p =
        MakeParam("ReadId,Program,Read,Verify", "", TracedBoard::kPage, TracedBoard::kPage + 512);
    p.IdMaker = 0x01;
    p.IdDevice = 0x02;
    // Two pages, the second erased-looking: it is programmed all the same.
    Bytes page(256);
    std::mt19937 rng(9);
    for (auto& b : page) b = static_cast<uint8_t>(rng());
    Bytes image = page;
    image.resize(512, 0xFF);

    // Program: the frames as the spi decoder splits them at the chip select.
    const std::string program = traced.Run(p, "2", image);
    std::vector<std::string> mosi, miso;
    for (const auto& f : SpiDecode(program, kNorSpi, "spi=mosi-transfer")) {
        if (!f.empty()) mosi.push_back(f);
    }
    for (const auto& f : SpiDecode(program, kNorSpi, "spi=miso-transfer")) {
        if (!f.empty()) miso.push_back(f);
    }
    ASSERT_EQ(mosi.size(), 6u) << "per page: write enable, page program, status poll";
    EXPECT_EQ(mosi[0], "06");
    EXPECT_EQ(mosi[1], "12 00 11 11 00 " + Hex(page)) << "4-byte address, then the page";
    EXPECT_EQ(mosi[3], "06");
    EXPECT_EQ(mosi[4], "12 00 11 12 00 " + Hex(Bytes(256, 0xFF)));
    EXPECT_EQ(mosi[5].substr(0, 2), "05");
    const Bytes polls = Parse(miso[2]);
    ASSERT_GE(polls.size(), 3u);
    Bytes pollCommand(polls.size(), 0xFF);
    pollCommand[0] = 0x05;
    EXPECT_EQ(Parse(mosi[2]), pollCommand);
    for (size_t i = 1; i + 1 < polls.size(); ++i) EXPECT_EQ(polls[i] & 1, 1) << "busy " << i;
    EXPECT_EQ(polls.back() & 1, 0) << "the poll ends at the first ready status";

    // Verify: one fast read of both pages with a 3-byte address, then both status registers, as the
    // spiflash decoder reads them.
    const std::string verify = traced.Run(p, "4", image);
    const std::vector<std::string> flash =
        SpiDecode(verify, std::string(kNorSpi) + ",spiflash", "spiflash=fast-read:rdsr:rdsr2");
    char read[64];
    std::snprintf(read, sizeof read,
                  "Fast read data (addr 0x%06x, 512 bytes): ", TracedBoard::kPage & 0xFFFFFF);
    std::string lower = Hex(image);
    for (char& c : lower) c = static_cast<char>(std::tolower(c));
    ASSERT_EQ(flash.size(), 3u) << ::testing::PrintToString(flash);
    EXPECT_EQ(flash[0], read + lower);
    EXPECT_NE(flash[1].find("Read status register (RDSR)"), std::string::npos) << flash[1];
    EXPECT_NE(flash[2].find("Read status register 2 (RDSR2)"), std::string::npos) << flash[2];

    // ReadId: the JEDEC answer's fields, of which the program compares the first two.
    const std::string id = traced.Run(p, "1", {});
    const std::vector<std::string> fields =
        SpiDecode(id, std::string(kNorSpi) + ",spiflash", "spiflash=field");
    const std::vector<std::string> expected{"Command: Read identification (RDID)",
                                            "Manufacturer ID: 0x01", "Memory type: 0x02",
                                            "Device ID: 0x19"};
    EXPECT_EQ(fields, expected);
}

}  // namespace
