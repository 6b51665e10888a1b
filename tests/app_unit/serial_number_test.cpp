// The serial number in a project file on the card: the record read, the number stepped and
// written back into the record and the buffer image, and the records that are refused.
#include "serial_number.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/bringup.h"
#include "framework/driver.h"
#include "framework/params.h"
#include "platform.h"
#include "prjbuild.h"
#include "store.h"

namespace {

using prjbuild::Bytes;

constexpr char kPrj[] = "/tmp/mmc/sn.prj";
constexpr size_t kBufferBytes = 64;

struct SnCase {
    const char* what;
    std::string record;
    uint8_t format = 1, little = 0;
    int64_t start = 0x10, end = 0x13;
    int32_t step = 1;
    int workMode = 2;
    uint8_t enable = 1;
    int loaded;               // LoadSn's result: the value offset, or 0
    int stepped;              // StepSn's result
    std::string recordAfter;  // "" unchanged
    Bytes image;              // at start after the step; empty: the buffer unchanged
};

Bytes FileOf(const SnCase& c) {
    prjbuild::Project p;
    p.param = prjbuild::MakeParam({.deviceName = "SN", .opNames = "Program"});
    p.param.SnEnable = c.enable;
    p.algo = Bytes(16, 0);
    p.buffers.push_back(prjbuild::Pattern(kBufferBytes, 5));
    p.snRecord = Bytes(c.record.begin(), c.record.end());
    p.snStart = c.start;
    p.snEnd = c.end;
    p.snStep = c.step;
    p.snFormat = c.format;
    p.snLittle = c.little;
    return prjbuild::Build(p);
}

class SerialNumber : public ::testing::TestWithParam<SnCase> {
  protected:
    void TearDown() override {
        ClosePrjFile();
        WorkMode = 0;
    }
};

TEST_P(SerialNumber, Steps) {
    const SnCase& c = GetParam();
    const Bytes before = FileOf(c);
    prjbuild::WriteFile(plat::HostPath(kPrj), before);
    std::snprintf(ProjectName, sizeof ProjectName, "sn.prj");
    ASSERT_GT(OpenSelectedPrj(), 0);
    ClosePrjFile();
    WorkMode = c.workMode;

    const int offset = LoadSn(0);
    EXPECT_EQ(offset, c.loaded);
    EXPECT_EQ(StepSn(offset, c.step, 0), c.stepped);

    const Bytes after = prjbuild::ReadFile(plat::HostPath(kPrj));
    ASSERT_EQ(after.size(), before.size());
    const PrjInfo info = prjbuild::InfoOf(before);
    const std::string record(after.begin() + info.SnOffset,
                             after.begin() + info.SnOffset + info.SnLen);
    EXPECT_EQ(record, c.recordAfter.empty() ? c.record : c.recordAfter);
    Bytes want = before;
    if (!c.image.empty())
        std::copy(c.image.begin(), c.image.end(), want.begin() + info.BufOffset[0] + c.start);
    EXPECT_TRUE(std::equal(after.begin() + info.BufOffset[0], after.end(),
                           want.begin() + info.BufOffset[0]))
        << "the buffer image";
}

void PrintTo(const SnCase& c, std::ostream* os) {
    *os << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Records, SerialNumber,
    ::testing::Values(
        SnCase{.what = "format_1",
               .record = "0 0010 00 00 01 FF",
               .loaded = 7,
               .stepped = 1,
               .recordAfter = "0 0010 00 00 02 00",
               .image = {0x00, 0x00, 0x02, 0x00}},
        SnCase{.what = "format_0_little",
               .record = "0 10 FF 01",
               .format = 0,
               .little = 1,
               .end = 0x11,
               .loaded = 5,
               .stepped = 1,
               .recordAfter = "0 10 00 02",
               .image = {0x00, 0x02}},
        SnCase{.what = "format_3_text",
               .record = "0 10 30 30 39 39",
               .format = 3,
               .loaded = 5,
               .stepped = 1,
               .recordAfter = "0 10 31 30 30 00",
               .image = {0x31, 0x30, 0x30, 0x00}},
        // A range longer than the value: only the value's bytes are written.
        SnCase{.what = "range_longer_than_value",
               .record = "0 10 00 7F",
               .end = 0x17,
               .loaded = 5,
               .stepped = 1,
               .recordAfter = "0 10 00 80",
               .image = {0x00, 0x80}},
        // Step 0 (the selection): the record's number into the image, the record as it was.
        SnCase{.what = "step_0",
               .record = "0 10 30 30 39 39",
               .format = 3,
               .step = 0,
               .loaded = 5,
               .stepped = 1,
               .image = {0x30, 0x30, 0x39, 0x39}},
        SnCase{.what = "no_room",
               .record = "0 10 39 39",
               .format = 3,
               .end = 0x11,
               .loaded = 5,
               .stepped = -1},
        SnCase{.what = "unknown_format",
               .record = "0 10 01",
               .format = 4,
               .end = 0x10,
               .loaded = 5,
               .stepped = 0},
        SnCase{.what = "buffer_digit_7", .record = "7 10 00 01", .loaded = 0, .stepped = 0},
        SnCase{.what = "range_past_buffer",
               .record = "0 10 00 01",
               .start = 0x3F,
               .end = 0x40,
               .loaded = 0,
               .stepped = 0},
        SnCase{.what = "one_blank", .record = "0 00000001FF", .loaded = 0, .stepped = 0},
        SnCase{.what = "length_61",
               .record = "0 10 " + std::string(56, '0'),
               .loaded = 0,
               .stepped = 0},
        SnCase{.what = "length_0", .record = "", .loaded = 0, .stepped = 0},
        SnCase{
            .what = "not_enabled", .record = "0 10 00 01", .enable = 0, .loaded = 0, .stepped = 0},
        SnCase{.what = "remote_mode",
               .record = "0 10 00 01",
               .workMode = 1,
               .loaded = 0,
               .stepped = 0}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
