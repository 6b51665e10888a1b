// Intel HEX, S-record and TI-TXT loaders: images against srec_cat and intelhex, the address
// rule, result codes and the records the peers disagree on.
#include <sstream>

#include "support.h"

namespace hktest {
namespace {

// Fixture that loads a text file through LoadFile and compares the buffer file byte for byte with
// what srec_cat makes of the same input. SetUp prepares image.srec; the peer tests convert it to
// the format under test, and ExpectLoadsLikeSrecCat runs the loads and asks Reference for the
// expected bytes. The other tests use short handwritten records with known results. Format 1
// selects Intel HEX, 2 S-records and 5 TI-TXT.
class TextLoaderTest : public HostKitTest {
  protected:
    void SetUp() override {
        // The base class goes first, because Path builds on the scratch directory it creates.
        HostKitTest::SetUp();
        // Two data runs with a hole, the second crossing a 64 KiB boundary.
        Bytes a = Pattern(0x230, 1), b = Pattern(0x300, 2);
        WriteBytes(Path("a.bin"), a);
        WriteBytes(Path("b.bin"), b);
        // a.bin fills 0x0FF0 to 0x121F and b.bin fills 0x1FE80 to 0x2017F.
        Shell("srec_cat " + P("a.bin") + " -binary -offset 0x0FF0 " + P("b.bin") +
              " -binary -offset 0x1FE80 -o " + P("image.srec"));
    }
    std::string P(const std::string& name) const { return Path(name).string(); }

    // The buffer image srec_cat makes of the same load.
    Bytes Reference(const std::string& input, const char* format, int64_t start, int64_t offset,
                    uint64_t size, int fill) {
        std::ostringstream cmd;
        // The address start has to land at position offset, so the image is cropped to what fits
        // and then moved by offset - start. With start 0x1FF00, offset 0x40 and size 0x200, the
        // crop keeps 0x1FF00 up to but not including 0x200C0, and the move puts those bytes at
        // 0x40 to 0x1FF. The fill covers the rest of the buffer.
        cmd << "srec_cat " << P(input) << " " << format << " -crop " << start << " "
            << start + static_cast<int64_t>(size) - offset << " -offset " << offset - start
            << " -fill " << fill << " 0 " << size << " -o " << P("ref.bin") << " -binary";
        Shell(cmd.str());
        return ReadBytes(Path("ref.bin"));
    }

    void ExpectLoadsLikeSrecCat(const std::string& input, int format, const char* peer_format) {
        // The first load holds the whole image. The second starts 16 bytes inside the first run,
        // the third takes a piece of the second run across 0x20000, and the fourth ends at address
        // 0x1FFE0, which cuts the second run short.
        const struct {
            int64_t start, offset;
            uint64_t size;
        } loads[] = {
            {0, 0, 0x20200}, {0x1000, 0, 0x300}, {0x1FF00, 0x40, 0x200}, {0x0FF0, 0x10, 0x1F000}};
        for (const auto& l : loads) {
            // The fill has to match the one given to Reference, so that bytes the load never
            // touches compare equal as well.
            MakeBuffer("dst", l.size, 0xA7);
            DeviceRecordBytes rec;
            ASSERT_EQ(Load(WPath(input), WPath("dst"), format, 0, l.offset, l.start, 0, rec.get()),
                      0)
                << input;
            EXPECT_EQ(ReadBytes(Path("dst")),
                      Reference(input, peer_format, l.start, l.offset, l.size, 0xA7))
                << input << " start " << l.start << " offset " << l.offset;
            // The record gets the lowest address in the file, not the lowest one loaded: it is
            // 0x0FF0 even for the load that starts at 0x1FF00.
            EXPECT_EQ(rec.LowAddress(), 0x0FF0u);
        }
    }
};

TEST_F(TextLoaderTest, IntelHexFromBothPeersLoadsLikeSrecCat) {
    // The two peers write different record lengths, 32 data bytes here and 16 from intelhex, so
    // the loader cannot depend on one line size.
    Shell("srec_cat " + P("image.srec") + " -o " + P("srec.hex") + " -intel -output-block-size 32");
    Shell(std::string(kPython) +
          " -c \"import intelhex,sys; h=intelhex.IntelHex(); "
          "h.frombytes(open(sys.argv[1],'rb').read(), 0x0FF0); "
          "h.frombytes(open(sys.argv[2],'rb').read(), 0x1FE80); "
          "h.write_hex_file(sys.argv[3], byte_count=16)\" " +
          P("a.bin") + " " + P("b.bin") + " " + P("py.hex"));
    // The same file with Windows line endings.
    Shell("sed 's/$/\\r/' " + P("py.hex") + " > " + P("crlf.hex"));
    for (const char* input : {"srec.hex", "py.hex", "crlf.hex"}) {
        ExpectLoadsLikeSrecCat(input, 1, "-intel");
    }
}

TEST_F(TextLoaderTest, SRecordsOfEachAddressSizeLikeSrecCat) {
    for (int length : {2, 3, 4}) {
        std::string name = "s" + std::to_string(length) + ".srec";
        // S1 records cannot reach 0x1FE80; keep their image below 64 KiB.
        std::string input = length == 2 ? P("a.bin") + " -binary -offset 0x0FF0" : P("image.srec");
        Shell("srec_cat " + input + " -o " + P(name) +
              " -address-length=" + std::to_string(length));
        // The 0x2000-byte buffer holds the whole first run, which ends at 0x121F. This load also
        // passes no device record.
        if (length == 2) {
            MakeBuffer("dst", 0x2000, 0xA7);
            ASSERT_EQ(Load(WPath(name), WPath("dst"), 2, 0, 0, 0, 0, nullptr), 0);
            EXPECT_EQ(ReadBytes(Path("dst")), Reference(name, "", 0, 0, 0x2000, 0xA7));
        } else {
            ExpectLoadsLikeSrecCat(name, 2, "");
        }
    }
}

TEST_F(TextLoaderTest, TiTxtLoadsLikeSrecCat) {
    Shell("srec_cat " + P("image.srec") + " -o " + P("image.txt") + " -ti-txt");
    ExpectLoadsLikeSrecCat("image.txt", 5, "-ti-txt");
}

TEST_F(TextLoaderTest, IntelHexAddressRecords) {
    struct Case {
        const char* text;
        size_t position;
    };
    // The position is the record's own address plus the bases set before it. In the third case
    // segment 0x1000 gives 0x1000 * 16 + 4 = 0x10004. The last case has no end record and still
    // loads with result 0.
    const Case cases[] = {
        {":0400100001020304E2\n:00000001FF\n", 0x10},
        {":020000040001F9\n:0400000001020304F2\n:00000001FF\n", 0x10000},
        {":020000021000EC\n:0400040001020304EE\n:00000001FF\n", 0x10004},
        // Segment and linear base both count: 0x10000 + 0x1000 * 16 + 4.
        {":020000040001F9\n:020000021000EC\n:0400040001020304EE\n", 0x20004},
    };
    for (const auto& c : cases) {
        WriteText(Path("in.hex"), c.text);
        // The buffer reaches well past the highest position, 0x20004, and the whole of it is
        // compared, so a stray copy at another base would show.
        MakeBuffer("dst", 0x30000, 0);
        DeviceRecordBytes rec;
        ASSERT_EQ(Load(WPath("in.hex"), WPath("dst"), 1, 0, 0, 0, 0, rec.get()), 0) << c.text;
        Bytes want(0x30000, 0);
        for (int i = 0; i < 4; ++i) want[c.position + i] = static_cast<uint8_t>(i + 1);
        EXPECT_EQ(ReadBytes(Path("dst")), want) << c.text;
        EXPECT_EQ(rec.LowAddress(), c.position);
    }
}

TEST_F(TextLoaderTest, IntelHexSegmentRecordDoesNotWrap) {
    // Segment 0x1000, record address 0xFFFE, four bytes: 0x1FFFE .. 0x20001.
    WriteText(Path("in.hex"), ":020000021000EC\n:04FFFE00A1A2A3A475\n:00000001FF\n");
    MakeBuffer("dst", 0x20010, 0);
    ASSERT_EQ(Load(WPath("in.hex"), WPath("dst"), 1, 0, 0, 0, 0, nullptr), 0);
    Bytes got = ReadBytes(Path("dst"));
    // The third byte belongs at 0x20000. Wrapping within the segment would put it at 0x10000
    // instead.
    EXPECT_EQ(Bytes(got.begin() + 0x1FFFE, got.begin() + 0x20002), (Bytes{0xA1, 0xA2, 0xA3, 0xA4}));
    EXPECT_EQ(got[0xFFFE], 0);
}

TEST_F(TextLoaderTest, IntelHexResultCodes) {
    struct Case {
        const char* text;
        int result;
        bool written;  // whether 01 02 03 04 at 0x10 reached the buffer
    };
    // Result 2 stands for a wrong checksum and 3 for a malformed line. A record with a wrong
    // checksum is still stored, while one whose count runs past its line is not. Neither error
    // ends the load, so a good record after it still arrives.
    const Case cases[] = {
        {":0400100001020304E2\n:00000001FF\n", 0, true},
        {":0400100001020304E3\n", 2, true},                       // checksum off by one
        {":0400000001020304F3\n:0400100001020304E2\n", 2, true},  // the load goes on after it
        {"\n:0400100001020304E2\n", 3, true},                     // empty line, loading goes on
        {":0400100001020304E2\n:0800200001020304E2\n", 3, true},  // count runs past the line
        {":0800100001020304E2\n", 3, false},
        {":03000004000100F8\n:0400100001020304E2\n", 3, true},  // 04 of the wrong length
        {":0100000210ED\n:0400100001020304E2\n", 3, true},      // 02 of the wrong length
        {":00000006FA\n:0400100001020304E2\n", 3, true},        // unknown type
        {":04001000010203G4E2\n", 3, false},                    // not a hex digit
        {":0400100001020304E3\n\n", 3, true},                   // the last error met counts
        {":00000001FF\n:0400100001020304E2\n", 0, false},       // nothing after the end record
        {"\x1A:0400100001020304E2\n", 0, false},                // 0x1A ends the text
        {":04001000\r01020304E2\r\n", 0, true},                 // carriage returns are dropped
        {":0400100001020304E2\n:04000003000000F0F9\n:00000005FB\n", 0, true},
    };
    for (const auto& c : cases) {
        WriteText(Path("in.hex"), c.text);
        MakeBuffer("dst", 0x20, 0xEE);
        EXPECT_EQ(Load(WPath("in.hex"), WPath("dst"), 1, 0, 0, 0, 0, nullptr), c.result) << c.text;
        Bytes got = ReadBytes(Path("dst"));
        // The size is asserted first because the iterators below reach up to 0x14.
        ASSERT_EQ(got.size(), 0x20u) << c.text;
        Bytes written(got.begin() + 0x10, got.begin() + 0x14);
        EXPECT_EQ(written == (Bytes{1, 2, 3, 4}), c.written) << c.text;
    }
}

TEST_F(TextLoaderTest, IntelHexLineOf255Characters) {
    auto record = [](int n) {
        Bytes data = Pattern(static_cast<size_t>(n), 5);
        std::ostringstream line;
        // The checksum covers the count, address, type and data. Address and type are zero here,
        // so the sum can start from the count alone.
        uint8_t sum = static_cast<uint8_t>(n);
        line << ':' << std::uppercase << std::hex;
        char head[16];
        std::snprintf(head, sizeof head, "%02X000000", n);
        line.str("");
        line << ':' << head;
        for (uint8_t b : data) {
            char hx[3];
            std::snprintf(hx, sizeof hx, "%02X", b);
            line << hx;
            sum += b;
        }
        char cs[3];
        // The negated sum makes all bytes of the record add up to 0 modulo 256.
        std::snprintf(cs, sizeof cs, "%02X", static_cast<uint8_t>(-sum));
        line << cs << "\n";
        return std::make_pair(line.str(), data);
    };
    // A record of n bytes takes 11 + 2 * n characters before the line end: the colon, eight for
    // the head, two for each byte and two for the checksum. That makes 253 for 121 bytes and 255
    // for 122. The longer line gives result 3, yet its data must still arrive complete.
    for (int n : {121, 122}) {
        auto [text, data] = record(n);
        WriteText(Path("in.hex"), text + ":00000001FF\n");
        MakeBuffer("dst", 128, 0);
        EXPECT_EQ(Load(WPath("in.hex"), WPath("dst"), 1, 0, 0, 0, 0, nullptr), n == 121 ? 0 : 3);
        Bytes got = ReadBytes(Path("dst"));
        EXPECT_EQ(Bytes(got.begin(), got.begin() + n), data);
    }
}

TEST_F(TextLoaderTest, AddressRuleDropsBytesOutsideTheBuffer) {
    // Source start 0x8000 and offset 0x100: a record at 0x7FFE keeps its last two bytes.
    WriteText(Path("in.hex"), ":047FFE000102030475\n:00000001FF\n");
    MakeBuffer("dst", 0x200, 0);
    ASSERT_EQ(Load(WPath("in.hex"), WPath("dst"), 1, 0, 0x100, 0x8000, 0, nullptr), 0);
    // Address 0x7FFE would map to 0x7FFE - 0x8000 + 0x100 = 0xFE, which is inside the buffer. Its
    // two bytes are dropped all the same because they lie below the source start, so 0xFE and 0xFF
    // stay zero.
    Bytes want(0x200, 0);
    want[0x100] = 3;
    want[0x101] = 4;
    EXPECT_EQ(ReadBytes(Path("dst")), want);

    // A 16-byte buffer and a record covering positions 12 to 19: the file stays 16 bytes.
    WriteText(Path("in.srec"), "S10B000C0102030405060708C4\n");
    // The count 0B is 11: two address bytes, eight data bytes and the checksum. Only the first
    // four data bytes fit.
    MakeBuffer("dst", 16, 0);
    ASSERT_EQ(Load(WPath("in.srec"), WPath("dst"), 2, 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(ReadBytes(Path("dst")), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}));
}

TEST_F(TextLoaderTest, SRecordResultCodes) {
    const std::string good = "S1130000000102030405060708090A0B0C0D0E0F74\n";
    struct Case {
        std::string text;
        int result;
        bool second;  // whether the record at 0x20 was loaded
    };
    const std::string second = "S10500201122A7\n";
    // Unlike in Intel HEX, a malformed line ends the load here, so the second record is missing
    // wherever the result is 3. A wrong checksum (2) still lets the load go on, and an empty line
    // is no error.
    const Case cases[] = {
        {"S0030000FC\n" + good + "\nS5030001FB\n" + second + "S9030000FC\n", 0, true},
        {"S1130000000102030405060708090A0B0C0D0E0F75\n" + second, 2, true},
        {good + "xyz\n" + second, 3, false},
        {good + "S1020020DD\n" + second, 3, false},      // count too small for address and sum
        {good + "S1090020112233\n" + second, 3, false},  // count runs past the line
        {good + "S1050020112GA7\n" + second, 3, false},
        {good + "S100\n" + second, 0, true},      // count 0 is skipped
        {good + "\x1Axyz\n" + second, 0, false},  // 0x1A ends the text
    };
    for (const auto& c : cases) {
        WriteText(Path("in.srec"), c.text);
        MakeBuffer("dst", 0x30, 0xEE);
        EXPECT_EQ(Load(WPath("in.srec"), WPath("dst"), 2, 0, 0, 0, 0, nullptr), c.result) << c.text;
        Bytes got = ReadBytes(Path("dst"));
        ASSERT_EQ(got.size(), 0x30u);
        // The first record holds the values 0 to 15 at addresses 0 to 15, so each byte equals its
        // position. This also holds for the case with the wrong checksum, whose data is stored.
        for (int i = 0; i < 16; ++i) EXPECT_EQ(got[i], i) << c.text;
        EXPECT_EQ(got[0x20] == 0x11 && got[0x21] == 0x22, c.second) << c.text;
    }
}

TEST_F(TextLoaderTest, TiTxtLines) {
    struct Case {
        std::string text;
        int64_t start;
        Bytes want;
    };
    // Data before the first @ line goes to the source start, as the second case shows. The next
    // two cases cut a run at either end of the six-byte buffer: from 0xEFFE the first two bytes
    // fall below the start, and from 0xF004 the last two fall past the end. Nothing after q is
    // read as data.
    const Case cases[] = {
        {"@F000\n31 40 00 03\nq\n", 0xF000, {0x31, 0x40, 0x00, 0x03, 0xEE, 0xEE}},
        {"31 40\r\n@F002\r\n55\r\nq\r\n", 0xF000, {0x31, 0x40, 0x55, 0xEE, 0xEE, 0xEE}},
        {"@EFFE\n01 02 03 04\nq\n", 0xF000, {0x03, 0x04, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"@F004\n01 02 03 04\nq\n", 0xF000, {0xEE, 0xEE, 0xEE, 0xEE, 0x01, 0x02}},
        {"@F000\n01\nq\n02\n", 0xF000, {0x01, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
    };
    for (const auto& c : cases) {
        WriteText(Path("in.txt"), c.text);
        MakeBuffer("dst", 6, 0xEE);
        DeviceRecordBytes rec;
        EXPECT_EQ(Load(WPath("in.txt"), WPath("dst"), 5, 0, 0, c.start, 0, rec.get()), 0) << c.text;
        EXPECT_EQ(ReadBytes(Path("dst")), c.want) << c.text;
    }
}

// Destination offsets up to the 64-bit limit place the bytes past every buffer file; the sum
// of an address and such an offset is never taken beyond 64 bits.
TEST_F(TextLoaderTest, OffsetsNearTheLimitDropTheBytes) {
    const struct {
        int format;
        const char* text;
    } cases[] = {
        {5, "@5F\n01 02\nq\n"},
        {5, "@FFFFFFFF\n01 02\nq\n"},
        {1, ":0400100001020304E2\n:00000001FF\n"},
        {2, "S1130000000102030405060708090A0B0C0D0E0F74\n"},
    };
    for (const auto& c : cases) {
        // With the smaller offset the Intel HEX record at address 0x10 puts its first byte exactly
        // at INT64_MAX and the next one beyond it. Dropped bytes are not an error, so the result
        // stays 0.
        for (const int64_t offset : {INT64_MAX, INT64_MAX - 0x10}) {
            // One file name serves all the formats, since the format argument selects the loader
            // and not the extension.
            WriteText(Path("in.txt"), c.text);
            MakeBuffer("dst", 0x40, 0xEE);
            EXPECT_EQ(Load(WPath("in.txt"), WPath("dst"), c.format, 0, offset, 0, 0, nullptr), 0)
                << c.text;
            EXPECT_EQ(ReadBytes(Path("dst")), Bytes(0x40, 0xEE)) << c.text;
        }
    }
}

TEST_F(TextLoaderTest, MissingFilesAndNegativeArguments) {
    WriteText(Path("in.hex"), ":0400100001020304E2\n");
    MakeBuffer("dst", 0x20, 0xEE);
    // The same Intel HEX text is passed for all three formats. Result 1 is expected even where the
    // text does not suit the format, so a missing file or negative argument takes priority over
    // parse errors.
    for (int format : {1, 2, 5}) {
        EXPECT_EQ(Load(WPath("nosuch"), WPath("dst"), format, 0, 0, 0, 0, nullptr), 1);
        EXPECT_EQ(Load(WPath("in.hex"), WPath("nosuch"), format, 0, 0, 0, 0, nullptr), 1);
        EXPECT_EQ(Load(WPath("in.hex"), WPath("dst"), format, 0, -16, 0, 0, nullptr), 1);
        EXPECT_EQ(Load(WPath("in.hex"), WPath("dst"), format, 0, 0, -1, 0, nullptr), 1);
    }
    // A load writes only into an existing buffer file; it must not create the missing destination.
    EXPECT_FALSE(std::filesystem::exists(Path("nosuch")));
    EXPECT_EQ(ReadBytes(Path("dst")), Bytes(0x20, 0xEE));
}

}  // namespace
}  // namespace hktest
