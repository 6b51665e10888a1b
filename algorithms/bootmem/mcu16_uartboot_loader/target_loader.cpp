// The flash loader the program downloads. This build carries no machine code for the target's
// processor: the image is a stand-in that names the loader protocol the program speaks (its
// tag, then the command bytes it answers), filled up with 0xFF. The simulated chip runs the
// loader it recognises by that tag; a real chip needs the loader's own code in its place.
#include <string_view>

#include "program.h"

namespace {

constexpr std::string_view kTag = "RAMLOADER16 v1";
constexpr uint8_t kCommands[] = {0x08, 0x28, 0x48, 0x38, 0xE8};

constexpr std::array<uint8_t, kLoaderSize> MakeLoader() {
    std::array<uint8_t, kLoaderSize> image{};
    image.fill(0xFF);
    size_t at = 0;
    for (char c : kTag) image[at++] = static_cast<uint8_t>(c);
    image[at++] = 0x00;
    for (uint8_t c : kCommands) image[at++] = c;
    return image;
}

}  // namespace

const std::array<uint8_t, kLoaderSize> TargetLoader = MakeLoader();
