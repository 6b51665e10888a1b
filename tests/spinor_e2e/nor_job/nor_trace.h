// What sigrok-cli's decoders make of an SPI NOR program's line trace.
#pragma once

#include <string>
#include <vector>

#include "program_run.h"

// The spi decoder on the board's SPI lines, the chip select being GPH6.
constexpr const char* kNorSpi =
    "spi:clk=SPICLK:mosi=SPIMOSI:miso=SPIMISO:cs=GPH6:cs_polarity=active-low:cpol=0:cpha=0";

// The annotation lines of a decoder stack, without their "decoder-1: " prefix (a line that
// runs over several is joined); input: sigrok's input format and options ("vcd",
// "vcd:downsample=100" for a slow clock and long waits).
std::vector<std::string> SpiDecode(const std::string& vcd, const std::string& decoders,
                                   const std::string& annotations,
                                   const std::string& input = "vcd");
// The frames of the trace as the spi decoder splits them at the chip select: the bytes sent
// in each, "0B 01 00 ...".
std::vector<std::string> MosiFrames(const std::string& vcd, const std::string& input = "vcd");
// "12 00 AB" of the bytes.
std::string Hex(const Bytes& bytes);
