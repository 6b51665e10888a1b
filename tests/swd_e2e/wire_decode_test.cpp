// The programs' SWD traffic as an independent decoder (sigrok's SWD decoder) reads it from a
// VCD trace of SWCLK and SWDIO.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "sigrok.h"
#include "swd_board.h"
#include "text_lines.h"

namespace {

std::string Decode(const std::string& vcd) {
    return SigrokDecode("vcd", vcd, "-P swd:swclk=SWCLK:swdio=SWDIO -A swd", 60);
}

std::string TraceOf(const SwdBoard& board) {
    for (const auto& e : std::filesystem::directory_iterator(board.Box().Host("/tmp")))
        if (e.path().extension() == ".vcd") return e.path().string();
    return "";
}

// "W AP4 OK 0xe000edf0": the decoder's request, acknowledge and data of each transfer.
std::vector<std::string> Transfers(const std::string& decoded, std::vector<std::string>& resets) {
    std::vector<std::string> lines, transfers;
    for (std::string line : Lines(decoded)) {
        if (line.rfind("swd-1: ", 0) != 0) continue;
        line = line.substr(7);
        if (line == "LINERESET" || line == "JTAG->SWD") {
            resets.push_back(line);
            continue;
        }
        lines.push_back(line);
    }
    for (size_t i = 0; i < lines.size(); i += 3) {
        std::string t = lines[i];
        for (size_t k = i + 1; k < i + 3 && k < lines.size(); ++k) t += " " + lines[k];
        transfers.push_back(t);
    }
    return transfers;
}

std::string Hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08x", v);
    return b;
}

struct Expected {
    std::vector<std::string> t;
    void Dp(const char* reg, uint32_t v) { t.push_back(std::string(reg) + " OK " + Hex(v)); }
    void Ap(char rw, int reg, const std::string& v) {
        t.push_back(std::string(1, rw) + " AP" + "048c"[reg / 4] + " OK " + v);
    }
    void MemWrite32(uint32_t addr, uint32_t v) {
        Ap('W', 4, Hex(addr));
        Ap('W', 0, Hex(0x23000042));
        Ap('W', 12, Hex(v));
    }
};

// OTP_Lock: the line start, the connect, the unlock and the four lock words, transfer by
// transfer as the decoder reads the wire ("*": a value the chip chooses).
TEST(WireDecode, TheConnectAndALockAsTheDecoderReadsThem) {
    SwdBoard board(DualBank(), "trace.file = /tmp/swd.vcd\ntrace.lines = SWCLK,SWDIO\n");
    board.Box().WriteParam(SwdParam(0, 0x1000));
    ASSERT_EQ(board.Run(std::to_string(kOpOtpLock)).status, 5) << board.FailInfo();
    std::vector<std::string> resets;
    const std::vector<std::string> seen = Transfers(Decode(TraceOf(board)), resets);
    EXPECT_EQ(resets, (std::vector<std::string>{"LINERESET", "JTAG->SWD", "LINERESET"}));

    Expected e;
    e.Dp("IDCODE", 0x2BA01477);
    e.Dp("W ABORT", 0x1E);
    e.Dp("R CTRL/STAT", 0);
    e.Dp("W CTRL/STAT", 0x50000000);
    e.Dp("R CTRL/STAT", 0xF0000000);
    e.Dp("W SELECT", 0xF0);
    e.Ap('R', 12, Hex(0));        // the posted pipeline is empty
    e.Ap('R', 12, "0x24770011");  // IDR
    e.Dp("W SELECT", 0);
    e.MemWrite32(0xE000EDF0, 0xA05F0003);
    e.Ap('W', 4, Hex(0xE000EDF0));
    e.Ap('W', 0, Hex(0x23000042));
    e.Ap('R', 12, "0x24770011");  // the IDR read's posted value
    e.Ap('R', 12, "*");           // DHCSR
    e.MemWrite32(0xE000EDFC, 0x01000511);
    e.MemWrite32(0xE000ED0C, 0x05FA0004);
    e.MemWrite32(0xE0042008, 0x1800);
    e.MemWrite32(0x40023C04, 0x45670123);
    e.MemWrite32(0x40023C04, 0xCDEF89AB);
    e.MemWrite32(0x40023C10, 0x80000201);
    for (uint32_t i = 0; i < 4; ++i) {
        e.Ap('W', 4, Hex(0x1FFF7A00 + 4 * i));
        e.Ap('W', 12, Hex(0));
    }
    ASSERT_EQ(seen.size(), e.t.size()) << testing::PrintToString(seen);
    for (size_t i = 0; i < seen.size(); ++i) {
        const std::string& want = e.t[i];
        if (want.back() == '*')
            EXPECT_EQ(seen[i].substr(0, want.size() - 1), want.substr(0, want.size() - 1)) << i;
        else
            EXPECT_EQ(seen[i], want) << "transfer " << i;
    }
    EXPECT_EQ(board.OtpLock(), Bytes(16, 0x00));
}

}  // namespace
