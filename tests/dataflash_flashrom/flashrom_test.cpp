// flashrom's DataFlash driver against the model: it reads the status register for the page
// size, programs through buffer 1 and erases page by page, and checks what it wrote.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "byte_compare.h"
#include "random_bytes.h"
#include "serprog_peer.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kChipBytes = 2048 * 264;

std::vector<uint8_t> Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void Spit(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

// Data in the first pages, across two pages at the middle and in the last page; flashrom leaves
// the erased rest alone, which keeps the runs short.
std::vector<uint8_t> SparseImage(unsigned seed) {
    std::vector<uint8_t> image(kChipBytes, 0xFF);
    const auto fill = [&image, seed](size_t at, size_t count) {
        const std::vector<uint8_t> data = RandomBytes(count, seed + static_cast<unsigned>(at));
        std::copy(data.begin(), data.end(), image.begin() + static_cast<long>(at));
    };
    fill(0, 16 * 264);
    fill(1024 * 264 - 100, 200);
    fill(image.size() - 264, 264);
    return image;
}

// A bridge with the model on its own loopback address, in a fresh directory; chip: the array
// it starts with (erased when empty).
class DataFlashFlashrom : public ::testing::Test {
  protected:
    void Start(const std::string& address, const std::vector<uint8_t>& chip = {}) {
        dir_ = fs::temp_directory_path() /
               ("dataflash_flashrom_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        if (!chip.empty()) Spit(dir_ / "chip.bin", chip);
        server_ = std::make_unique<SerprogServer>(SERPROG_SERVER, "dataflash", "dataflash4m",
                                                  dir_ / "chip.bin", address);
        ASSERT_GT(server_->port(), 0);
    }
    void TearDown() override {
        server_.reset();
        fs::remove_all(dir_);
    }

    // Probes with every chip flashrom knows, and returns the arguments that name the chip it
    // found, 2048 pages of 264 bytes (the page size taken from the status register). The probe
    // for some of the others sends 0x83 with an address (a serial EEPROM's ID read), which a
    // DataFlash takes as buffer 1 into page 0 with erase; later runs name the chip, so that only
    // its own probe runs.
    std::string FoundChip() {
        const ToolRun probe = Flashrom(*server_, "");
        std::smatch found;
        if (!std::regex_search(probe.output, found,
                               std::regex("Found .* flash chip \"([^\"]+)\" \\(528 kB, SPI\\)"))) {
            ADD_FAILURE() << probe.output;
            return "";
        }
        return "-c \"" + found[1].str() + "\" ";
    }

    fs::path dir_;
    std::unique_ptr<SerprogServer> server_;
};

TEST_F(DataFlashFlashrom, WritesAndReadsBack) {
    Start("127.0.54.1");
    const std::string chip = FoundChip();
    ASSERT_FALSE(chip.empty());
    const std::vector<uint8_t> image = SparseImage(31);
    Spit(dir_ / "image.bin", image);

    const ToolRun write = Flashrom(*server_, chip + "-w " + (dir_ / "image.bin").string());
    ASSERT_EQ(write.status, 0) << write.output;
    EXPECT_NE(write.output.find("VERIFIED"), std::string::npos) << write.output;
    EXPECT_EQ(FirstDifference(Slurp(server_->array()), image), "same");

    const ToolRun read = Flashrom(*server_, chip + "-r " + (dir_ / "back.bin").string());
    ASSERT_EQ(read.status, 0) << read.output;
    EXPECT_EQ(FirstDifference(Slurp(dir_ / "back.bin"), image), "same");
}

TEST_F(DataFlashFlashrom, Erases) {
    Start("127.0.54.2", SparseImage(34));
    const std::string chip = FoundChip();
    ASSERT_FALSE(chip.empty());
    const ToolRun erase = Flashrom(*server_, chip + "-E");
    ASSERT_EQ(erase.status, 0) << erase.output;
    EXPECT_EQ(FirstDifference(Slurp(server_->array()), std::vector<uint8_t>(kChipBytes, 0xFF)),
              "same");
}

}  // namespace
