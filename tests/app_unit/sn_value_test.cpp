// The serial number's value: its byte pairs read from the record's text, and the step of the
// number they hold by each format.
#include "sn_value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

TEST(SnValue, ParsesPairsWhereverTheyStart) {
    SnValue v;
    ASSERT_TRUE(ParseSnValue("00 00 01 FF", v));
    EXPECT_EQ(Bytes(v.bytes.begin(), v.bytes.begin() + v.count), (Bytes{0x00, 0x00, 0x01, 0xFF}));
    EXPECT_EQ(Bytes(v.at.begin(), v.at.begin() + v.count), (Bytes{0, 3, 6, 9}));
    ASSERT_TRUE(ParseSnValue(" ab  cd\r\n", v));
    EXPECT_EQ(Bytes(v.bytes.begin(), v.bytes.begin() + v.count), (Bytes{0xAB, 0xCD}));
    EXPECT_EQ(Bytes(v.at.begin(), v.at.begin() + v.count), (Bytes{1, 5}));
    for (const char* bad : {"", "   ", "12 3G", "1", "12 3"})
        EXPECT_FALSE(ParseSnValue(bad, v)) << bad;
}

TEST(SnValue, StepsByFormat) {
    struct Case {
        const char* what;
        int format;
        bool little;
        int32_t step;
        Bytes before, after;
        SnStepped result;
    };
    const Case cases[] = {
        {"format 1 carries",
         1,
         false,
         1,
         {0x00, 0x00, 0x01, 0xFF},
         {0x00, 0x00, 0x02, 0x00},
         SnStepped::kDone},
        {"format 0 big-endian", 0, false, 1, {0x00, 0xFF}, {0x01, 0x00}, SnStepped::kDone},
        {"format 0 little-endian", 0, true, 1, {0xFF, 0x01}, {0x00, 0x02}, SnStepped::kDone},
        {"last four bytes wrap",
         1,
         false,
         1,
         {0xAA, 0xBB, 0xFF, 0xFF, 0xFF, 0xFF},
         {0xAA, 0xBB, 0x00, 0x00, 0x00, 0x00},
         SnStepped::kDone},
        {"step of 5, little-endian over six bytes",
         0,
         true,
         5,
         {0x11, 0x22, 0xFE, 0x00, 0x00, 0x00},
         {0x11, 0x22, 0x03, 0x01, 0x00, 0x00},
         SnStepped::kDone},
        {"one byte", 1, false, 1, {0xFF}, {0x00}, SnStepped::kDone},
        {"decimal text and its zero byte",
         3,
         false,
         1,
         Text("0099"),
         {0x31, 0x30, 0x30, 0x00},
         SnStepped::kDone},
        {"hexadecimal text", 2, false, 1, Text("00FF"), {'1', '0', '0', 0x00}, SnStepped::kDone},
        {"text of exactly n characters", 3, false, 1, Text("0999"), Text("1000"), SnStepped::kDone},
        {"decimal text that no longer fits", 3, false, 1, Text("99"), Text("99"),
         SnStepped::kNoRoom},
        {"hexadecimal text that no longer fits", 2, false, 1, Text("FFFF"), Text("FFFF"),
         SnStepped::kNoRoom},
        {"text stops at its first non-digit",
         3,
         false,
         1,
         Text("12x4"),
         {'1', '3', 0x00, '4'},
         SnStepped::kDone},
        {"step 0 keeps a text's leading zeros", 3, false, 0, Text("0099"), Text("0099"),
         SnStepped::kDone},
        {"unknown format", 4, false, 1, {0x01, 0x02}, {0x01, 0x02}, SnStepped::kUnknownFormat},
    };
    for (const Case& c : cases) {
        Bytes bytes = c.before;
        EXPECT_EQ(StepSnValue(bytes, c.format, c.little, c.step), c.result) << c.what;
        EXPECT_EQ(bytes, c.after) << c.what;
    }
}

}  // namespace
