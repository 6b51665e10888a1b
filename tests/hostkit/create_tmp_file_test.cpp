// CreateTmpFile: sizes, fills per unit, refusals and its progress messages.
#include "support.h"

namespace hktest {
namespace {

// Creates buffer files through CreateTmpFile and checks their size, their content and the percents
// posted on the way. Create splits a 64-bit count into the two 32-bit halves the export takes, so
// large and negative counts can be passed as one number.
class CreateTmpFileTest : public HostKitTest {
  protected:
    int Create(const std::string& name, int64_t count, uint32_t fill, uint32_t unit) {
        // A count of -1 becomes two halves of 0xFFFFFFFF, which the export has to refuse.
        auto c = static_cast<uint64_t>(count);
        return CreateTmpFile(Path(name).c_str(), static_cast<uint32_t>(c),
                             static_cast<uint32_t>(c >> 32), fill, 0, unit, kWindow);
    }
};

TEST_F(CreateTmpFileTest, FillsEveryUnitLittleEndian) {
    struct Case {
        uint32_t unit;
        uint32_t fill;
        Bytes unit_bytes;
    };
    // Unit codes 0, 1 and 3 stand for 1, 2 and 4 bytes. A narrow unit takes the low bytes of the
    // fill, so 0x12345678 gives 78 56 at two bytes.
    const Case cases[] = {
        {0, 0x12345678, {0x78}},
        {1, 0x12345678, {0x78, 0x56}},
        {3, 0x12345678, {0x78, 0x56, 0x34, 0x12}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Create("b", 7, c.fill, c.unit), 0);
        Bytes want;
        for (int i = 0; i < 7; ++i)
            want.insert(want.end(), c.unit_bytes.begin(), c.unit_bytes.end());
        EXPECT_EQ(ReadBytes(Path("b")), want) << "unit " << c.unit;
        EXPECT_EQ(TakeProgress(), std::vector<unsigned>{0});
    }
}

TEST_F(CreateTmpFileTest, OtherUnitCodesGiveZerosOfTheirSize) {
    // The old text is longer than the result, so leftovers would show. Ten units of code 2 make 30
    // bytes, zero despite the fill of 0xFF.
    WriteText(Path("b"), "previous content that is longer than thirty bytes");
    ASSERT_EQ(Create("b", 10, 0xFF, 2), 0);
    EXPECT_EQ(ReadBytes(Path("b")), Bytes(30, 0));
}

TEST_F(CreateTmpFileTest, RefusesWhatCannotBeMade) {
    // A zero count fails but still leaves an empty file behind, whereas a negative count creates
    // none.
    EXPECT_EQ(Create("b", 0, 0xFF, 0), 1);
    EXPECT_EQ(std::filesystem::file_size(Path("b")), 0u);
    EXPECT_EQ(Create("missing/dir/b", 16, 0xFF, 0), 1);
    EXPECT_EQ(Create("neg", -1, 0xFF, 0), 1);
    EXPECT_FALSE(std::filesystem::exists(Path("neg")));
    EXPECT_EQ(CreateTmpFile(nullptr, 16, 0, 0, 0, 0, kWindow), 1);
}

TEST_F(CreateTmpFileTest, WindowsAndTheRestFilledWithProgress) {
    // One full 16 MiB window (percent 0, not posted) and a last window of one byte.
    ASSERT_EQ(Create("b", 0x1000001, 0xA5, 0), 0);
    Bytes b = ReadBytes(Path("b"));
    ASSERT_EQ(b.size(), 0x1000001u);
    // Counting the fill value over the whole file also covers the single byte of the last window.
    EXPECT_EQ(std::count(b.begin(), b.end(), 0xA5), 0x1000001);
    EXPECT_EQ(TakeProgress(), std::vector<unsigned>{0});

    // Three whole windows: 0, 33 and 66 percent; only the rises are posted.
    ASSERT_EQ(Create("c", 0x3000000, 0x5A, 0), 0);
    EXPECT_EQ(TakeProgress(), (std::vector<unsigned>{33, 66, 0}));
    Bytes c = ReadBytes(Path("c"));
    EXPECT_EQ(std::count(c.begin(), c.end(), 0x5A), 0x3000000);
}

}  // namespace
}  // namespace hktest
