// Serial numbers: the plug-in exports through real plug-ins, SNToBuffer into buffer files and
// into a project file whose word sum then passes the board's integrity check.
#include <cstring>

#include "support.h"

namespace hktest {
namespace {

class SerialNumberTest : public HostKitTest {
  protected:
    std::string P(const std::string& name) const { return Path(name).string(); }
    U16 Plugin(int kind) const {
        return Wide(std::string(HK_TEST_PLUGIN_DIR) + "/hk_sn_plugin_kind" + std::to_string(kind) +
                    ".so");
    }
};

// A project file: header, info with the buffer table, then two buffers at 0x400 and 0x2000.
Bytes Project() {
    Bytes p = Pattern(0x2100, 4);
    std::memset(p.data() + 40, 0, 212);
    p[40] = 2;  // BufCount
    auto put64 = [&](size_t at, uint64_t v) {
        for (int i = 0; i < 8; ++i) p[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put64(40 + 40, 0x1C00);
    put64(40 + 48, 0x100);
    put64(40 + 104, 0x400);
    put64(40 + 112, 0x2000);
    return p;
}

// The board's check: word 7 against the sum of the words after the header, in 2048-byte pieces.
bool BoardAccepts(const Bytes& file) {
    uint32_t sum = 0;
    for (size_t at = 40; at + 4 <= file.size(); at += 4) {
        sum += file[at] | file[at + 1] << 8 | file[at + 2] << 16 | uint32_t{file[at + 3]} << 24;
    }
    uint32_t word7 = file[28] | file[29] << 8 | file[30] << 16 | uint32_t{file[31]} << 24;
    return sum == word7;
}

TEST_F(SerialNumberTest, PluginCallsPassArgumentsOfEachKind) {
    const U16 k1 = Plugin(1), k2 = Plugin(2);
    EXPECT_EQ(SNInit(1, k1.c_str(), 100, 2, 3, 99, 99), 100 + 4 + 9);
    EXPECT_EQ(SNInit(2, k2.c_str(), 100, 99, 99, 2, 3), 100 + 4 + 9);
    EXPECT_EQ(SNPrompt(1, k1.c_str(), 1, 2, 3, 4, 99, 99), 4321);
    EXPECT_EQ(SNPrompt(2, k2.c_str(), 1, 99, 2, 3, 4, 5), 54321);
    EXPECT_EQ(BeginProgrammingSN(2, k2.c_str(), 1, 99, 2, 3), 321);
    EXPECT_EQ(FailedProgrammingSN(2, k2.c_str(), 1, 99, 2, 3), 1321);
    // Kind 1 has no programming notices, and unknown kinds load nothing.
    EXPECT_EQ(BeginProgrammingSN(1, k1.c_str(), 1, 2, 3, 4), 0);
    EXPECT_EQ(FailedProgrammingSN(1, k1.c_str(), 1, 2, 3, 4), 0);
    for (int kind : {0, 3, -1}) {
        EXPECT_EQ(SNInit(kind, u"nosuch.so", 1, 2, 3, 4, 5), 0);
        EXPECT_EQ(SNInc(kind, u"nosuch.so", 1, 2, 3, 4), 0);
        EXPECT_EQ(SNPrompt(kind, u"nosuch.so", 1, 2, 3, 4, 5, 6), 0);
        EXPECT_EQ(BeginProgrammingSN(kind, u"nosuch.so", 1, 2, 3, 4), 0);
    }
    // Missing plug-in, missing entry, no path.
    EXPECT_EQ(SNInit(1, u"nosuch.so", 1, 2, 3, 4, 5), 1);
    EXPECT_EQ(BeginProgrammingSN(2, k1.c_str(), 1, 2, 3, 4), 1);
    EXPECT_EQ(SNInc(2, nullptr, 1, 2, 3, 4), 1);
}

TEST_F(SerialNumberTest, PluginDrivesBufferFilesAndAProject) {
    const U16 plugin = Plugin(2);
    ASSERT_EQ(SNInit(2, plugin.c_str(), 0x12345678, 0, 0, 0, 0), 0x12345678);
    // Buffer files of index 3: 3TMP0 and 3TMP1 in the current directory.
    MakeBuffer("3TMP0", 0x20, 0xFF);
    MakeBuffer("3TMP1", 0x8, 0xC5);
    ASSERT_EQ(SNInc(2, plugin.c_str(), 1, 0, 0, 0), 0x12345678);
    ASSERT_EQ(SNToBuffer(WPath("sn.lst").c_str(), 3, nullptr), 0);
    Bytes b0 = ReadBytes(Path("3TMP0"));
    EXPECT_EQ(Bytes(b0.begin() + 0x10, b0.begin() + 0x14), (Bytes{0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(b0[0x0F], 0xFF);
    EXPECT_EQ(b0[0x14], 0xFF);
    EXPECT_EQ(ReadBytes(Path("3TMP1"))[4], 0xC8);  // low nibble 8 from the value, C kept

    // The next number goes into a project file; its buffers start at their BufOffset.
    ASSERT_EQ(SNInc(2, plugin.c_str(), 1, 0, 0, 0), 0x12345679);
    const Bytes before = Project();
    WriteBytes(Path("p.prj"), before);
    ASSERT_EQ(CalCulateProjectChecksum(WPath("p.prj").c_str()), 0);
    ASSERT_TRUE(BoardAccepts(ReadBytes(Path("p.prj"))));
    ASSERT_EQ(SNToBuffer(WPath("sn.lst").c_str(), 3, P("p.prj").c_str()), 0);
    Bytes after = ReadBytes(Path("p.prj"));
    EXPECT_EQ(Bytes(after.begin() + 0x410, after.begin() + 0x414), (Bytes{0x12, 0x34, 0x56, 0x79}));
    EXPECT_EQ(after[0x2004], (before[0x2004] & 0xF0) | 0x09);
    EXPECT_FALSE(BoardAccepts(after));
    ASSERT_EQ(CalCulateProjectChecksum(WPath("p.prj").c_str()), 0);
    after = ReadBytes(Path("p.prj"));
    EXPECT_TRUE(BoardAccepts(after));
    // srec_cat agrees with the stored word sum.
    Shell("srec_cat " + P("p.prj") +
          " -binary -crop 40 0x2100 -checksum-positive-l-e 0x2100 4 4 "
          "-crop 0x2100 0x2104 -offset -0x2100 -o " +
          P("sum.bin") + " -binary");
    EXPECT_EQ(ReadBytes(Path("sum.bin")), Bytes(after.begin() + 28, after.begin() + 32));
}

TEST_F(SerialNumberTest, ListLines) {
    WriteBytes(Path("data.bin"), {0xD0, 0xD1, 0xD2});
    WriteBytes(Path("huge.bin"), {});
    std::filesystem::resize_file(Path("huge.bin"), uint64_t{1} << 40);
    struct Case {
        std::string list;
        int result;
        Bytes buffer0;  // 0TMP0 afterwards, 8 bytes of 0xC5 before
    };
    auto with = [](std::initializer_list<std::pair<int, uint8_t>> set) {
        Bytes b(8, 0xC5);
        for (auto [at, v] : set) b[at] = v;
        return b;
    };
    const Case cases[] = {
        {"0 1 41 42 43\n", 0, with({{1, 0x41}, {2, 0x42}, {3, 0x43}})},
        {"0 0 3A|0F\n", 0, with({{0, 0xCA}})},
        {"0 2 41 \t\r\n0 4 42\r\n", 0, with({{2, 0x41}, {4, 0x42}})},
        {"0 1\n", 0, with({})},
        {"\n0 1 41\n", 0, with({{1, 0x41}})},
        {"0 -f 5 data.bin\n", 0, with({{5, 0xD0}, {6, 0xD1}, {7, 0xD2}})},
        {"0 -f 6 data.bin\n", 1, with({})},  // would run past the buffer
        {"0 -f 2 nosuch.bin\n", 0, with({})},
        {"0 -f 0 huge.bin\n", 1, with({})},  // measured, not read, before it is refused
        {"0 7 41 42\n", 1, with({})},        // past the end: nothing, not even byte 7
        {"0 8 41\n", 1, with({})},
        {"0 1 41\n6 0 42\n0 2 43\n", 1, with({{1, 0x41}})},  // buffer digit above 5
        {"0 1 4G\n", 1, with({})},
        {"0 1 141\n", 1, with({})},
        {"x 1 41\n", 1, with({})},
        {"0 1 41\n2 0 42\n", 1, with({{1, 0x41}})},  // no 0TMP2: earlier lines stay
    };
    for (const auto& c : cases) {
        MakeBuffer("0TMP0", 8, 0xC5);
        WriteText(Path("sn.lst"), c.list);
        EXPECT_EQ(SNToBuffer(WPath("sn.lst").c_str(), 0, nullptr), c.result) << c.list;
        EXPECT_EQ(ReadBytes(Path("0TMP0")), c.buffer0) << c.list;
    }
    EXPECT_EQ(SNToBuffer(WPath("nosuch.lst").c_str(), 0, nullptr), 1);
    EXPECT_EQ(SNToBuffer(nullptr, 0, nullptr), 1);
}

TEST_F(SerialNumberTest, OverlongLineIsRefusedWhole) {
    auto values = [](const char* head, int count) {
        std::string line = head;
        for (int i = 0; i < count; ++i) line += " 41";
        return line;
    };
    struct Case {
        std::string list;
        int result;
        size_t written;  // bytes of 0x41 in 0TMP0 from 0x10
    };
    const Case cases[] = {
        {values("0 10", 83) + "\n", 0, 83},         // 253 characters
        {values("0 10", 83) + "  \n", 0, 83},       // 255 characters with the blanks
        {values("0 10", 83) + "  ", 0, 83},         // 255 characters and the end of the file
        {values("0 10", 90) + "\n", 1, 0},          // the rest would read "1 41 41 ..."
        {values("0 10", 90) + "\n0 0 41\n", 1, 0},  // and nothing after it is applied
    };
    for (const auto& c : cases) {
        MakeBuffer("0TMP0", 0x100, 0xC5);
        MakeBuffer("0TMP1", 0x100, 0xC5);
        WriteText(Path("sn.lst"), c.list);
        EXPECT_EQ(SNToBuffer(WPath("sn.lst").c_str(), 0, nullptr), c.result) << c.list.size();
        Bytes want(0x100, 0xC5);
        for (size_t i = 0; i < c.written; ++i) want[0x10 + i] = 0x41;
        EXPECT_EQ(ReadBytes(Path("0TMP0")), want) << c.list.size();
        EXPECT_EQ(ReadBytes(Path("0TMP1")), Bytes(0x100, 0xC5)) << c.list.size();
    }
}

TEST_F(SerialNumberTest, ProjectTargetsStayInsideTheirBuffers) {
    WriteBytes(Path("p.prj"), Project());
    const Bytes before = Project();
    struct Case {
        const char* list;
        int result;
    };
    const Case cases[] = {
        {"1 100 41\n", 1},  // buffer 1 is 0x100 bytes long
        {"1 FF 41\n", 0},
        {"2 0 41\n", 1},  // BufCount is 2
        {"0 1BFF 41 42\n", 1},
    };
    for (const auto& c : cases) {
        WriteBytes(Path("p.prj"), before);
        WriteText(Path("sn.lst"), c.list);
        EXPECT_EQ(SNToBuffer(WPath("sn.lst").c_str(), 0, P("p.prj").c_str()), c.result) << c.list;
        Bytes after = ReadBytes(Path("p.prj"));
        EXPECT_EQ(after.size(), before.size());
        if (c.result == 1) {
            EXPECT_TRUE(after == before) << c.list;
        }
    }
    Bytes after = ReadBytes(Path("p.prj"));
    WriteText(Path("sn.lst"), "0 0 41\n");
    EXPECT_EQ(SNToBuffer(WPath("sn.lst").c_str(), 0, P("nosuch.prj").c_str()), 1);
    WriteBytes(Path("short.prj"), Bytes(100, 0));
    EXPECT_EQ(SNToBuffer(WPath("sn.lst").c_str(), 0, P("short.prj").c_str()), 1);
}

}  // namespace
}  // namespace hktest
