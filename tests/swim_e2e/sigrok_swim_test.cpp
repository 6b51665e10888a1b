// sigrok's SWIM decoder on the line trace of mcu8_swim: the entry sequence, the
// synchronisation frame, and WOTF/ROTF with count, address and data as the wire carried them.
#include <gtest/gtest.h>

#include "capture.h"
#include "sigrok.h"
#include "swim_job.h"
#include "text_lines.h"

namespace {

// The decoder's annotations for the program's trace, converted to sigrok's own format first (the
// decoder needs a sample rate). At 20 MHz: the decoder takes the entry pulses for a sequence only
// when each 2 kHz period is half a 1 kHz one within two samples, and every level change's
// register access adds the same 100 ns to both.
std::string Decode(const SwimJob& job) {
    const std::string vcd = Capture("ls " + job.board.Root() + "/tmp/swim.*.vcd 2>/dev/null");
    if (vcd.empty()) return "";
    const std::string sr = job.board.Root() + "/tmp/swim.sr";
    Capture("sigrok-cli -I vcd:downsample=50 -i " + Lines(vcd)[0] + " -o " + sr + " 2>&1");
    return Capture(
        "sigrok-cli -i " + sr +
        " -P swim:swim=SWIM -A swim=enterseq:cmd:bytes:address:data-write:data-read:nack 2>&1");
}

TEST(SwimTrace, SigrokReadsEntryInitAndABlockProgram) {
    SwimJob job("flash8k", "trace.file = /tmp/swim.vcd\ntrace.lines = SWIM\n");
    job.param.ParamWords[0] = 1;   // no EEPROM
    job.param.AreaLength[0] = 64;  // one block
    const ProgramResult r = job.Run(kOpProgram);
    ASSERT_EQ(r.status, 5) << r.out;
    std::vector<std::string> want{"enter sequence", "synchronization frame"};
    const auto write = [&](const char* address, const std::vector<uint8_t>& data) {
        char count[24];
        std::snprintf(count, sizeof count, "byte count 0x%02x", static_cast<int>(data.size()));
        want.insert(want.end(), {"write on-the-fly", count, std::string("address ") + address});
        for (uint8_t b : data) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02x", b);
            want.push_back(hex);
        }
    };
    write("0x007f80", {0xA0});
    want.push_back("system reset");
    write("0x007f99", {0x08});
    write("0x005062", {0x56});
    write("0x005062", {0xAE});
    write("0x00505b", {0x10});
    write("0x00505c", {0xEF});
    write("0x008000", std::vector<uint8_t>(job.flashImage.begin(), job.flashImage.begin() + 64));
    // One status read after the wait: end of programming, unlocked, high voltage off.
    want.insert(want.end(), {"read on-the-fly", "byte count 0x01", "address 0x00505f", "0x46"});
    std::vector<std::string> seen;
    for (const std::string& line : Lines(Decode(job)))
        seen.push_back(line.substr(line.find(": ") + 2));
    EXPECT_EQ(seen, want);
}

}  // namespace
