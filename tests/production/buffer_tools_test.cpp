// The BUFFER tools on the selected project's file: the checksum of a range with the project's
// complement and store settings, the range editor's digits, and the word display that changes
// the buffer in place. Each case checks the project file's bytes afterwards.
#include <numeric>
#include <ostream>

#include "production_board.h"

namespace e2e {
namespace {

constexpr char kTools[] = "time.scale = 0.1\n";  // the tools' pauses long enough to be seen
constexpr size_t kBuffer0 = 0x40;

// A project whose buffer 0 starts with head (zeros after it, kBuffer0 bytes in all unless
// size says otherwise), followed by a buffer 1 of 0xAA that no tool may touch.
prjbuild::Project BufferProject(const Bytes& head, size_t size = kBuffer0) {
    prjbuild::Project project = ScriptProject("exit 5");
    Bytes buffer0(size, 0);
    std::copy(head.begin(), head.end(), buffer0.begin());
    project.buffers = {buffer0, Bytes(16, 0xAA)};
    return project;
}

// Selects "T.PRJ" in the menu (which keeps its file open) and opens BUFFER entry (0 checksum,
// 1 display).
void OpenTool(Board& board, const prjbuild::Project& project, int entry) {
    PutProject(board, "t.prj", project);
    ASSERT_TRUE(StartStandalone(board));
    Press(board, {kDown, kEnter});
    ASSERT_EQ(Lcd(board, 2, "T.PRJ"), Row("T.PRJ"));
    Press(board, {kEnter, kDown, kDown, kEnter});
    ASSERT_EQ(Lcd(board, 0, "       BUFFER"), Row("       BUFFER")) << board.Console();
    if (entry == 1) Press(board, {kDown});
    Press(board, {kEnter});
}

// Buffer 0 of the project file on the card, and the rest of the file.
Bytes Buffer0(const Board& board) {
    const Bytes file = board.ReadFile("/tmp/mmc/t.prj");
    const PrjInfo info = prjbuild::InfoOf(file);
    return Bytes(file.begin() + info.BufOffset[0], file.begin() + info.BufOffset[1]);
}
Bytes OutsideBuffer0(const Board& board) {
    Bytes file = board.ReadFile("/tmp/mmc/t.prj");
    const PrjInfo info = prjbuild::InfoOf(file);
    file.erase(file.begin() + info.BufOffset[0], file.begin() + info.BufOffset[1]);
    return file;
}

Bytes SumOf0x1234() {
    Bytes head(18, 0xFF);  // 18 x 0xFF + 0x46 = 0x1234
    head.push_back(0x46);
    return head;
}

struct SumCase {
    const char* name;
    Bytes head;
    int32_t csEnd;
    uint8_t ckt, autocs;
    int32_t saveAddr;
    const char* sum;    // line 4 after ENTER
    const char* after;  // line 4 once the store is done
    Bytes stored;       // at saveAddr afterwards (nothing else in the file changes)
};

void PrintTo(const SumCase& c, std::ostream* os) {
    *os << c.name;
}

class Checksum : public ::testing::TestWithParam<SumCase> {};

TEST_P(Checksum, ShownAndStored) {
    const SumCase& c = GetParam();
    Board board(kTools);
    prjbuild::Project project = BufferProject(c.head);
    project.param.CsStart = 0;
    project.param.CsEnd = c.csEnd;
    project.param.ckt = c.ckt;
    project.autocs = c.autocs;
    project.csSaveAddr = c.saveAddr;
    OpenTool(board, project, 0);
    EXPECT_EQ(Lcd(board, 1, "STARTADDR:00000000"), Row("STARTADDR:00000000"));
    char end[24];
    std::snprintf(end, sizeof end, "ENDADDR  :%08X", unsigned(c.csEnd));
    EXPECT_EQ(Lcd(board, 2, end), Row(end));
    const Bytes outside = OutsideBuffer0(board);
    Bytes expected = Buffer0(board);
    if (!c.stored.empty())
        std::copy(c.stored.begin(), c.stored.end(), expected.begin() + c.saveAddr);

    Press(board, {kEnter});
    EXPECT_EQ(Lcd(board, 3, c.sum), Row(c.sum)) << board.Console();
    EXPECT_EQ(Lcd(board, 3, c.after), Row(c.after)) << board.Console();
    Press(board, {kEsc});  // the range editor
    EXPECT_EQ(board.LcdLine(2, Row("1:CHECKSUM"), 200), Row(end)) << "it waits for one more";
    Press(board, {kEsc});
    EXPECT_EQ(Lcd(board, 2, "1:CHECKSUM"), Row("1:CHECKSUM"));
    EXPECT_EQ(Buffer0(board), expected);
    EXPECT_EQ(OutsideBuffer0(board), outside) << "the header and the other sections stay";
}

const Bytes kFour{0x01, 0x02, 0x03, 0xFF};

INSTANTIATE_TEST_SUITE_P(
    Sums, Checksum,
    ::testing::Values(
        SumCase{"plain", kFour, 3, 0, 0, 0, "SUM:105", "SUM:105", {}},
        SumCase{"complement", kFour, 3, 1, 0, 0, "SUM:FFFFFEFA", "SUM:FFFFFEFA", {}},
        SumCase{"negation", kFour, 3, 2, 0, 0, "SUM:FFFFFEFB", "SUM:FFFFFEFB", {}},
        SumCase{"high_ckt_nibble", kFour, 3, 0x21, 0, 0, "SUM:FFFFFEFA", "SUM:FFFFFEFA", {}},
        SumCase{"store_1",
                SumOf0x1234(),
                18,
                0,
                0x81,
                0x20,
                "SUM:1234",
                "SAVE SUM AT 20",
                {0x34, 0x00}},
        SumCase{"store_2",
                SumOf0x1234(),
                18,
                0,
                0x82,
                0x20,
                "SUM:1234",
                "SAVE SUM AT 20",
                {0x34, 0x12, 0x00}},
        SumCase{"store_2_swapped",
                SumOf0x1234(),
                18,
                0,
                0xC2,
                0x20,
                "SUM:1234",
                "SAVE SUM AT 20",
                {0x12, 0x34, 0x00}},
        SumCase{"store_4",
                SumOf0x1234(),
                18,
                0,
                0x84,
                0x20,
                "SUM:1234",
                "SAVE SUM AT 20",
                {0x34, 0x12, 0x00, 0x00}},
        SumCase{"store_4_swapped",
                SumOf0x1234(),
                18,
                0,
                0xC4,
                0x3C,
                "SUM:1234",
                "SAVE SUM AT 3C",
                {0x00, 0x00, 0x12, 0x34}},
        SumCase{"length_3", SumOf0x1234(), 18, 0, 0x83, 0x20, "SUM:1234", "E:SUM LEN INVALID", {}},
        SumCase{"no_store_bit", SumOf0x1234(), 18, 0, 0x42, 0x20, "SUM:1234", "SUM:1234", {}},
        // The save address is the file's: a sum reaching past buffer 0 would overwrite buffer 1.
        SumCase{"past_buffer", SumOf0x1234(), 18, 0, 0x82, 0x3F, "SUM:1234", "E:INVALID ADDR", {}},
        SumCase{"negative_addr", SumOf0x1234(), 18, 0, 0x81, -4, "SUM:1234", "E:INVALID ADDR", {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct RangeCase {
    const char* name;
    int32_t start, end;
    std::vector<int> keys;
    const char* line2;
    const char* line3;
    bool summed;  // ENTER sums the fields' range; else "INVALID ADDR!"
};

void PrintTo(const RangeCase& c, std::ostream* os) {
    *os << c.name;
}

class RangeEditor : public ::testing::TestWithParam<RangeCase> {};

// The end field's last digit is under the cursor at first; UP and DOWN step the digit under it
// and refuse a value past the buffer; UP or DOWN after the last digit switch the fields.
TEST_P(RangeEditor, StepsDigits) {
    const RangeCase& c = GetParam();
    Board board(kTools);
    prjbuild::Project project = BufferProject(prjbuild::Pattern(kBuffer0, 3));
    project.param.CsStart = c.start;
    project.param.CsEnd = c.end;
    OpenTool(board, project, 0);
    Press(board, c.keys);
    EXPECT_EQ(Lcd(board, 1, c.line2), Row(c.line2));
    EXPECT_EQ(Lcd(board, 2, c.line3), Row(c.line3));
    const Bytes before = board.ReadFile("/tmp/mmc/t.prj");
    Press(board, {kEnter});
    std::string line4 = "INVALID ADDR!";
    if (c.summed) {
        const Bytes& b = project.buffers[0];
        const uint32_t from = uint32_t(std::stoul(std::string(c.line2).substr(10), nullptr, 16));
        const uint32_t to = uint32_t(std::stoul(std::string(c.line3).substr(10), nullptr, 16));
        char text[24];
        std::snprintf(text, sizeof text, "SUM:%X",
                      std::accumulate(b.begin() + from, b.begin() + to + 1, 0u));
        line4 = text;
    }
    EXPECT_EQ(Lcd(board, 3, line4), Row(line4)) << board.Console();
    EXPECT_EQ(board.ReadFile("/tmp/mmc/t.prj"), before);
    Press(board, {kEsc, kEsc});
    EXPECT_EQ(Lcd(board, 2, "1:CHECKSUM"), Row("1:CHECKSUM"));
}

INSTANTIATE_TEST_SUITE_P(
    Fields, RangeEditor,
    ::testing::Values(
        RangeCase{"as_opened", 0, 0x3F, {}, "STARTADDR:00000000", "ENDADDR  :0000003F", true},
        RangeCase{"up_f_wraps", 0, 0x3F, {kUp}, "STARTADDR:00000000", "ENDADDR  :00000030", true},
        RangeCase{"up_past_refused",
                  0,
                  0x3F,
                  {kLeft, kUp},
                  "STARTADDR:00000000",
                  "ENDADDR  :0000003F",
                  true},
        RangeCase{
            "down", 0, 0x3F, {kLeft, kDown}, "STARTADDR:00000000", "ENDADDR  :0000002F", true},
        RangeCase{"nine_to_a", 0, 0x29, {kUp}, "STARTADDR:00000000", "ENDADDR  :0000002A", true},
        RangeCase{"a_to_nine", 0, 0x2A, {kDown}, "STARTADDR:00000000", "ENDADDR  :00000029", true},
        RangeCase{
            "down_wrap_taken", 0, 0x30, {kDown}, "STARTADDR:00000000", "ENDADDR  :0000003F", true},
        RangeCase{"down_wrap_refused",
                  0,
                  0x05,
                  {kLeft, kDown},
                  "STARTADDR:00000000",
                  "ENDADDR  :00000005",
                  true},
        RangeCase{"start_field",
                  0,
                  0x10,
                  {kRight, kUp, kLeft, kUp, kUp},
                  "STARTADDR:00000002",
                  "ENDADDR  :00000010",
                  true},
        RangeCase{"past_buffer", 0, 0x40, {}, "STARTADDR:00000000", "ENDADDR  :00000040", false},
        RangeCase{"end_below_start", 8, 4, {}, "STARTADDR:00000008", "ENDADDR  :00000004", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Line 3 of the word display: the address, ':' and the word's bytes in file order.
std::string WordRow(uint32_t address, const Bytes& b) {
    char text[24];
    std::snprintf(text, sizeof text, "%08X:%02X%02X%02X%02X", address, b[0], b[1], b[2], b[3]);
    return Row(text);
}

std::vector<int> Repeat(int key, int n) {
    return std::vector<int>(size_t(n), key);
}

TEST(DisplayBuffer, LastDigitWrapsAndIsWritten) {
    Board board(kTools);
    const Bytes head{0x00, 0x00, 0x00, 0x0F, 0x55};
    OpenTool(board, BufferProject(head), 1);
    EXPECT_EQ(Lcd(board, 0, "   DISPLAY BUFFER"), Row("   DISPLAY BUFFER"));
    EXPECT_EQ(Lcd(board, 2, WordRow(0, head)), WordRow(0, head));
    const Bytes outside = OutsideBuffer0(board);
    Press(board, Repeat(kRight, 9));  // the cursor from the last address digit to the last
    Press(board, {kUp});              // data digit, whose F wraps to 0
    EXPECT_EQ(Lcd(board, 2, WordRow(0, {0, 0, 0, 0})), WordRow(0, {0, 0, 0, 0}));
    Press(board, {kEsc});
    EXPECT_EQ(Lcd(board, 3, "SAVE OK AND EXIT"), Row("SAVE OK AND EXIT"));
    EXPECT_EQ(Lcd(board, 2, "2:DISPLAY BUFFER"), Row("2:DISPLAY BUFFER"));
    const Bytes buffer = Buffer0(board);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 5), (Bytes{0, 0, 0, 0, 0x55}));
    EXPECT_EQ(OutsideBuffer0(board), outside);
    EXPECT_EQ(Count(board.Console(), "#D:data changed:0\n"), 1u);
}

TEST(DisplayBuffer, ChangeAndChangeBackWritesBoth) {
    Board board(kTools);
    const Bytes head{0x01, 0x02, 0x03, 0x04};
    OpenTool(board, BufferProject(head), 1);
    const Bytes before = board.ReadFile("/tmp/mmc/t.prj");
    Press(board, {kRight, kRight, kUp});  // the high digit of the first byte
    EXPECT_EQ(Lcd(board, 2, WordRow(0, {0x11, 2, 3, 4})), WordRow(0, {0x11, 2, 3, 4}));
    Press(board, {kDown});
    EXPECT_EQ(Lcd(board, 2, WordRow(0, head)), WordRow(0, head));
    Press(board, {kEnter});
    EXPECT_EQ(Lcd(board, 3, "SAVE OK AND EXIT"), Row("SAVE OK AND EXIT"));
    EXPECT_EQ(Lcd(board, 2, "2:DISPLAY BUFFER"), Row("2:DISPLAY BUFFER"));
    const std::string console = board.Console();
    EXPECT_EQ(Count(console, "#D:data changed:4030211\n"), 1u) << console;
    EXPECT_EQ(Count(console, "#D:data changed:4030201\n"), 1u) << console;
    EXPECT_EQ(board.ReadFile("/tmp/mmc/t.prj"), before) << "the file holds the value shown";
}

TEST(DisplayBuffer, ChangedWordStaysWhenOtherAddressShown) {
    Board board(kTools);
    const Bytes head{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    OpenTool(board, BufferProject(head), 1);
    Press(board, {kRight, kRight, kRight, kUp});  // the low digit of the first byte: 02
    Press(board, {kLeft, kLeft, kLeft, kUp});     // the next word
    EXPECT_EQ(Lcd(board, 2, WordRow(4, {5, 6, 7, 8})), WordRow(4, {5, 6, 7, 8}));
    Press(board, {kEsc});
    EXPECT_EQ(Lcd(board, 3, "SAVE OK AND EXIT"), Row("SAVE OK AND EXIT"));
    const Bytes buffer = Buffer0(board);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 8), (Bytes{2, 2, 3, 4, 5, 6, 7, 8}));
}

struct AddressCase {
    const char* name;
    size_t size;  // of buffer 0
    std::vector<int> keys;
    uint32_t address;
};

void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << c.name;
}

class WordAddress : public ::testing::TestWithParam<AddressCase> {};

// The last address digit moves by whole words (0, 4, 8, C); no address is taken whose word
// does not lie inside buffer 0, so an edit never reaches the section after it.
TEST_P(WordAddress, StaysInside) {
    const AddressCase& c = GetParam();
    Board board(kTools);
    prjbuild::Project project = BufferProject(prjbuild::Pattern(c.size, 4), c.size);
    OpenTool(board, project, 1);
    Press(board, c.keys);
    const Bytes& b = project.buffers[0];
    const Bytes word(b.begin() + c.address, b.begin() + c.address + 4);
    EXPECT_EQ(Lcd(board, 2, WordRow(c.address, word)), WordRow(c.address, word));
    // An edit of the shown word's last digit changes that word only.
    const Bytes outside = OutsideBuffer0(board);
    Press(board, Repeat(kRight, c.keys[0] == kLeft ? 10 : 9));
    Press(board, {kUp, kEsc});
    EXPECT_EQ(Lcd(board, 3, "SAVE OK AND EXIT"), Row("SAVE OK AND EXIT"));
    Bytes expected = b;
    uint8_t& last = expected[c.address + 3];
    last = uint8_t((last & 0xF0) | ((last + 1) & 0x0F));
    EXPECT_EQ(Buffer0(board), expected);
    EXPECT_EQ(OutsideBuffer0(board), outside);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, WordAddress,
    ::testing::Values(
        AddressCase{"up", 0x40, {kUp}, 4}, AddressCase{"up_to_c", 0x40, {kUp, kUp, kUp}, 0xC},
        AddressCase{"c_wraps", 0x40, {kUp, kUp, kUp, kUp}, 0},
        AddressCase{"down_to_c", 0x40, {kDown}, 0xC},
        AddressCase{"down_to_4", 0x40, {kDown, kDown, kDown}, 4},
        AddressCase{"digit_6", 0x40, {kLeft, kUp, kUp, kUp}, 0x30},
        AddressCase{"digit_6_past", 0x40, {kLeft, kUp, kUp, kUp, kUp}, 0x30},
        AddressCase{"digit_6_wrap", 0x40, {kLeft, kDown}, 0}, AddressCase{"small_up", 8, {kUp}, 4},
        AddressCase{"small_past", 8, {kUp, kUp}, 4}, AddressCase{"small_down", 8, {kDown}, 0},
        // The word at 4 of a 6-byte buffer would reach into buffer 1.
        AddressCase{"word_across_end", 6, {kUp}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DisplayBuffer, LeavingWithoutAChangeWritesNothing) {
    Board board(kTools);
    OpenTool(board, BufferProject(kFour), 1);
    const Bytes before = board.ReadFile("/tmp/mmc/t.prj");
    Press(board, {kUp, kRight, kUp, kDown});  // another word; ':' takes no step
    Press(board, {kEsc});
    EXPECT_EQ(Lcd(board, 3, "DATA NOT CHANGED!"), Row("DATA NOT CHANGED!"));
    EXPECT_EQ(Lcd(board, 2, "2:DISPLAY BUFFER"), Row("2:DISPLAY BUFFER"));
    EXPECT_EQ(board.ReadFile("/tmp/mmc/t.prj"), before);
}

}  // namespace
}  // namespace e2e
