// The probe's bit-banged SPI sequence on the target pins, recorded as VCD in simulated time and
// decoded by sigrok-cli: pin numbering, SetPin/ClrPin and the DelayUs timing as a peer sees them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "probe_run.h"
#include "project_file.h"

namespace {

std::string Capture(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

TEST(PinTrace, SpiBytesOnTheTargetPinsDecodeWithSigrok) {
    // Pin 7 chip select, pin 4 clock, pin 5 data out.
    Sandbox board("trace.file = /tmp/pins.vcd\ntrace.lines = GPG2, GPG6, GPG5\n");
    ParamBlock p = ProbeParam();
    const std::string bytes = "Pz\x01\xA5\xFF";
    std::memcpy(p.DeviceName, bytes.data(), bytes.size() + 1);
    board.WriteParam(p);

    const ProbeResult r = RunProbe(board, {.op = "9"});
    ASSERT_EQ(r.status, 5) << r.out;
    const std::string vcd = board.Host("/tmp/pins." + std::to_string(r.pid) + ".vcd");
    ASSERT_TRUE(std::filesystem::exists(vcd)) << vcd;

    const std::string decoded =
        Capture("sigrok-cli -I vcd -i " + vcd +
                " -P spi:clk=GPG6:mosi=GPG5:cs=GPG2:cs_polarity=active-low:cpol=0:cpha=0"
                " -A spi=mosi-data 2>&1");
    std::istringstream lines(decoded);
    std::string line, got;
    while (std::getline(lines, line)) {
        const size_t colon = line.find(": ");
        ASSERT_NE(colon, std::string::npos) << decoded;
        got += static_cast<char>(std::stoi(line.substr(colon + 2), nullptr, 16));
    }
    EXPECT_EQ(got, bytes) << decoded;
}

}  // namespace
