// The simulated FPGA image format: the bytes ConfigFpga shifts in (6818, each LSB first),
// starting with a 16-byte header of the sim's own: "SIMFPGA1", then the engine name NUL-padded
// to 8 bytes ("SWD", "JTAG", "SWIM", "BDMBIT", "BDMBYTE", "UARTBOOT"); the rest is filler.
// An image without the header configures the FPGA with no engine.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sim {

constexpr size_t kFpgaImageBytes = 6818;
constexpr char kFpgaImageMagic[] = "SIMFPGA1";

// The engine an image names, "" when it has no header.
std::string FpgaImageEngine(std::span<const uint8_t> image);
// A whole image for an engine (at most 8 characters), with deterministic filler.
std::vector<uint8_t> MakeFpgaImage(const std::string& engine);

}  // namespace sim
