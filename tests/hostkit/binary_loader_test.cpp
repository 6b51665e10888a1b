// Binary loader: whole files and lanes against srec_cat's -split, window sizes, byte sum.
#include <sstream>

#include "support.h"

namespace hktest {
namespace {

class BinaryLoaderTest : public HostKitTest {};

struct LaneShape {
    int group, position, taken;
};
constexpr LaneShape kShapes[] = {{1, 0, 1}, {2, 0, 1}, {2, 1, 1}, {4, 0, 1}, {4, 1, 1},
                                 {4, 2, 1}, {4, 3, 1}, {4, 0, 2}, {4, 2, 2}};

TEST_F(BinaryLoaderTest, LanesOfTheSmallExample) {
    WriteBytes(Path("src"), {0xA0, 0xA1, 0xA2, 0xA3, 0xA4});
    const std::vector<std::pair<int, Bytes>> cases = {
        {1, {0xA0, 0xA2, 0xA4}},
        {2, {0xA1, 0xA3}},
        {3, {0xA0, 0xA4}},
        {4, {0xA1}},
        {5, {0xA2}},
        {6, {0xA3}},
        {7, {0xA0, 0xA1, 0xA4}},
        {8, {0xA2, 0xA3}},
    };
    for (const auto& [lane, want] : cases) {
        MakeBuffer("dst", 8, 0xEE);
        ASSERT_EQ(Load(WPath("src"), WPath("dst"), 0, lane, 0, 0, 0, nullptr), 0);
        Bytes expect = want;
        expect.resize(8, 0xEE);
        EXPECT_EQ(ReadBytes(Path("dst")), expect) << "lane " << lane;
    }
}

TEST_F(BinaryLoaderTest, LanesAgreeWithSrecCatSplit) {
    const Bytes source = Pattern(1001, 7);
    WriteBytes(Path("src"), source);
    struct Window {
        int64_t start, offset;
        uint64_t size;
    };
    const Window windows[] = {
        {0, 0, 2048}, {3, 5, 300}, {250, 0, 100}, {1, 17, 1100}, {997, 2, 64}};
    for (int lane = 0; lane <= 8; ++lane) {
        const LaneShape shape = kShapes[lane];
        for (const auto& w : windows) {
            MakeBuffer("dst", w.size, 0x3C);
            ASSERT_EQ(Load(WPath("src"), WPath("dst"), 0, lane, w.offset, w.start, 1, nullptr), 0);
            int64_t first = w.start - w.start % shape.group + shape.position;
            if (first < w.start) first += shape.group;
            const int64_t lane_address = (first - shape.position) / shape.group * shape.taken;
            std::ostringstream cmd;
            cmd << "srec_cat " << Path("src") << " -binary -crop " << first << " 1001";
            if (shape.group > 1) {
                cmd << " -split " << shape.group << " " << shape.position << " " << shape.taken;
            }
            cmd << " -offset " << (w.offset - lane_address) << " -crop " << w.offset << " "
                << w.size << " -fill 0x3C 0 " << w.size << " -o " << Path("ref") << " -binary";
            Shell(cmd.str());
            EXPECT_EQ(ReadBytes(Path("dst")), ReadBytes(Path("ref")))
                << "lane " << lane << " start " << w.start << " offset " << w.offset;
        }
    }
}

TEST_F(BinaryLoaderTest, StartOffsetAndClippingAtTheBufferEnd) {
    WriteBytes(Path("src"), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    MakeBuffer("dst", 8, 0xEE);
    ASSERT_EQ(Load(WPath("src"), WPath("dst"), 0, 0, 5, 2, 0, nullptr), 0);
    EXPECT_EQ(ReadBytes(Path("dst")), (Bytes{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 2, 3, 4}));

    MakeBuffer("dst", 8, 0xEE);
    ASSERT_EQ(Load(WPath("src"), WPath("dst"), 0, 1, 0, 3, 0, nullptr), 0);
    EXPECT_EQ(ReadBytes(Path("dst")), (Bytes{4, 6, 8, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST_F(BinaryLoaderTest, ByteSumFollowsTheLowByteOfTheFlag) {
    WriteBytes(Path("src"), {0xFF, 0xFF});
    MakeBuffer("dst", 4, 0);
    DeviceRecordBytes rec;
    rec.SetLoadSum(0xDEAD);
    ASSERT_EQ(Load(WPath("src"), WPath("dst"), 0, 0, 0, 0, 0x01, rec.get()), 0);
    EXPECT_EQ(rec.LoadSum(), 0x1FEu);
    ASSERT_EQ(Load(WPath("src"), WPath("dst"), 0, 0, 0, 0, 0x100, rec.get()), 0);
    EXPECT_EQ(rec.LoadSum(), 0u);

    // The sum covers the lane bytes that were written, compared with srec_cat's byte sum.
    WriteBytes(Path("big"), Pattern(5000, 3));
    MakeBuffer("dst", 1500, 0);
    ASSERT_EQ(Load(WPath("big"), WPath("dst"), 0, 3, 10, 7, 1, rec.get()), 0);
    Shell("srec_cat " + Path("dst").string() +
          " -binary -crop 10 1500 -checksum-positive-l-e 1500 4 1 "
          "-crop 1500 1504 -offset -1500 -o " +
          Path("sum").string() + " -binary");
    Bytes sum = ReadBytes(Path("sum"));
    ASSERT_EQ(sum.size(), 4u);
    EXPECT_EQ(rec.LoadSum(), sum[0] | sum[1] << 8 | sum[2] << 16 | uint32_t{sum[3]} << 24);
}

TEST_F(BinaryLoaderTest, NothingCopiedWithoutFailure) {
    WriteBytes(Path("src"), Pattern(16, 1));
    const struct {
        int lane;
        int64_t offset, start;
    } cases[] = {{9, 0, 0}, {-1, 0, 0}, {0, 9, 0}, {0, 0, 17}};
    for (const auto& c : cases) {
        MakeBuffer("dst", 8, 0x77);
        EXPECT_EQ(Load(WPath("src"), WPath("dst"), 0, c.lane, c.offset, c.start, 1, nullptr), 0);
        EXPECT_EQ(ReadBytes(Path("dst")), Bytes(8, 0x77));
        EXPECT_EQ(TakeProgress(), std::vector<unsigned>{0});
    }
}

TEST_F(BinaryLoaderTest, RefusesMissingEmptyNegativeOffsets) {
    WriteBytes(Path("src"), Pattern(16, 1));
    WriteBytes(Path("empty"), {});
    MakeBuffer("dst", 8, 0x77);
    EXPECT_EQ(Load(WPath("nosuch"), WPath("dst"), 0, 0, 0, 0, 0, nullptr), 1);
    EXPECT_EQ(Load(WPath("src"), WPath("nosuch"), 0, 0, 0, 0, 0, nullptr), 1);
    EXPECT_FALSE(std::filesystem::exists(Path("nosuch")));
    EXPECT_EQ(Load(WPath("empty"), WPath("dst"), 0, 0, 0, 0, 0, nullptr), 1);
    EXPECT_EQ(Load(WPath("src"), WPath("empty"), 0, 0, 0, 0, 0, nullptr), 1);
    EXPECT_EQ(Load(WPath("src"), WPath("dst"), 0, 0, -1, 0, 0, nullptr), 1);
    EXPECT_EQ(Load(WPath("src"), WPath("dst"), 0, 0, 0, INT64_MIN, 0, nullptr), 1);
    EXPECT_EQ(ReadBytes(Path("dst")), Bytes(8, 0x77));
    EXPECT_EQ(std::filesystem::file_size(Path("empty")), 0u);
}

TEST_F(BinaryLoaderTest, LargeFilesGoInWindowsWithProgress) {
    // 160 MiB on both sides: windows of 64 MiB at 0, 40 and 80 percent of the source.
    constexpr uint64_t kSize = 160ull << 20;
    Bytes tail = Pattern(4096, 9);
    {
        WriteBytes(Path("src"), {});
        std::filesystem::resize_file(Path("src"), kSize);
        FILE* f = std::fopen(Path("src").c_str(), "r+b");
        std::fseek(f, static_cast<long>(kSize - tail.size()), SEEK_SET);
        std::fwrite(tail.data(), 1, tail.size(), f);
        std::fclose(f);
    }
    MakeBuffer("dst", kSize, 0x11);
    ASSERT_EQ(Load(WPath("src"), WPath("dst"), 0, 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(TakeProgress(), (std::vector<unsigned>{40, 80, 0}));
    FILE* f = std::fopen(Path("dst").c_str(), "rb");
    Bytes got(tail.size());
    std::fseek(f, static_cast<long>(kSize - tail.size()), SEEK_SET);
    ASSERT_EQ(std::fread(got.data(), 1, got.size(), f), got.size());
    std::fclose(f);
    EXPECT_EQ(got, tail);
    EXPECT_EQ(std::filesystem::file_size(Path("dst")), kSize);
}

}  // namespace
}  // namespace hktest
