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

TEST_F(FlashromAgainstModel, IdentifiesTheFourByteHybridPreset) {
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
TEST_F(FlashromAgainstModel, WritesTheHybridPresetsSplitSectors) {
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

}  // namespace
