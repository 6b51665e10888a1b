// What each controller's program does that the others do not: the half-word program's lanes
// (as sigrok's SWD decoder reads them), power cycles and option half-words; the PECR program's
// blank value and read-protection word; the flash-from-0 programs' erased words, mask, VPP and
// the powered target Security leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "ctl_board.h"
#include "sigrok.h"
#include "text_lines.h"

namespace {

const std::vector<std::string> kWire{"SWCLK", "SWDIO"};

// The decoder's "W AP" data values of DRW writes ("W APc OK 0x12345678" -> 0x12345678), and
// the CSW values written.
struct Writes {
    std::vector<uint32_t> drw, csw;
};
// Of the run's trace only its first bytes, cut at a line (the decoder is slow on a whole
// Program and stops where the file ends).
Writes DecodedWrites(const CtlBoard& board, int pid, size_t bytes = 250'000) {
    const std::string whole = board.Box().TraceOf(pid);
    std::string text;
    {
        std::ifstream in(whole);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    if (text.size() > bytes) text.resize(text.rfind('\n', bytes) + 1);
    const std::string cut = whole + ".head.vcd";
    std::ofstream(cut) << text;
    const std::string decoded =
        SigrokDecode("vcd:downsample=50", cut, "-P swd:swclk=SWCLK:swdio=SWDIO -A swd", 120);
    std::vector<std::string> lines;
    for (const std::string& line : Lines(decoded))
        if (line.rfind("swd-1: ", 0) == 0 && line != "swd-1: LINERESET" &&
            line != "swd-1: JTAG->SWD")
            lines.push_back(line.substr(7));
    // A request, its acknowledge and, after OK, its data; a WAIT has no data.
    Writes w;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i + 1] != "OK" || i + 2 >= lines.size() || lines[i + 2].rfind("0x", 0) != 0)
            continue;
        const uint32_t v = uint32_t(std::stoul(lines[i + 2], nullptr, 16));
        if (lines[i] == "W APc") w.drw.push_back(v);
        if (lines[i] == "W AP0") w.csw.push_back(v);
        i += 2;
    }
    return w;
}

// A word 0x12345678 goes out as the half-word 0x5678 in the low lane and 0x1234 in the high
// one, the other lane all ones, after the CSW of 16-bit accesses.
TEST(HalfWordProgram, LanesAsTheDecoderReadsThem) {
    CtlBoard board(HalfWord(), "", kWire);
    Bytes image(4096, 0xFF);
    const Bytes word{0x78, 0x56, 0x34, 0x12};
    std::copy(word.begin(), word.end(), image.begin() + 8);
    board.Box().WriteParam(CtlParam(HalfWord(), 4096));
    const ProbeResult r = board.Run(2, "_m1_", ImageData(image));
    ASSERT_EQ(r.status, 5) << board.FailInfo();
    const Writes w = DecodedWrites(board, r.pid);
    EXPECT_NE(std::find(w.csw.begin(), w.csw.end(), 0x23000041u), w.csw.end());
    const auto at = std::find(w.drw.begin(), w.drw.end(), 0xFFFF5678u);
    ASSERT_NE(at, w.drw.end()) << "low half-word not seen";
    ASSERT_NE(at + 1, w.drw.end());
    EXPECT_EQ(at[1], 0x1234FFFFu);
    EXPECT_EQ(board.Region(kMainFlash)[8], 0x78);
    EXPECT_EQ(board.Region(kMainFlash)[11], 0x12);
}

// Erase and Option_Byte each run two power cycles (VCC switched on twice); the option check
// of the second sees the values the chip loaded at its reset, six half-words or eight.
TEST(HalfWordProgram, OptionsCheckedInANewPowerCycle) {
    for (int words : {0, 7}) {
        SCOPED_TRACE(words);
        CtlBoard board(HalfWord(), "", {"GPD4"});
        ParamBlock p = CtlParam(HalfWord(), 0x1000);
        p.ParamWords[0] = words;
        const uint8_t config[8] = {0xFF, 0xFE, 0x01, 0x80, 0xFF, 0xFF, 0x0F, 0xF0};
        std::copy(config, config + 8, p.ConfigBlock);
        board.Box().WriteParam(p);
        const ProbeResult r = board.Run(7);
        ASSERT_EQ(r.status, 5) << board.FailInfo();
        EXPECT_EQ(board.RisingEdges(r.pid, "GPD4"), 2);
        const Bytes options = board.Region(kHalfWordOptions);
        EXPECT_EQ(Bytes(options.begin(), options.begin() + 8),
                  (Bytes{0xAA, 0x55, 0xFE, 0x01, 0x01, 0xFE, 0x80, 0x7F}));
        const Bytes high =
            words == 7 ? Bytes{0x0F, 0xF0, 0xF0, 0x0F} : Bytes{0xFF, 0xFF, 0xFF, 0xFF};
        EXPECT_EQ(Bytes(options.begin() + 12, options.end()), high);
        const ProbeResult erase = board.Run(5);
        ASSERT_EQ(erase.status, 5) << board.FailInfo();
        EXPECT_EQ(board.RisingEdges(erase.pid, "GPD4"), 2);
    }
}

// Level 2 disables the debug port at the chip's next reset, for good: Option_Byte's check
// cycle finds the port silent, and so does every operation after it.
TEST(HalfWordProgram, LevelTwoLocksForGood) {
    CtlBoard board(HalfWord());
    ParamBlock p = CtlParam(HalfWord(), 0x1000);
    const uint8_t config[6] = {0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::copy(config, config + 6, p.ConfigBlock);
    board.Box().WriteParam(p);
    EXPECT_EQ(board.Run(7).status, 1);
    EXPECT_EQ(board.FailInfo(), "7:000002-0007-00AA\n");
    EXPECT_EQ(board.Region(kHalfWordOptions)[0], 0xCC);
    for (int op : {1, 5}) {
        EXPECT_EQ(board.Run(op).status, 1);
        EXPECT_EQ(board.FailInfo(), std::to_string(op) + ":000002-0007-00AA\n");
    }
}

// Erased flash reads 0: a blank chip passes, a word of ones fails with its block's offset.
// ConfigBlock code 0xFD writes the read-protection word 0x00FFFF00 (level 1), which refuses
// the next Read; Erase takes the chip back to level 0.
TEST(EepromProgram, BlankValueAndReadProtectionWord) {
    CtlBoard board(Eeprom());
    ParamBlock p = CtlParam(Eeprom(), 0x2000, 512);
    p.ConfigBlock[0] = 0xFD;
    board.Box().WriteParam(p);
    EXPECT_EQ(board.Run(5).status, 5) << board.FailInfo();
    board.SetRegion(kMainFlash, 0x1010, {0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(board.Run(5).status, 1);
    EXPECT_EQ(board.FailInfo(), "5:001000-FFFFFFFF-0000\n");

    EXPECT_EQ(board.Run(11).status, 5) << board.FailInfo();
    const Bytes options = board.Region(kPecrOptions);
    EXPECT_EQ(Bytes(options.begin(), options.begin() + 8),
              (Bytes{0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00}))
        << "read protection 0x00FFFF00, then user byte 0 with bits 15..8 0xFF";
    EXPECT_EQ(board.Run(3).status, 1);
    EXPECT_EQ(board.FailInfo(), "3:000003-0004-00BB\n");
    board.SetRegion(kPecrEeprom, 0, {1, 2, 3, 4});
    EXPECT_EQ(board.Run(6).status, 5) << board.FailInfo();
    EXPECT_EQ(board.Region(kMainFlash), Bytes(128 << 10, 0x00));
    EXPECT_EQ(board.Region(kPecrEeprom), Bytes(4 << 10, 0x00));
    EXPECT_EQ(board.Run(3).status, 5) << board.FailInfo();
}

// The keyed-command program skips the words that are already erased in the buffer (every
// other one of the first 16 here, and all after them): it names only the others' addresses and
// never sends 0xFFFFFFFF. The direct-write program writes every word, in order.
TEST(FlashFromZero, ErasedWordsSkippedOrWritten) {
    Bytes image(4096, 0xFF);
    const Bytes pattern = PatternData(0, 0, 64);
    for (size_t i = 0; i < 64; i += 8)
        std::copy_n(pattern.begin() + long(i), 4, image.begin() + long(i));
    auto word = [&image](size_t o) {
        return uint32_t(image[o] | image[o + 1] << 8 | image[o + 2] << 16 | image[o + 3] << 24);
    };
    for (const CtlProgram* program : {&KeyedCmd(), &DirectWrite()}) {
        SCOPED_TRACE(program->name);
        CtlBoard board(*program, "", kWire);
        board.Box().WriteParam(CtlParam(*program, 4096));
        const ProbeResult r = board.Run(2, "_m1_", ImageData(image));
        ASSERT_EQ(r.status, 5) << board.FailInfo();
        const Bytes flash = board.Region(kMainFlash);
        EXPECT_EQ(Bytes(flash.begin(), flash.begin() + 4096), image);
        const Writes w = DecodedWrites(board, r.pid, program == &KeyedCmd() ? 320'000 : 120'000);
        if (program == &KeyedCmd()) {
            // address, data, command for each word written, after the connect's writes
            const auto first = std::find(w.drw.begin(), w.drw.end(), 0xA5A50101u);
            ASSERT_GE(first - w.drw.begin(), 2);
            size_t o = 0, n = 0;
            for (auto it = first - 2; it + 2 < w.drw.end() && o < 64; it += 3, o += 8, ++n) {
                ASSERT_EQ(it[0], o) << "word " << n;
                ASSERT_EQ(it[1], word(o)) << "word " << n;
                ASSERT_EQ(it[2], 0xA5A50101u) << "word " << n;
            }
            EXPECT_EQ(n, 8u) << "the decoder saw only part of the words written";
            EXPECT_EQ(std::count(w.drw.begin(), w.drw.end(), 0xA5A50101u), 8);
        } else {
            const auto key = std::find(w.drw.begin(), w.drw.end(), 0xAAAAAAAAu);
            ASSERT_NE(key, w.drw.end());
            size_t o = 0;
            for (auto it = key + 1; it != w.drw.end(); ++it, o += 4) ASSERT_EQ(*it, word(o)) << o;
            EXPECT_GT(o, 40u) << "too little of the trace decoded";
        }
    }
}

// Every handler's traffic but ReadId's (and the keyed-command program's BlankCheck) runs with
// the timer interrupt masked, up to Program's 8 idle clocks, which come after the unmask; only
// the keyed-command program switches VPP on. Each operation on a fresh board, whose supplies
// are all off as the control program leaves them.
TEST(FlashFromZero, MaskAndVpp) {
    for (const CtlProgram* program : {&KeyedCmd(), &DirectWrite()}) {
        const bool keyed = program == &KeyedCmd();
        for (int op : {1, 2, 3, 4, 5, 6}) {
            SCOPED_TRACE(std::string(program->name) + " op " + std::to_string(op));
            CtlBoard board(*program, "", {"GPD5"});
            board.Box().WriteParam(CtlParam(*program, 0x1000));
            if (op == 4) board.SetRegion(kMainFlash, 0, PatternData(0, 0, 0x1000));
            const ProbeResult r = board.Run(op);
            EXPECT_EQ(r.status, 5) << board.FailInfo();
            const bool unmasked = op == 1 || (keyed && op == 6);
            if (unmasked) {
                EXPECT_GT(board.UnmaskedEdges(), 100u);
            } else {
                EXPECT_EQ(board.UnmaskedEdges(), op == 2 ? 8u : 0u);
            }
            EXPECT_EQ(board.RisingEdges(r.pid, "GPD5"), keyed ? 1 : 0);
        }
    }
}

// Security leaves the target powered and masked, so the Read after it in the same AUTO run
// starts on a chip that has not been through a power-up: it still reads. From the next
// power-up the security bytes refuse reads until Erase clears the information page.
TEST(FlashFromZero, SecurityLeavesTheTargetPoweredAndMasked) {
    CtlBoard board(KeyedCmd(), "", {"GPD4"});
    const Bytes image = PatternData(0, 0, 0x1000);
    board.SetRegion(kMainFlash, 0, image);
    board.Box().WriteParam(CtlParam(KeyedCmd(), 0x1000, 0, "73"));
    const ProbeResult r = board.Run(0);
    ASSERT_EQ(r.status, 5) << board.FailInfo();
    EXPECT_EQ(board.RisingEdges(r.pid, "GPD4"), 1) << "switched on once only";
    EXPECT_EQ(board.UnmaskedEdges(), 0u);
    ASSERT_FALSE(r.blocks.empty());
    EXPECT_EQ(r.blocks[0], image);
    const Bytes info = board.Region(kKeyedInfo);
    EXPECT_EQ(Bytes(info.begin() + 0x18, info.begin() + 0x20),
              (Bytes{0x46, 0, 0, 0, 0xAB, 0, 0, 0}));

    EXPECT_EQ(board.Run(3).status, 1);
    EXPECT_EQ(board.FailInfo(), "3:000003-0004-00BB\n");
    EXPECT_EQ(board.Run(5).status, 5) << board.FailInfo();
    EXPECT_EQ(board.Region(kKeyedInfo), Bytes(512, 0xFF));
    EXPECT_EQ(board.Run(3).status, 5) << board.FailInfo();
}

}  // namespace
