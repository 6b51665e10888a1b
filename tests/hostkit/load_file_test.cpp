// LoadFile: format dispatch, the converter plug-in, the POF loader and the exact progress of
// each posting loader.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include "support.h"

namespace hktest {
namespace {

// Runs LoadFile over its formats, the converter step and, in most detail, the POF packets. The POF
// tests build a file in memory with Header and then Packet, whose bodies come from Tag7, Tag17,
// Tag24 or Text. They write it out, prepare a destination buffer, load, and compare the result
// code and the bytes, and in several tests the sum kept in the device record. The destination is
// usually prefilled with 0xEE, so untouched bytes stay recognisable. Packets take effect in file
// order, so the order of the Packet calls is part of a test.
class LoadFileTest : public HostKitTest {};

// Low byte first, and Put32 builds on it with the low half first, so 0x11223344 is stored as 44 33
// 22 11.
void Put16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
    Put16(b, static_cast<uint16_t>(v));
    Put16(b, static_cast<uint16_t>(v >> 16));
}
// The length counts the body alone, not the six bytes of tag and length before it.
void Packet(Bytes& b, uint16_t tag, const Bytes& body) {
    Put16(b, tag);
    Put32(b, static_cast<uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
}
Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}
// Sub-header of a tag 17 packet: destination position, bit count.
Bytes Tag17(uint32_t position, uint32_t bits, const Bytes& data) {
    // The sub-header is 12 bytes, so two data bytes give a body of 14. The bit count is passed
    // separately from the data so that tests can make them disagree.
    Bytes b;
    Put32(b, position);
    Put16(b, 0);
    Put32(b, bits);
    Put16(b, 0);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}
// Has the same 12-byte sub-header length as tag 17 but gives no position: its data goes on where
// the previous packet ended.
Bytes Tag24(uint32_t bits, const Bytes& data) {
    Bytes b(6, 0);
    Put32(b, bits);
    Put16(b, 0);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}
// The product of a and b is the number of bytes to skip, and c times d the number of entries that
// follow. The mask applies to the sum, not to the bytes written, and flags 1 makes an entry 16
// bits wide.
Bytes Tag7(uint16_t a, uint16_t b_, uint16_t c, uint16_t d, uint16_t mask, uint8_t flags,
           const Bytes& data) {
    Bytes b;
    for (uint16_t v : {a, b_, c, d, mask}) Put16(b, v);
    b.push_back(flags);
    b.push_back(0);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}
Bytes Header(const char* magic = "POF") {
    Bytes b = Text(magic);
    // The header takes 12 bytes, with zeros after the magic text, and the first packet starts
    // right behind it.
    b.resize(12, 0);
    return b;
}

TEST_F(LoadFileTest, UnknownFormatTouchesNothing) {
    for (int format : {6, 9, -1}) {
        // Result 7 rather than 1 for paths that do not exist shows that the format is checked
        // before the files.
        EXPECT_EQ(Load(WPath("nosuch"), WPath("nosuch"), format, 0, 0, 0, 0, nullptr), 7);
    }
    EXPECT_FALSE(std::filesystem::exists(Path("nosuch")));
    EXPECT_TRUE(TakeProgress().empty());
}

TEST_F(LoadFileTest, NullPathsAreErrorsOfEveryExport) {
    WriteBytes(Path("src"), {1, 2, 3});
    MakeBuffer("dst", 4, 0xEE);
    const U16 src = WPath("src"), dst = WPath("dst");
    for (int format = 0; format <= 5; ++format) {
        EXPECT_EQ(
            LoadFile(u"", nullptr, dst.c_str(), format, 0, 0, 0, 0, 0, 0, 0, nullptr, kWindow), 1)
            << format;
        EXPECT_EQ(
            LoadFile(u"", src.c_str(), nullptr, format, 0, 0, 0, 0, 0, 0, 0, nullptr, kWindow), 1)
            << format;
    }
    for (int format = 0; format <= 3; ++format) {
        // SaveFile reports a null path as -1 for format 0 and as 1 for the other three.
        const int refused = format == 0 ? -1 : 1;
        EXPECT_EQ(SaveFile(0, nullptr, WPath("out").c_str(), format, 0, 0, 4, 0, nullptr, kWindow),
                  refused)
            << format;
        EXPECT_EQ(SaveFile(0, dst.c_str(), nullptr, format, 0, 0, 4, 0, nullptr, kWindow), refused)
            << format;
    }
    EXPECT_EQ(Checksum(nullptr, nullptr, 0, 0, 0, 2, 0, 0, 0, 0), 0u);
    EXPECT_EQ(CalCulateProjectChecksum(nullptr), 1);
    EXPECT_EQ(ReadBytes(Path("dst")), Bytes(4, 0xEE));
    // Drops whatever the refused calls may have posted, as this test makes no claim about
    // progress.
    TakeProgress();
}

TEST_F(LoadFileTest, ConverterTurnsTheSourceIntoTheFileLoaded) {
    const std::string converter = HK_TEST_PLUGIN_DIR "/hk_converter_plugin.so";
    const std::string hex = ":0400100001020304E2\n:00000001FF\n";
    // The text is stored back to front and the converter turns it round again. Loaded directly, it
    // would not start with a record mark.
    WriteText(Path("reversed.hex"), std::string(hex.rbegin(), hex.rend()));
    MakeBuffer("dst", 0x20, 0);
    ASSERT_EQ(Load(WPath("reversed.hex"), WPath("dst"), 1, 0, 0, 0, 0, nullptr, Wide(converter)),
              0);
    Bytes want(0x20, 0);
    for (int i = 0; i < 4; ++i) want[0x10 + i] = static_cast<uint8_t>(i + 1);
    EXPECT_EQ(ReadBytes(Path("dst")), want);

    WriteBytes(Path("rev.bin"), {3, 2, 1});
    MakeBuffer("dst", 4, 0);
    DeviceRecordBytes rec;
    ASSERT_EQ(Load(WPath("rev.bin"), WPath("dst"), 0, 0, 0, 0, 1, rec.get(), Wide(converter)), 0);
    EXPECT_EQ(ReadBytes(Path("dst")), (Bytes{1, 2, 3, 0}));
    // The sum 1 + 2 + 3 covers the three source bytes and not the fourth byte of the buffer, which
    // stays 0.
    EXPECT_EQ(rec.LoadSum(), 6u);

    // A converter that cannot be loaded or has no entry: the source cannot be read.
    const std::string empty = HK_TEST_PLUGIN_DIR "/hk_empty_plugin.so";
    EXPECT_EQ(Load(WPath("rev.bin"), WPath("dst"), 0, 0, 0, 0, 0, nullptr, Wide(empty)), 1);
    EXPECT_EQ(Load(WPath("rev.bin"), WPath("dst"), 0, 0, 0, 0, 0, nullptr, WPath("no.so")), 1);
    // A null converter path means no conversion, like an empty one, so the bytes arrive in their
    // stored order 3, 2, 1.
    EXPECT_EQ(LoadFile(nullptr, WPath("rev.bin").c_str(), WPath("dst").c_str(), 0, 0, 0, 0, 0, 0, 0,
                       0, nullptr, kWindow),
              0);
    EXPECT_EQ(ReadBytes(Path("dst")), (Bytes{3, 2, 1, 0}));
}

TEST_F(LoadFileTest, ProgressOfEachPostingLoader) {
    // Four lines of 20 bytes each: 25, 50, 75 and 100 percent of the source, then 0.
    WriteText(Path("in.hex"),
              ":0400100001020304E2\n:0400140001020304DE\n:0400180001020304DA\n"
              ":00000001FF........\n");
    // These lines have 19 bytes with their newline, the last one padded by dots, so the percents
    // are again four equal quarters.
    WriteText(Path("in.srec"),
              "S107001001020304DE\nS107001401020304DA\nS107001801020304D6\n"
              "S9030000FC........\n");
    // The 20 bytes are passed at offsets 4, 10, 14 and 20, which gives 20, 50, 70 and 100 percent.
    WriteText(Path("in.txt"), "@10\n01 02\n@12\n03 04\n");
    MakeBuffer("dst", 0x20, 0);
    ASSERT_EQ(Load(WPath("in.hex"), WPath("dst"), 1, 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(TakeProgress(), (std::vector<unsigned>{25, 50, 75, 100, 0}));
    ASSERT_EQ(Load(WPath("in.srec"), WPath("dst"), 2, 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(TakeProgress(), (std::vector<unsigned>{25, 50, 75, 100, 0}));
    // TI-TXT posts on every line, also when the percent did not rise; lines of 4, 6, 4, 6 bytes.
    ASSERT_EQ(Load(WPath("in.txt"), WPath("dst"), 5, 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(TakeProgress(), (std::vector<unsigned>{20, 50, 70, 100, 0}));
    WriteBytes(Path("in.bin"), {1, 2});
    ASSERT_EQ(Load(WPath("in.bin"), WPath("dst"), 0, 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(TakeProgress(), std::vector<unsigned>{0});
}

TEST_F(LoadFileTest, PofPacketsAndSum) {
    // The magic text is accepted in mixed case, and so is the lower-case device name in the second
    // packet.
    Bytes pof = Header("pOf");
    Packet(pof, 1, Text("skipped creator"));
    Packet(pof, 2, Text("epm5064"));
    Packet(pof, 17, Tag17(0, 12, {0xFF, 0x0F}));
    Packet(pof, 8, {});
    Packet(pof, 17, Tag17(4, 8, {0x55}));  // after the end packet: not read
    WriteBytes(Path("a.pof"), pof);

    DeviceRecordBytes rec;
    rec.SetDevName("EPM5064");
    MakeBuffer("dst", 16, 0xEE);
    ASSERT_EQ(Load(WPath("a.pof"), WPath("dst"), 4, 0, 0, 0, 0, rec.get()), 0);
    Bytes want(16, 0xEE);
    want[0] = 0xFF;
    want[1] = 0x0F;
    EXPECT_EQ(ReadBytes(Path("dst")), want);
    // Besides the data bytes the sum gets a constant chosen by the device name: 4224 here and 120
    // for EPS464 below.
    EXPECT_EQ(rec.LoadSum(), 0xFFu + 0x0Fu + 4224u);
    EXPECT_TRUE(TakeProgress().empty());

    rec.SetPofExpand(1);
    MakeBuffer("dst", 16, 0xEE);
    ASSERT_EQ(Load(WPath("a.pof"), WPath("dst"), 4, 0, 0, 0, 0, rec.get()), 0);
    // Whole data bytes are expanded, lowest bit first, even though the bit count is 12. 0xFF gives
    // eight ones, and 0x0F gives four ones and four zeros, which overwrite the 0xEE in the last
    // four places.
    EXPECT_EQ(ReadBytes(Path("dst")), (Bytes{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0}));

    // A partial last byte counts only its low bits when the bit count fits the data.
    Bytes partial = Header();
    Packet(partial, 17, Tag17(0, 12, {0xFF, 0xFF}));
    Packet(partial, 24, Tag24(16, {0x01, 0x02}));
    // 40 bits are announced but one byte is given. That byte is copied and summed whole, and the
    // load still succeeds.
    Packet(partial, 24, Tag24(40, {0x04}));
    Packet(partial, 8, {});
    WriteBytes(Path("b.pof"), partial);
    rec.SetPofExpand(0);
    rec.SetDevName("EPS464");
    MakeBuffer("dst", 8, 0);
    ASSERT_EQ(Load(WPath("b.pof"), WPath("dst"), 4, 0, 0, 0, 0, rec.get()), 0);
    EXPECT_EQ(ReadBytes(Path("dst")), (Bytes{0xFF, 0xFF, 0x01, 0x02, 0x04, 0, 0, 0}));
    // The second byte of the first packet is written as 0xFF but adds 0x0F, because just four of
    // its bits lie within the count of 12.
    EXPECT_EQ(rec.LoadSum(), 0xFFu + 0x0Fu + 0x01 + 0x02 + 0x04 + 120);
}

TEST_F(LoadFileTest, PofTagSevenSkipsAndMasks) {
    Bytes pof = Header();
    // Skips 2 x 3 = 6 bytes, then writes 1 x 2 entries at offsets 6 and 7. The next packet skips
    // nothing and carries on at offset 8.
    Packet(pof, 7, Tag7(2, 3, 1, 2, 0x00FF, 0, {0x80, 0x01}));
    Packet(pof, 7, Tag7(0, 0, 1, 1, 0xFFFF, 0, {0x80}));
    WriteBytes(Path("a.pof"), pof);
    DeviceRecordBytes rec;
    MakeBuffer("dst", 10, 0xEE);
    ASSERT_EQ(Load(WPath("a.pof"), WPath("dst"), 4, 0, 0, 0, 0, rec.get()), 0);
    EXPECT_EQ(ReadBytes(Path("dst")),
              (Bytes{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0x80, 0x01, 0x80, 0xEE}));
    // An 8-bit entry is sign-extended to 16 bits before the mask. 0x80 becomes 0xFF80, which mask
    // 0x00FF cuts back to 0x80 and mask 0xFFFF leaves whole.
    EXPECT_EQ(rec.LoadSum(), 0x80u + 0x01u + 0xFF80u);
}

TEST_F(LoadFileTest, PofEveryTagSkippedOrRefused) {
    // Each tag, with a body, before a data packet: skipped tags let the data through.
    const Bytes data = Tag17(0, 8, {0x5A});
    for (uint16_t tag = 0; tag <= 26; ++tag) {
        // These five tags have a meaning of their own and are covered by other tests.
        if (tag == 2 || tag == 7 || tag == 8 || tag == 17 || tag == 24) continue;
        const bool skipped = tag == 1 || (tag >= 3 && tag <= 6) || tag == 9 || tag == 10 ||
                             tag == 12 || tag == 14 || tag == 16;
        Bytes pof = Header();
        Packet(pof, tag, Text("body of the tag"));
        Packet(pof, 17, data);
        WriteBytes(Path("a.pof"), pof);
        MakeBuffer("dst", 4, 0xEE);
        // A refused tag ends the load with result 3 before the data packet is reached, so the
        // first byte keeps its 0xEE.
        EXPECT_EQ(Load(WPath("a.pof"), WPath("dst"), 4, 0, 0, 0, 0, nullptr), skipped ? 0 : 3)
            << tag;
        EXPECT_EQ(ReadBytes(Path("dst"))[0], skipped ? 0x5A : 0xEE) << tag;
    }
}

TEST_F(LoadFileTest, PofTagSevenWideEntries) {
    // Two 16-bit entries: each is summed under the mask and written whole, low byte first.
    Bytes pof = Header();
    Packet(pof, 7, Tag7(1, 1, 1, 2, 0x0FFF, 1, {0x34, 0x92, 0x78, 0x56}));
    Packet(pof, 7, Tag7(0, 0, 2, 1, 0xFFFF, 1, {0x01, 0x02}));  // four bytes promised, two given
    WriteBytes(Path("a.pof"), pof);
    DeviceRecordBytes rec;
    MakeBuffer("dst", 8, 0xEE);
    EXPECT_EQ(Load(WPath("a.pof"), WPath("dst"), 4, 0, 0, 0, 0, rec.get()), 3);
    EXPECT_EQ(ReadBytes(Path("dst")), (Bytes{0xEE, 0x34, 0x92, 0x78, 0x56, 0xEE, 0xEE, 0xEE}));
    // 0x9234 and 0x5678 under mask 0x0FFF add 0x0234 and 0x0678. The short second packet adds
    // nothing to the sum and writes nothing.
    EXPECT_EQ(rec.LoadSum(), 0x0234u + 0x0678u);

    // Expanded: each data byte becomes eight fuse bytes after the skip of a x b bytes.
    pof = Header();
    // The skip of 1 x 2 bytes is not multiplied by eight when expanding, so the fuses of 0x81 fill
    // offsets 2 to 9.
    Packet(pof, 7, Tag7(1, 2, 1, 1, 0xFF, 0, {0x81}));
    WriteBytes(Path("a.pof"), pof);
    rec.SetPofExpand(1);
    MakeBuffer("dst", 10, 0xEE);
    EXPECT_EQ(Load(WPath("a.pof"), WPath("dst"), 4, 0, 0, 0, 0, rec.get()), 0);
    EXPECT_EQ(ReadBytes(Path("dst")), (Bytes{0xEE, 0xEE, 1, 0, 0, 0, 0, 0, 0, 1}));
}

// Runs load with the address space limited to what the process holds now plus room bytes.
template <typename Load>
int WithAddressSpaceLimited(rlim_t room, Load&& load) {
    unsigned long pages = 0;
    // The first number in statm is the total size of the process in pages, the quantity RLIMIT_AS
    // limits.
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    rlimit limit{};
    // Lowering the hard limit as well cannot be undone by an ordinary process, so this has to run
    // in one that is about to end.
    limit.rlim_cur = limit.rlim_max = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + room;
    // 99 differs from the expected exit code 1, so a limit that could not be set fails the test
    // instead of passing for a refused load.
    if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) return 99;
    return load();
}

TEST_F(LoadFileTest, NoMemoryForAPacketIsResultOneNotACrash) {
    // A name packet that claims 1 GiB of a sparse file, loaded with the address space limited
    // so that the packet cannot be held: LoadFile returns 1 and the caller's process lives on.
    Bytes pof = Header();
    // Tag and length are written by hand because Packet would need the whole 1 GiB body in memory.
    Put16(pof, 2);
    Put32(pof, 1u << 30);
    WriteBytes(Path("big.pof"), pof);
    // The file really has to reach the claimed length, or the load would end with result 3 for a
    // length past the file. Extending it this way needs no data to be written.
    std::filesystem::resize_file(Path("big.pof"), pof.size() + (1u << 30));
    MakeBuffer("dst", 8, 0xEE);
    const U16 src = WPath("big.pof"), dst = WPath("dst");
    // EXPECT_EXIT runs the statement in a child process, so the limit does not touch the other
    // tests. The 256 MiB of room cannot hold the 1 GiB body, and _exit passes the result of the
    // load to the parent as the exit status.
    EXPECT_EXIT(_exit(WithAddressSpaceLimited(
                    256u << 20, [&] { return Load(src, dst, 4, 0, 0, 0, 0, nullptr); })),
                ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(ReadBytes(Path("dst")), Bytes(8, 0xEE));
}

TEST_F(LoadFileTest, PofResultCodes) {
    struct Case {
        const char* what;
        Bytes file;
        int result;
        bool written;  // whether the data packet reached the buffer
    };
    auto with = [](std::initializer_list<std::pair<uint16_t, Bytes>> packets, const char* magic) {
        Bytes b = Header(magic);
        for (const auto& [tag, body] : packets) Packet(b, tag, body);
        return b;
    };
    const Bytes data = Tag17(0, 8, {0x5A});
    // Most cases put a good packet for offset 0 after the faulty one, so the first byte tells
    // whether loading went on. A different device name gives 6 but the data is still written,
    // whereas a file without an end packet loads with 0. Position 7 with two bytes passes the end
    // of the 8-byte buffer by one.
    std::vector<Case> cases = {
        {"wrong header", with({{17, data}}, "POX"), 4, false},
        {"other device", with({{2, Text("EPM7128")}, {17, data}, {8, {}}}, "POF"), 6, true},
        {"tag 11", with({{11, {}}, {17, data}}, "POF"), 3, false},
        {"tag 0", with({{0, {}}, {17, data}}, "POF"), 3, false},
        {"tag 25", with({{25, {}}, {17, data}}, "POF"), 3, false},
        {"no end packet", with({{17, data}}, "POF"), 0, true},
        {"outside the buffer", with({{17, Tag17(7, 16, {1, 2})}, {17, data}}, "POF"), 3, false},
        {"huge position", with({{17, Tag17(0xFFFFFFF0, 8, {1})}, {17, data}}, "POF"), 3, false},
        {"tag 7 beyond", with({{7, Tag7(100, 1, 1, 1, 0xFF, 0, {1})}, {17, data}}, "POF"), 3,
         false},
        {"tag 7 short data", with({{7, Tag7(0, 0, 4, 4, 0xFF, 0, {1})}, {17, data}}, "POF"), 3,
         false},
        {"short sub-header", with({{24, {1, 2, 3}}, {17, data}}, "POF"), 3, false},
    };
    // The first packet is whole and gets written, so this case expects both result 3 and the data
    // byte.
    Bytes truncated = with({{17, data}}, "POF");
    Packet(truncated, 17, Tag17(1, 8, {0x11}));
    truncated.resize(truncated.size() - 4);  // its length now runs past the file
    cases.push_back({"length past the file", truncated, 3, true});
    // Four bytes cannot hold the 12-byte header, which counts as a wrong header even though the
    // text begins with POF.
    cases.push_back({"short header", Text("POF1"), 4, false});

    for (const auto& c : cases) {
        WriteBytes(Path("a.pof"), c.file);
        MakeBuffer("dst", 8, 0xEE);
        DeviceRecordBytes rec;
        // Matches none of the name packets above, as the one case that has such a packet says
        // EPM7128 and must give 6.
        rec.SetDevName("EPM5064");
        EXPECT_EQ(Load(WPath("a.pof"), WPath("dst"), 4, 0, 0, 0, 0, rec.get()), c.result) << c.what;
        Bytes got = ReadBytes(Path("dst"));
        ASSERT_EQ(got.size(), 8u) << c.what;
        EXPECT_EQ(got[0] == 0x5A, c.written) << c.what;
    }
    EXPECT_EQ(Load(WPath("nosuch"), WPath("dst"), 4, 0, 0, 0, 0, nullptr), 1);
    EXPECT_EQ(Load(WPath("a.pof"), WPath("nosuch"), 4, 0, 0, 0, 0, nullptr), 1);
    // Without a DeviceRecord the device name is empty: no constant, nothing dereferenced.
    WriteBytes(Path("a.pof"), with({{2, Text("EPM5064")}, {17, data}, {8, {}}}, "POF"));
    EXPECT_EQ(Load(WPath("a.pof"), WPath("dst"), 4, 0, 0, 0, 0, nullptr), 6);
}

}  // namespace
}  // namespace hktest
