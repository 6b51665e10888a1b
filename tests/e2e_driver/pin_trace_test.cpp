// The probe's bit-banged SPI sequence on the target pins, recorded as VCD in simulated time and
// decoded by sigrok-cli: pin numbering, SetPin/ClrPin and the DelayUs timing as a peer sees them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>

#include "probe_run.h"
#include "project_file.h"
#include "sigrok.h"

namespace {

TEST(PinTrace, SpiBytesOnTheTargetPinsDecodeWithSigrok) {
    // Pin 7 chip select, pin 4 clock, pin 5 data out.
    ProbeBoard board({.trace = {"GPG2", "GPG6", "GPG5"}});
    ParamBlock p = ProbeParam();
    const std::string bytes = "Pz\x01\xA5\xFF";
    std::memcpy(p.DeviceName, bytes.data(), bytes.size() + 1);
    board.WriteParam(p);

    const ProbeResult r = RunProbe(board, {.op = "9"});
    ASSERT_EQ(r.status, 5) << r.out;
    const std::string vcd = board.TraceOf(r.pid);
    ASSERT_TRUE(std::filesystem::exists(vcd)) << vcd;

    const std::string decoded =
        SigrokDecode("vcd", vcd,
                     "-P spi:clk=GPG6:mosi=GPG5:cs=GPG2:cs_polarity=active-low:cpol=0:cpha=0"
                     " -A spi=mosi-data");
    const std::optional<std::string> got = AnnotatedBytes(decoded);
    ASSERT_TRUE(got) << decoded;
    EXPECT_EQ(*got, bytes) << decoded;
}

}  // namespace
