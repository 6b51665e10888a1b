// sigrok-cli as the independent decoder of the line traces (VCD files in simulated time).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// sigrok-cli's output, its standard error included, for the trace read with the input format
// and options ("vcd", "vcd:downsample=10"); arguments are the rest of its command line
// ("-P spi:clk=... -A spi=mosi-data"). A limit above 0 ends it after that many seconds.
std::string SigrokDecode(const std::string& input, const std::string& vcd,
                         const std::string& arguments, int limitSeconds = 0);

// A copy of the trace (a VCD file in ns) up to a moment: its header and every change up to
// untilNs; the copy's path.
std::string VcdPrefix(const std::string& vcd, uint64_t untilNs);

// The bytes of annotation lines "decoder-1: 3F", one per line, in order; nullopt when a line
// is not of that form.
std::optional<std::string> AnnotatedBytes(const std::string& decoded);

// One byte the uart decoder found on a line, with the sample its frame starts at.
struct UartFrame {
    uint64_t start;
    uint8_t value;
};
// The bytes on a line of the trace ("TXD1", "RXD1") as the uart decoder finds them at a rate
// (8N1), the trace read with the downsampling factor (the samples are 1 ns apart before it).
std::vector<UartFrame> UartFrames(const std::string& vcd, const std::string& line, double baud,
                                  int downsample);
