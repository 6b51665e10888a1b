// sigrok-cli as the independent decoder of the line traces (VCD files in simulated time).
#pragma once

#include <optional>
#include <string>

// sigrok-cli's output, its standard error included, for the trace read with the input format
// and options ("vcd", "vcd:downsample=10"); arguments are the rest of its command line
// ("-P spi:clk=... -A spi=mosi-data"). A limit above 0 ends it after that many seconds.
std::string SigrokDecode(const std::string& input, const std::string& vcd,
                         const std::string& arguments, int limitSeconds = 0);

// The bytes of annotation lines "decoder-1: 3F", one per line, in order; nullopt when a line
// is not of that form.
std::optional<std::string> AnnotatedBytes(const std::string& decoded);
