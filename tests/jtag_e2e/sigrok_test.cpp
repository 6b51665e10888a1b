// What the JTAG programs put on the wire, as sigrok's jtag decoder reads it from the VCD trace
// in simulated time: the TAP states they walk, the instruction and data bit strings, and the
// debug commands' framing clock by clock.
#include "sigrok.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "jtag_board.h"
#include "random_bytes.h"

namespace {

// One pass through Shift-DR as the decoder saw it: how it was entered (CAPTURE-DR or
// EXIT2-DR) and the bits of its clocks, the one that left it included.
struct Scan {
    std::string entry;
    std::string bits;
};

struct Decoded {
    std::vector<std::string> states;
    std::vector<std::string> strings;  // "IR TDI: 00000100 (0x4), 8 bits", ...
    std::vector<Scan> scans;
};

// The decoder's states and bit strings, and the data scans with one line's bits (bits-tdi or
// bits-tdo). The decoder prints each bit at the edge after it and also takes one at every
// Exit1-DR edge, meant for the update that usually follows; after a pause that bit comes out
// with the next scan's first edge, so a scan entered from Exit2-DR drops its first bit.
Decoded Decode(const std::string& vcd, const std::string& channels, const std::string& bits) {
    const std::string out = SigrokDecode(
        "vcd:downsample=50", vcd,
        "-P jtag:" + channels + " -A jtag=states:bitstrings-tdi:bitstrings-tdo:" + bits, 60);
    Decoded d;
    std::istringstream in(out);
    std::string previous;
    bool open = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("jtag-1: ", 0) != 0) continue;
        const std::string text = line.substr(8);
        if (text == "0" || text == "1") {
            if (open) d.scans.back().bits += text;
            continue;
        }
        if (text.find("TDI:") != std::string::npos || text.find("TDO:") != std::string::npos) {
            d.strings.push_back(text);
            continue;
        }
        if (text == "SHIFT-DR" && (previous == "CAPTURE-DR" || previous == "EXIT2-DR")) {
            d.scans.push_back({previous, ""});
            open = true;
        } else if (open && text != "SHIFT-DR" && text != "EXIT1-DR") {
            open = false;
        }
        d.states.push_back(text);
        previous = text;
    }
    for (Scan& scan : d.scans)
        if (scan.entry == "EXIT2-DR" && !scan.bits.empty()) scan.bits.erase(0, 1);
    return d;
}

bool Has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

// n bits of a bit string from position at, least significant first.
uint32_t Field(const std::string& bits, size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n && at + i < bits.size(); ++i) v |= uint32_t(bits[at + i] - '0') << i;
    return v;
}

// mcu16_jtag's ReadId: the IDCODE scan, the control register, the debug-command instruction,
// then six commands: the first entered through Capture-DR, the others from Pause-DR through
// Exit2-DR with their dummy clock, their code bits one clock later.
TEST(JtagSigrok, Mcu16ReadIdOnTheWire) {
    JtagBoard board("mcu16-128k", "", {"TCK", "TMS", "TDI", "TDO"});
    ParamBlock p = MakeParam("ReadId,Program,Read,Verify,Erase,BlankCheck,Protect", "", 0, 0);
    p.IdMaker = board.Preset().idMaker;
    p.IdDevice = board.Preset().idDevice;
    board.WriteParam(p);
    const RunResult r = board.Run(MCU16_JTAG, 1);
    ASSERT_EQ(r.status, 5) << board.FailInfo();
    const std::string channels = "tck=TCK:tms=TMS:tdi=TDI:tdo=TDO";
    const Decoded tdi = Decode(board.TraceOf(r.pid), channels, "bits-tdi");
    const Decoded tdo = Decode(board.TraceOf(r.pid), channels, "bits-tdo");

    for (const char* s : {"IR TDI: 00000100 (0x4), 8 bits", "IR TDO: 00000001 (0x1), 8 bits",
                          "DR TDO: 00010000000101111011000010000011 (0x1017b083), 32 bits",
                          "IR TDI: 11000000 (0xc0), 8 bits", "DR TDI: 010 (0x2), 3 bits",
                          "IR TDI: 11000001 (0xc1), 8 bits"})
        EXPECT_TRUE(Has(tdi.strings, s)) << s;
    EXPECT_TRUE(Has(tdi.states, "PAUSE-DR"));
    EXPECT_TRUE(Has(tdi.states, "EXIT2-DR"));

    // The scans after the IDCODE and control-register ones are the commands.
    ASSERT_EQ(tdi.scans.size(), 8u);
    const struct {
        uint32_t code;
        int data;
    } commands[] = {{11, 16}, {11, 16}, {0, 8}, {1, 24}, {3, 16}, {3, 16}};
    for (size_t i = 0; i < 6; ++i) {
        const Scan& in = tdi.scans[i + 2];
        const Scan& out = tdo.scans[i + 2];
        const bool resumed = i > 0;
        EXPECT_EQ(in.entry, resumed ? "EXIT2-DR" : "CAPTURE-DR") << "command " << i;
        const size_t code = resumed ? 1 : 0;
        EXPECT_EQ(Field(in.bits, code, 4), commands[i].code) << "command " << i;
        // After the code and the turnaround: TDO 1 while busy, then 0, then the data, and
        // the clock to Exit1-DR.
        const size_t ready = out.bits.find('0', code + 5);
        ASSERT_NE(ready, std::string::npos);
        EXPECT_EQ(out.bits[code + 5], '1') << "command " << i << ": busy first";
        EXPECT_EQ(out.bits.size(), ready + 1 + commands[i].data + 1) << "command " << i;
        if (i == 3) {
            EXPECT_EQ(Field(in.bits, ready + 1, 24), 0xF07Cu);
        }
    }
    EXPECT_EQ(Field(tdo.scans[6].bits, tdo.scans[6].bits.size() - 17, 16), board.Preset().idDevice);
    EXPECT_EQ(Field(tdo.scans[7].bits, tdo.scans[7].bits.size() - 17, 16), board.Preset().idMaker);
}

// The bit string the decoder prints for a register: the last bit shifted first.
std::string Printed(const Bytes& bits) {
    std::string s;
    for (auto it = bits.rbegin(); it != bits.rend(); ++it) s += static_cast<char>('0' + *it);
    return s;
}

std::string IrString(int code) {
    Bytes bits;
    for (int i = 0; i < 8; ++i) bits.push_back(static_cast<uint8_t>(code >> i & 1));
    char hex[16];
    std::snprintf(hex, sizeof hex, " (0x%x), 8 bits", code);
    return "IR TDI: " + Printed(bits) + hex;
}

// fpga_jtag_fixedop's Program on the pins: the instruction sequence, each row through
// Pause-IR and Exit2-IR into its data scan, and the 16-bit extra block.
TEST(JtagSigrok, FixedopProgramOnThePins) {
    JtagBoard board("fixedop-small", "", {"GPG5", "GPG7", "GPG6", "GPH5"});
    const auto& chip = board.Preset();
    board.WriteParam(FpgaParam(chip));
    Bytes fuses = RandomBytes(static_cast<size_t>(chip.rows * chip.rowBits + 32), 41);
    for (uint8_t& f : fuses) f &= 1;
    const Bytes extra{0xC3, 0x5A};
    const RunResult r = board.Run(FPGA_FIXEDOP, 2, AreaData({fuses, {1, 2, 3, 4}, extra}));
    ASSERT_EQ(r.status, 5) << board.FailInfo();
    const Decoded d =
        Decode(board.TraceOf(r.pid), "tck=GPG5:tms=GPG7:tdi=GPG6:tdo=GPH5", "bits-tdi");

    std::vector<std::string> irs;
    for (const std::string& s : d.strings)
        if (s.rfind("IR TDI", 0) == 0) irs.push_back(s);
    std::vector<int> want{0x1C, 0x15, 0x21};
    for (int row = 0; row < chip.rows; ++row) want.insert(want.end(), {0x67, 0x52});
    want.insert(want.end(), {0x45, 0x44, 0x1A, 0x17, 0x71, 0x2F, 0xB2, 0x1E, 0xFF});
    ASSERT_EQ(irs.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(irs[i], IrString(want[i])) << i;
    EXPECT_TRUE(Has(d.states, "PAUSE-IR"));
    EXPECT_TRUE(Has(d.states, "EXIT2-IR"));

    for (int row = 0; row < chip.rows; ++row) {
        const auto at = fuses.begin() + row * chip.rowBits;
        const std::string s = "DR TDI: " + Printed(Bytes(at, at + chip.rowBits));
        EXPECT_TRUE(std::any_of(d.strings.begin(), d.strings.end(),
                                [&](const std::string& x) { return x.rfind(s, 0) == 0; }))
            << "row " << row;
    }
    // The extra block most significant bit first: 0xC3 then 0x5A.
    EXPECT_TRUE(Has(d.strings, "DR TDI: 0101101011000011 (0x5ac3), 16 bits"));
}

}  // namespace
