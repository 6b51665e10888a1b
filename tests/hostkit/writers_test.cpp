// SaveFile: Intel HEX and S-record output read back by srec_cat and intelhex, exact record
// text, the binary writer, refusals and progress.
#include "support.h"

namespace hktest {
namespace {

class WriterTest : public HostKitTest {
  protected:
    // Gives a path inside the test directory as a plain string, for building shell commands.
    std::string P(const std::string& name) const { return Path(name).string(); }
};

// The sizes cover a single byte, a short last record (20), an exact multiple of 16 (32), and
// buffers that cross one or several 64 KiB boundaries. Offset and length are 0 for the text
// formats, which then write the whole buffer.
TEST_F(WriterTest, PeersReadTheBufferBack) {
    for (size_t size : {size_t{1}, size_t{20}, size_t{32}, size_t{0x10010}, size_t{200001}}) {
        const Bytes buffer = Pattern(size, static_cast<uint32_t>(size));
        WriteBytes(Path("buf"), buffer);
        ASSERT_EQ(Save(WPath("buf"), WPath("out.hex"), 1, 0, 0), 0);
        ASSERT_EQ(Save(WPath("buf"), WPath("out.srec"), 2, 0, 0), 0);
        Shell("srec_cat " + P("out.hex") + " -intel -o " + P("hex.bin") + " -binary");
        Shell("srec_cat " + P("out.srec") + " -o " + P("srec.bin") + " -binary");
        // A second, independent reader, so a misreading peculiar to srec_cat cannot hide an error
        // in the Intel HEX output.
        Shell(std::string(kPython) +
              " -c \"import intelhex,sys; h=intelhex.IntelHex(sys.argv[1]); "
              "open(sys.argv[2],'wb').write(h.tobinstr())\" " +
              P("out.hex") + " " + P("py.bin"));
        EXPECT_EQ(ReadBytes(Path("hex.bin")), buffer) << size;
        EXPECT_EQ(ReadBytes(Path("srec.bin")), buffer) << size;
        EXPECT_EQ(ReadBytes(Path("py.bin")), buffer) << size;
        // srec_cmp checks every record checksum as it reads.
        Shell("srec_cmp " + P("out.hex") + " -intel " + P("out.srec"));
    }
}

TEST_F(WriterTest, IntelHexRecords) {
    struct Case {
        size_t size;
        std::string text;
    };
    const Bytes b = Pattern(0x10010, 1);
    // Formats buffer bytes as uppercase hex. The array has room for two digits and the terminating
    // zero.
    auto hex = [&](size_t from, size_t n) {
        std::string s;
        char h[3];
        for (size_t i = 0; i < n; ++i) std::snprintf(h, 3, "%02X", b[from + i]), s += h;
        return s;
    };
    // Computes the Intel HEX checksum, the two's complement of the sum of the record's bytes.
    // Callers may leave out zero header bytes because they add nothing: {0x10} stands for 10 00 00
    // 00.
    auto sum = [&](std::initializer_list<uint8_t> head, size_t from, size_t n) {
        uint8_t s = 0;
        for (auto v : head) s += v;
        for (size_t i = 0; i < n; ++i) s += b[from + i];
        char h[3];
        std::snprintf(h, 3, "%02X", static_cast<uint8_t>(-s));
        return std::string(h);
    };
    // When the size is a multiple of 16, zero included, an empty data record at the end address
    // comes before the end record. For 32 bytes that address is 0x20, with checksum 0x100 - 0x20 =
    // 0xE0. Size 20 ends in a short record and gets no empty one. No line break follows the end
    // record.
    const Case cases[] = {
        {0, ":0000000000\r\n:00000001FF"},
        {20, ":10000000" + hex(0, 16) + sum({0x10}, 0, 16) + "\r\n:04001000" + hex(16, 4) +
                 sum({0x04, 0x00, 0x10}, 16, 4) + "\r\n:00000001FF"},
        {32, ":10000000" + hex(0, 16) + sum({0x10}, 0, 16) + "\r\n:10001000" + hex(16, 16) +
                 sum({0x10, 0x00, 0x10}, 16, 16) + "\r\n:00002000E0\r\n:00000001FF"},
    };
    for (const auto& c : cases) {
        WriteBytes(Path("buf"), Bytes(b.begin(), b.begin() + static_cast<long>(c.size)));
        ASSERT_EQ(Save(WPath("buf"), WPath("out.hex"), 1, 0, 0), 0);
        EXPECT_EQ(ReadText(Path("out.hex")), c.text) << c.size;
        EXPECT_EQ(TakeProgress().back(), 0u);
    }
    WriteBytes(Path("buf"), b);
    ASSERT_EQ(Save(WPath("buf"), WPath("out.hex"), 1, 0, 0), 0);
    std::string text = ReadText(Path("out.hex"));
    EXPECT_NE(text.find(":1000000" + std::string("0")), std::string::npos);
    // Past 64 KiB an extended address record supplies the upper 16 bits, here 0001, and the 16-bit
    // addresses restart at 0000. Its checksum is 0x100 - (2 + 4 + 1) = 0xF9.
    EXPECT_NE(text.find("\r\n:020000040001F9\r\n:10000000" + hex(0x10000, 16)), std::string::npos);
}

TEST_F(WriterTest, SRecordRecords) {
    WriteBytes(Path("buf"), Pattern(16, 4));
    ASSERT_EQ(Save(WPath("buf"), WPath("out.srec"), 2, 0, 0), 0);
    std::string text = ReadText(Path("out.srec"));
    EXPECT_EQ(text.substr(0, 20), "S00600004844521B\r\nS3");
    // Sixteen bytes fill one record exactly, so an empty S3 record at address 0x10 follows. Its
    // checksum is the complement of 0x05 + 0x10 = 0x15, which is 0xEA.
    EXPECT_EQ(text.substr(text.size() - 32), "\r\nS30500000010EA\r\nS70500000000FA");

    WriteBytes(Path("buf"), {0x11, 0x22, 0x33, 0x44});
    ASSERT_EQ(Save(WPath("buf"), WPath("out.srec"), 2, 0, 0), 0);
    // Four bytes make a short record, so no empty one follows. The count 09 covers four address
    // bytes, four data bytes and the checksum.
    EXPECT_EQ(ReadText(Path("out.srec")),
              "S00600004844521B\r\nS30900000000112233444C\r\nS70500000000FA");
    WriteBytes(Path("buf"), {});
    ASSERT_EQ(Save(WPath("buf"), WPath("out.srec"), 2, 0, 0), 0);
    EXPECT_EQ(ReadText(Path("out.srec")), "S00600004844521B\r\nS30500000000FA\r\nS70500000000FA");
}

// 64 bytes make four full records of 25 percent each. The empty record after them adds no progress
// message of its own.
TEST_F(WriterTest, TextWriterProgress) {
    WriteBytes(Path("buf"), Pattern(64, 2));
    for (int format : {1, 2}) {
        ASSERT_EQ(Save(WPath("buf"), WPath("out"), format, 0, 0), 0);
        EXPECT_EQ(TakeProgress(), (std::vector<unsigned>{25, 50, 75, 100, 0})) << format;
    }
}

TEST_F(WriterTest, BinaryRanges) {
    WriteBytes(Path("buf"), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    ASSERT_EQ(Save(WPath("buf"), WPath("out.bin"), 0, 4, 8), 0);
    // Only six bytes remain from offset 4, so the requested length of 8 is made up with two zeros.
    // A range that starts beyond the end, as below, consists entirely of zeros.
    EXPECT_EQ(ReadBytes(Path("out.bin")), (Bytes{4, 5, 6, 7, 8, 9, 0, 0}));
    ASSERT_EQ(Save(WPath("buf"), WPath("out.bin"), 0, 12, 3), 0);
    EXPECT_EQ(ReadBytes(Path("out.bin")), (Bytes{0, 0, 0}));
    EXPECT_EQ(TakeProgress(), (std::vector<unsigned>{0, 0}));

    // Larger than one 64 MiB window, compared with the same range cut by tail and head.
    const Bytes big = Pattern(70u << 20, 8);
    WriteBytes(Path("big"), big);
    ASSERT_EQ(Save(WPath("big"), WPath("out.bin"), 0, 123, 69u << 20), 0);
    // After the first window 64 of 69 MiB are done, which rounds down to 92 percent; completion
    // then posts 0.
    EXPECT_EQ(TakeProgress(), (std::vector<unsigned>{92, 0}));
    // tail counts bytes from 1, so +124 skips exactly the 123 bytes of the offset.
    Shell("tail -c +124 " + P("big") + " | head -c " + std::to_string(69u << 20) + " > " +
          P("ref.bin"));
    EXPECT_TRUE(ReadBytes(Path("out.bin")) == ReadBytes(Path("ref.bin")));
}

TEST_F(WriterTest, Refusals) {
    WriteBytes(Path("buf"), Pattern(10, 1));
    // Length 0 is refused for the binary format, while the text formats accept it as the whole
    // buffer.
    EXPECT_EQ(Save(WPath("buf"), WPath("out"), 0, 0, 0), -1);
    EXPECT_EQ(Save(WPath("buf"), WPath("out"), 7, 0, 10), -1);
    EXPECT_EQ(Save(WPath("buf"), WPath("out"), -1, 0, 10), -1);
    for (int format : {0, 1, 2, 3}) {
        // A negative offset or length is refused in all four formats, with the same -1.
        EXPECT_EQ(Save(WPath("buf"), WPath("out"), format, -4, 10), -1) << format;
        EXPECT_EQ(Save(WPath("buf"), WPath("out"), format, 0, -10), -1) << format;
    }
    // A missing buffer: the binary writer leaves an empty output and -1, the text writers 1.
    WriteText(Path("out"), "old");
    EXPECT_EQ(Save(WPath("nosuch"), WPath("out"), 0, 0, 10), -1);
    // The old text is gone, so the binary writer had already emptied the output when it failed on
    // the missing buffer.
    EXPECT_EQ(std::filesystem::file_size(Path("out")), 0u);
    EXPECT_EQ(Save(WPath("nosuch"), WPath("out"), 1, 0, 10), 1);
    EXPECT_EQ(Save(WPath("nosuch"), WPath("out"), 2, 0, 10), 1);
    // The writer does not create missing directories.
    EXPECT_EQ(Save(WPath("buf"), WPath("no/dir/out"), 1, 0, 10), 1);
}

TEST_F(WriterTest, SavingOntoTheBufferItselfLosesNothing) {
    const Bytes buffer = Pattern(100, 3);
    WriteBytes(Path("buf"), buffer);
    // A hard link is a second name for the same file, so comparing path strings would not notice
    // that source and target are one.
    std::filesystem::create_hard_link(Path("buf"), Path("link"));
    EXPECT_EQ(Save(WPath("buf"), WPath("buf"), 0, 0, 100), -1);
    EXPECT_EQ(Save(WPath("buf"), WPath("link"), 0, 0, 100), -1);
    EXPECT_EQ(Save(WPath("buf"), WPath("buf"), 1, 0, 0), 1);
    EXPECT_EQ(Save(WPath("buf"), WPath("buf"), 2, 0, 0), 1);
    EXPECT_EQ(Save(WPath("buf"), WPath("buf"), 3, 0, 100), 1);
    // Compared once after all five attempts, so damage by any of them would show here.
    EXPECT_EQ(ReadBytes(Path("buf")), buffer);
}

}  // namespace
}  // namespace hktest
