// fpgaimage ENGINE FILE: writes the 6818-byte simulated image of an engine ("SWD", "JTAG",
// "SWIM", "BDMBIT", "BDMBYTE", "UARTBOOT"; "none" for an image without the sim's header).
#include <cstdio>
#include <cstring>
#include <string>

#include "fpga_image.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: fpgaimage ENGINE|none FILE\n");
        return 2;
    }
    std::string engine = argv[1];
    if (engine.size() > 8) {
        fprintf(stderr, "fpgaimage: an engine name has at most 8 characters\n");
        return 2;
    }
    auto image = sim::MakeFpgaImage(engine == "none" ? "" : engine);
    if (engine == "none") std::memset(image.data(), 0, 16);
    FILE* f = fopen(argv[2], "wb");
    if (!f || fwrite(image.data(), 1, image.size(), f) != image.size() || fclose(f) != 0) {
        perror(argv[2]);
        return 1;
    }
    return 0;
}
