#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "serprog_peer.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// One serprog server with its array file in a fresh directory; address: the test's own
// loopback address, so that tests can run side by side.
class Server : public SerprogServer {
  public:
    Server(const std::string& preset, const fs::path& dir, const std::string& address)
        : SerprogServer(SERPROG_SERVER, "spinor", preset, dir / (preset + ".bin"), address) {}
};

class FlashromAgainstModel : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("spinor_flashrom_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(FlashromAgainstModel, IdentifiesFourByteHybridPreset) {
    Server server("hybrid32m_bottom", dir_, "127.0.53.1");
    ASSERT_GT(server.port(), 0);
    const ToolRun run = Flashrom(server, "");
    EXPECT_NE(run.output.find("(32768 kB, SPI) on serprog"), std::string::npos) << run.output;
}

TEST_F(FlashromAgainstModel, WritesVerifiesReadsBackAndErases) {
    Server server("uniform2m", dir_, "127.0.53.2");
    ASSERT_GT(server.port(), 0);

    // Data in the first 64 KiB, one page across the middle and the last page; flashrom leaves
    // the erased rest alone, which keeps the run short.
    std::vector<uint8_t> image(2 << 20, 0xFF);
    std::mt19937 rng(7);
    auto fill = [&](size_t from, size_t count) {
        for (size_t i = from; i < from + count; ++i) image[i] = static_cast<uint8_t>(rng());
    };
    fill(0, 0x10000);
    fill(0x100080, 0x100);
    fill(image.size() - 0x100, 0x100);
    const fs::path imagePath = dir_ / "image.bin";
    std::ofstream(imagePath, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<long>(image.size()));

    const ToolRun write = Flashrom(server, "-w " + imagePath.string());
    ASSERT_EQ(write.status, 0) << write.output;
    EXPECT_NE(write.output.find("(2048 kB, SPI) on serprog"), std::string::npos) << write.output;
    EXPECT_NE(write.output.find("VERIFIED"), std::string::npos) << write.output;
    EXPECT_EQ(Slurp(server.array()), image);

    const fs::path backPath = dir_ / "back.bin";
    const ToolRun read = Flashrom(server, "-r " + backPath.string());
    ASSERT_EQ(read.status, 0) << read.output;
    EXPECT_EQ(Slurp(backPath), image);

    const ToolRun erase = Flashrom(server, "-E");
    ASSERT_EQ(erase.status, 0) << erase.output;
    EXPECT_EQ(Slurp(server.array()), std::vector<uint8_t>(image.size(), 0xFF));
}

// The hybrid preset with its refused-command rules: flashrom erases and writes the two split
// sectors and the 64-KiB sector above them (a layout keeps the run short) and verifies them.
TEST_F(FlashromAgainstModel, WritesHybridPresetsSplitSectors) {
    Server server("hybrid32m_bottom", dir_, "127.0.53.3");
    ASSERT_GT(server.port(), 0);
    std::vector<uint8_t> image(32 << 20, 0xFF);
    std::mt19937 rng(11);
    for (size_t i = 0; i < 0x30000; ++i) image[i] = static_cast<uint8_t>(rng());
    const fs::path imagePath = dir_ / "image.bin";
    std::ofstream(imagePath, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<long>(image.size()));
    const fs::path layout = dir_ / "layout.txt";
    std::ofstream(layout) << "00000000:0002ffff low\n00030000:01ffffff rest\n";

    const ToolRun write = Flashrom(
        server, "-c S25FL256S......0 -l " + layout.string() + " -i low -w " + imagePath.string());
    ASSERT_EQ(write.status, 0) << write.output;
    EXPECT_NE(write.output.find("VERIFIED"), std::string::npos) << write.output;
    EXPECT_EQ(Slurp(server.array()), image);
}

// The presets of the other SPI NOR programs: flashrom identifies each, writes an image (on
// the 64-MiB ones data above 16 MiB, within a layout that keeps the run short) and verifies
// it; the array file then holds the image. Where several of flashrom's definitions match, it
// names them, and the first one is passed with -c.
struct PresetCase {
    const char* preset;
    size_t size;
    bool layout;          // write only the regions "mid" (across 16 MiB) and "top"
    const char* address;  // the server's own loopback address
};

const PresetCase kPresetCases[] = {
    {"bank64m_otp", 64u << 20, true, "127.0.54.1"}, {"flag64m", 64u << 20, true, "127.0.54.2"},
    {"rems2m_otp", 2u << 20, false, "127.0.54.3"},  {"globallock4m", 4u << 20, false, "127.0.54.4"},
    {"uniform16m", 16u << 20, false, "127.0.54.5"},
};

class FlashromPresets : public FlashromAgainstModel,
                        public ::testing::WithParamInterface<PresetCase> {};

std::string FirstDefinition(const std::string& output) {
    const std::string intro = "Multiple flash chip definitions match the detected chip(s): \"";
    const size_t at = output.find(intro);
    if (at == std::string::npos) return "";
    const size_t from = at + intro.size();
    return output.substr(from, output.find('"', from) - from);
}

TEST_P(FlashromPresets, IdentifyWriteVerify) {
    const PresetCase& c = GetParam();
    Server server(c.preset, dir_, c.address);
    ASSERT_GT(server.port(), 0);
    const ToolRun probe = Flashrom(server, "");
    const std::string size = "(" + std::to_string(c.size >> 10) + " kB, SPI) on serprog";
    EXPECT_NE(probe.output.find(size), std::string::npos) << probe.output;
    const std::string definition = FirstDefinition(probe.output);
    const std::string chip = definition.empty() ? "" : "-c \"" + definition + "\" ";

    std::vector<uint8_t> image(c.size, 0xFF);
    std::mt19937 rng(static_cast<unsigned>(c.size));
    auto fill = [&](size_t from, size_t count) {
        for (size_t i = from; i < from + count; ++i) image[i] = static_cast<uint8_t>(rng());
    };
    std::string layout;
    if (c.layout) {
        fill(0xFF8000, 0x10000);
        fill(c.size - 0x1000, 0x1000);
        const fs::path file = dir_ / "layout.txt";
        std::ofstream(file) << "00000000:00feffff a\n00ff0000:0100ffff mid\n"
                               "01010000:03ffefff b\n03fff000:03ffffff top\n";
        layout = "-l " + file.string() + " -i mid -i top ";
    } else {
        fill(0, 0x10000);
        fill(c.size - 0x1000, 0x1000);
    }
    const fs::path imagePath = dir_ / "image.bin";
    std::ofstream(imagePath, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<long>(image.size()));
    const ToolRun write = Flashrom(server, chip + layout + "-w " + imagePath.string());
    ASSERT_EQ(write.status, 0) << write.output;
    EXPECT_NE(write.output.find("VERIFIED"), std::string::npos) << write.output;
    EXPECT_EQ(Slurp(server.array()), image);
}

INSTANTIATE_TEST_SUITE_P(All, FlashromPresets, ::testing::ValuesIn(kPresetCases),
                         [](const auto& info) { return std::string(info.param.preset); });

}  // namespace
