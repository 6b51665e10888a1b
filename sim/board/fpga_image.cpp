#include "fpga_image.h"

#include <cstring>

namespace sim {

std::string FpgaImageEngine(std::span<const uint8_t> image) {
    if (image.size() < 16 || std::memcmp(image.data(), kFpgaImageMagic, 8) != 0) return "";
    const char* name = reinterpret_cast<const char*>(image.data() + 8);
    return std::string(name, strnlen(name, 8));
}

std::vector<uint8_t> MakeFpgaImage(const std::string& engine) {
    std::vector<uint8_t> image(kFpgaImageBytes);
    // Filler with both bit values in every position, so a stuck data line shows.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 37 + 0x5A);
    std::memcpy(image.data(), kFpgaImageMagic, 8);
    std::memset(image.data() + 8, 0, 8);
    std::memcpy(image.data() + 8, engine.data(), engine.size() < 8 ? engine.size() : 8);
    return image;
}

}  // namespace sim
