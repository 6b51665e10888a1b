// JEDEC loader and writer: round trips through jedutil and xc3sprog's jedecparse, the exact
// text of the writer, and the loader's fields and refusals.
#include <regex>

#include "support.h"

namespace hktest {
namespace {

// Sends fuse buffers through the JEDEC writer and loader and lets jedutil and jedecparse judge the
// text in between. A fuse buffer holds one fuse per byte with the value in bit 0, and buffer lists
// name the fuse, vector and E/U files separated by semicolons. Save turns such a list and a device
// record into text, Load turns text back into the buffers. The destination fuse buffer has to
// exist before Load, which is why MakeBuffer comes first in the loading tests.
class JedecTest : public HostKitTest {
  protected:
    std::string P(const std::string& name) const { return Path(name).string(); }

    // jedutil's binary form: a 4-byte big-endian fuse count, the fuses packed LSB first.
    Bytes JedutilFuses(const std::string& jed) {
        Shell("jedutil -convert " + P(jed) + " " + P("jedutil.bin") + " >/dev/null");
        Bytes bin = ReadBytes(Path("jedutil.bin"));
        // Without a complete count there is nothing to decode, and the empty result makes the
        // caller's comparison fail instead of reading past the end.
        if (bin.size() < 4) return {};
        uint32_t count = uint32_t{bin[0]} << 24 | bin[1] << 16 | bin[2] << 8 | bin[3];
        Bytes fuses(count);
        // The second condition stops at the end of a short file, and fuses beyond it stay 0.
        for (uint32_t k = 0; k < count && 4 + k / 8 < bin.size(); ++k) {
            // Fuse 9 is found in bin[5], bit 1: four count bytes, then 9 / 8 = 1 and 9 % 8 = 1.
            fuses[k] = (bin[4 + k / 8] >> (k % 8)) & 1;
        }
        return fuses;
    }

    // jedecparse's fuse count, computed fuse checksum and the checksum the file states.
    std::tuple<unsigned, unsigned, unsigned> Jedecparse(const std::string& jed) {
        // Standard error is merged in, so the patterns match whichever stream the tool prints to.
        std::string out = Shell("jedecparse " + P(jed) + " 2>&1");
        std::smatch count, sums;
        EXPECT_TRUE(std::regex_search(out, count, std::regex("Device : (\\d+) Fuses"))) << out;
        EXPECT_TRUE(std::regex_search(
            out, sums,
            std::regex(
                "Checksum calculated: 0x([0-9a-fA-F]+),Checksum from file 0x([0-9a-fA-F]+)")))
            << out;
        // The EXPECTs above do not stop the function, and std::stoul throws on an empty match, so
        // a failed search returns zeros.
        if (count.empty() || sums.empty()) return {0, 0, 0};
        // The fuse count is printed in decimal, both checksums in hexadecimal.
        return {std::stoul(count[1]), std::stoul(sums[1], nullptr, 16),
                std::stoul(sums[2], nullptr, 16)};
    }

    DeviceRecordBytes Record(uint16_t pins, uint16_t per_line) {
        DeviceRecordBytes rec;
        rec.SetDevName("GAL22V10");
        rec.SetMakerText("ACME");
        rec.SetPinCount(pins);
        rec.SetFusesPerLine(per_line);
        return rec;
    }
};

TEST_F(JedecTest, RoundTripThroughBothPeers) {
    // With lines of 32 fuses, 64 ends exactly on a line and 70 leaves a last line of six. At 100
    // per line both fit on one.
    for (size_t count : {size_t{70}, size_t{5892}, size_t{64}}) {
        Bytes fuses = Pattern(count, static_cast<uint32_t>(count));
        // 0x85 stays as it is and counts as fuse 1, while 0x05 becomes 0x04 and counts as 0. A
        // writer that tested the whole byte for non-zero would get the second one wrong.
        for (auto& f : fuses) f &= (f & 0x80) ? 0xFF : 0xFE;  // other bits set in some bytes
        WriteBytes(Path("fuses.bin"), fuses);
        for (uint16_t per_line : {0, 32, 100}) {
            DeviceRecordBytes rec = Record(24, per_line);
            ASSERT_EQ(Save(WPath("fuses.bin"), WPath("out.jed"), 3, 0, count, rec.get()), 0);
            Bytes bits(count);
            for (size_t i = 0; i < count; ++i) bits[i] = fuses[i] & 1;
            EXPECT_EQ(JedutilFuses("out.jed"), bits) << count << "/" << per_line;
            auto [n, calculated, stated] = Jedecparse("out.jed");
            EXPECT_EQ(n, count);
            EXPECT_EQ(calculated, stated);
            // The C field carries the low 16 bits of the sum that Checksum gives for the same
            // fuses in mode 0x30.
            EXPECT_EQ(stated, Sum(WPath("fuses.bin"), 0x30, 0, count - 1) & 0xFFFF);

            // The 0xEE prefill differs from both fuse values, so a fuse the loader skipped would
            // show up.
            MakeBuffer("back.bin", count, 0xEE);
            ASSERT_EQ(Load(WPath("out.jed"), WPath("back.bin"), 3, 0, 0, 0, 0, nullptr), 0);
            EXPECT_EQ(ReadBytes(Path("back.bin")), bits);
        }
    }
}

TEST_F(JedecTest, LoadsWhatJedutilWrites) {
    Bytes packed = {0, 0, 0x03, 0x20};  // 800 fuses
    Bytes bits(800);
    // 100 bytes of eight fuses each make up the 800 announced in the count.
    Bytes random = Pattern(100, 9);
    for (size_t k = 0; k < 800; ++k) bits[k] = (random[k / 8] >> (k % 8)) & 1;
    packed.insert(packed.end(), random.begin(), random.end());
    WriteBytes(Path("peer.bin"), packed);
    Shell("jedutil -convert " + P("peer.bin") + " " + P("peer.jed") + " >/dev/null");
    MakeBuffer("fuses.bin", 800, 0xEE);
    ASSERT_EQ(Load(WPath("peer.jed"), WPath("fuses.bin"), 3, 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(ReadBytes(Path("fuses.bin")), bits);
}

TEST_F(JedecTest, WriterText) {
    // Fuses 0 and 8 are set, so the packed bytes are 0x01 and 0x01 and the checksum field reads
    // C0002.
    WriteBytes(Path("fuses.bin"), {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
    DeviceRecordBytes rec;
    rec.SetDevName("ABC");
    rec.SetMakerText("XYZ");
    rec.SetPinCount(20);
    const std::string out = P("out.jed");
    ASSERT_EQ(Save(WPath("fuses.bin"), Wide(out), 3, 0, 16, rec.get()), 0);
    // The title line repeats the output path, so the expected text is built from it. Nothing
    // follows the closing 0x03 character.
    EXPECT_EQ(ReadText(Path("out.jed")), "\x02MODEL      : DORAPLEX\r\nTITLE      : " + out +
                                             "\r\n\r\nDD ABC*\r\nDM XYZ*\r\nQP20*\r\nQF000016*\r\n"
                                             "QV0*\r\nF0*\r\nL000000 1000000010000000*\r\n"
                                             "C0002*\r\n\x03");
    EXPECT_TRUE(TakeProgress().empty());

    // 70 fuses with no line length set break into lines of 32, 32 and 6, at addresses 0, 32 and
    // 64.
    WriteBytes(Path("fuses.bin"), Bytes(70, 1));
    ASSERT_EQ(Save(WPath("fuses.bin"), WPath("out.jed"), 3, 0, 70, rec.get()), 0);
    std::string text = ReadText(Path("out.jed"));
    EXPECT_NE(text.find("\r\nL000000 " + std::string(32, '1') + "*\r\nL000032 " +
                        std::string(32, '1') + "*\r\nL000064 111111*\r\nC"),
              std::string::npos);
    rec.SetFusesPerLine(32);
    // When the count is a multiple of the line length, the text must go straight to the C field
    // without an empty line at address 64.
    ASSERT_EQ(Save(WPath("fuses.bin"), WPath("out.jed"), 3, 0, 64, rec.get()), 0);
    text = ReadText(Path("out.jed"));
    EXPECT_NE(text.find("L000032 " + std::string(32, '1') + "*\r\nC"), std::string::npos);
    EXPECT_EQ(text.find("L000064"), std::string::npos);

    // Refused: more fuses than the buffer holds, a missing buffer, no DeviceRecord is fine.
    EXPECT_EQ(Save(WPath("fuses.bin"), WPath("out.jed"), 3, 0, 71, rec.get()), 1);
    EXPECT_EQ(Save(WPath("nosuch"), WPath("out.jed"), 3, 0, 16, rec.get()), 1);
    EXPECT_EQ(Save(WPath("fuses.bin"), WPath("out.jed"), 3, 0, 16, nullptr), 0);
    // A null record leaves the name and maker empty and the pin count at 0.
    EXPECT_NE(ReadText(Path("out.jed")).find("DD *\r\nDM *\r\nQP0*"), std::string::npos);
}

TEST_F(JedecTest, VectorsRoundTrip) {
    // The literal is split after \x03 because a hex escape would otherwise swallow the digits that
    // follow. The stated checksum 00AA differs from the fuse sum 0x55, and the load still returns
    // 0.
    WriteText(Path("in.jed"),
              "\x02header*\nQP4*\nQF8*\nF0*\nL0 10101010*\n"
              "V0001 01XH*\nV0002 LCZ0*\nV0003 1111*\nC00AA*\n\x03"
              "0000");
    MakeBuffer("fuses.bin", 8, 0);
    // Three vectors of four pins use 12 of the 20 bytes. The loader fills the other eight with
    // dots, replacing the zeros put here.
    MakeBuffer("vectors.bin", 20, 0);
    const U16 list = WPath("fuses.bin") + u";" + WPath("vectors.bin");
    ASSERT_EQ(Load(WPath("in.jed"), list, 3, 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(ReadText(Path("vectors.bin")), "01XHLCZ01111........");
    // The pin count tells the writer how to cut the vector buffer. Five groups of four fit in it,
    // but the two made of dots are left out, which gives QV3.
    DeviceRecordBytes rec = Record(4, 0);
    ASSERT_EQ(Save(list, WPath("out.jed"), 3, 0, 8, rec.get()), 0);
    std::string text = ReadText(Path("out.jed"));
    EXPECT_NE(text.find("QV3*\r\nF0*\r\nL000000 10101010*\r\nV000001 01XH*\r\nV000002 LCZ0*\r\n"
                        "V000003 1111*\r\nC0055*"),
              std::string::npos)
        << text;
}

TEST_F(JedecTest, LoaderFields) {
    struct Case {
        std::string text;
        int result;
        Bytes fuses;  // 16-byte fuse buffer afterwards
    };
    // Builds the expected buffer from one default value and the few fuses that differ from it.
    auto with = [](std::initializer_list<std::pair<int, uint8_t>> set, uint8_t base) {
        Bytes b(16, base);
        for (auto [k, v] : set) b[k] = v;
        return b;
    };
    // Fuses without a list take the F default, or 0 when no F field was accepted, and FX does not
    // count as one. Blanks and line breaks inside a list are skipped, so "1 1\n0 1" from address 4
    // sets fuses 4, 5 and 7. A bad address gives result 3 but later fields are still applied, and
    // a later list overrides an earlier one.
    const Case cases[] = {
        {"\x02*F1*L0000 0101*\x03", 0, with({{0, 0}, {2, 0}}, 1)},
        {"L0004 11*", 0, with({{4, 1}, {5, 1}}, 0)},
        {"L0004\n1 1\n0 1*", 0, with({{4, 1}, {5, 1}, {7, 1}}, 0)},
        // A fuse list running past the buffer: what fits is written, the later field too.
        {"L0014 1111*L0000 1*", 3, with({{0, 1}, {14, 1}, {15, 1}}, 0)},
        {"L0020 1*L0001 1*", 3, with({{1, 1}}, 0)},
        {"L00A0 1*L0002 1*", 3, with({{2, 1}}, 0)},
        {"L" + std::string(30, '9') + " 1*L0003 1*", 3, with({{3, 1}}, 0)},
        {"FX*F1*", 0, with({}, 1)},
        {"L0000 1*L0000 0*", 0, with({}, 0)},
    };
    for (const auto& c : cases) {
        WriteText(Path("in.jed"), c.text);
        MakeBuffer("fuses.bin", 16, 0xEE);
        EXPECT_EQ(Load(WPath("in.jed"), WPath("fuses.bin"), 3, 0, 0, 0, 0, nullptr), c.result)
            << c.text;
        EXPECT_EQ(ReadBytes(Path("fuses.bin")), c.fuses) << c.text;
    }
}

TEST_F(JedecTest, ExtraAndUserBits) {
    // With an E/U buffer the bytes go backwards from its last byte, U after E.
    WriteText(Path("in.jed"), "L0 1111111111111111*E1000000001000000*U1100*U11110000*");
    MakeBuffer("fuses.bin", 16, 0);
    MakeBuffer("eu.bin", 4, 0xEE);
    ASSERT_EQ(
        Load(WPath("in.jed"), WPath("fuses.bin") + u";;" + WPath("eu.bin"), 3, 0, 0, 0, 0, nullptr),
        0);
    // Bits are packed lowest first: 10000000 gives 0x01 in the last byte and 01000000 gives 0x02
    // before it. The second U field replaces the first, so 11110000 leaves 0x0F and no 0x03
    // appears. Offset 0 is not reached and keeps 0xEE.
    EXPECT_EQ(ReadBytes(Path("eu.bin")), (Bytes{0xEE, 0x0F, 0x02, 0x01}));
    EXPECT_EQ(ReadBytes(Path("fuses.bin")), Bytes(16, 1));

    // More E bytes than the buffer holds: they stop at offset 0.
    WriteText(Path("in.jed"), "E" + std::string(48, '1') + "*");
    // 48 bits are six bytes for a buffer of four, so two have no place and the result is 3.
    MakeBuffer("eu.bin", 4, 0);
    EXPECT_EQ(
        Load(WPath("in.jed"), WPath("fuses.bin") + u";;" + WPath("eu.bin"), 3, 0, 0, 0, 0, nullptr),
        3);
    EXPECT_EQ(ReadBytes(Path("eu.bin")), Bytes(4, 0xFF));

    // Without one, E and U bits follow the last fuse, one per byte.
    WriteText(Path("in.jed"), "L0 1111111111111111*E01*U1*");
    MakeBuffer("fuses.bin", 16, 0);
    ASSERT_EQ(Load(WPath("in.jed"), WPath("fuses.bin"), 3, 0, 0, 0, 0, nullptr), 0);
    // The fuse file grows from 16 to 19 bytes: the E bits 0 and 1, then the U bit 1.
    Bytes want(16, 1);
    for (uint8_t b : {0, 1, 1}) want.push_back(b);
    EXPECT_EQ(ReadBytes(Path("fuses.bin")), want);
}

TEST_F(JedecTest, MissingFilesAndTheDebugLog) {
    WriteText(Path("in.jed"), "L0 1*");
    MakeBuffer("fuses.bin", 4, 0);
    const U16 list = WPath("fuses.bin") + u";" + WPath("nosuch.vec");
    EXPECT_EQ(Load(WPath("nosuch.jed"), list, 3, 0, 0, 0, 0, nullptr), 1);
    // The log is written even though the source is missing. It holds the whole list first, then
    // its names one per line, then a blank line.
    EXPECT_EQ(ReadText(Path("dlllog.txt")), P("fuses.bin") + ";" + P("nosuch.vec") + "\r\n" +
                                                P("fuses.bin") + "\r\n" + P("nosuch.vec") +
                                                "\r\n\r\n");
    // A missing fuse buffer is an error and is not created, while the missing vector buffer in the
    // next load is tolerated.
    EXPECT_EQ(Load(WPath("in.jed"), WPath("nosuch.bin"), 3, 0, 0, 0, 0, nullptr), 1);
    EXPECT_FALSE(std::filesystem::exists(Path("nosuch.bin")));
    EXPECT_EQ(Load(WPath("in.jed"), list, 3, 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(ReadBytes(Path("fuses.bin")), (Bytes{1, 0, 0, 0}));
}

}  // namespace
}  // namespace hktest
