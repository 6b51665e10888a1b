// FPGA configuration: the image is shifted in serially on four port lines, LSB first, while the
// FPGA holds its status line high.
#include <cstdio>
#include <cstring>

#include "framework/fpga.h"
#include "framework/pins.h"
#include "framework/windows.h"
#include "platform.h"
#include "port_bits.h"

namespace {

using portbits::Level;
constexpr uint32_t PE = regs::GPECON, PH = regs::GPHCON;
constexpr int kStart = 0, kStatus = 2;  // GPE0, GPE2
constexpr int kData = 6, kClock = 7;    // GPH6, GPH7
constexpr int kStatusPolls = 1000;
constexpr int kStatusLatest = 800;  // a status line this late is refused

uint8_t ImageBuffer[kFpgaImageMax];

}  // namespace

void FpgaPinsInit() {
    portbits::Output(PE, kStart);
    portbits::Output(PE, kStatus);
    portbits::Output(PH, kClock);
    portbits::Output(PH, kData);
    portbits::Pullup(PH, kData, true);
}

int ConfigFpga(const uint8_t* image, int count) {
    FpgaPinsInit();
    Level(PE, kStatus, 1);
    portbits::Input(PE, kStatus);
    portbits::Pullup(PE, kStatus, true);
    Level(PH, kClock, 0);
    Level(PH, kData, 1);

    Level(PE, kStart, 0);
    SpinWait(100);
    Level(PE, kStart, 1);

    int polls = 0;
    while (polls < kStatusPolls && !portbits::High(PE, kStatus)) {
        DelayUs(1);
        ++polls;
    }
    if (polls >= kStatusLatest) {
        printf("#E:fpga config over time\n");
        Level(PH, kData, 1);
        return -1;
    }

    SpinWait(100);
    for (int i = 0; i < count; ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            Level(PH, kClock, 0);
            Level(PH, kData, image[i] >> bit & 1);
            SpinWait(5);
            Level(PH, kClock, 1);
            SpinWait(11);
        }
        uint32_t portE = 0;
        for (int r = 0; r < 10; ++r) portE = GIObaseAddr.Read32(regs::GPEDAT);
        if (!(portE >> kStatus & 1)) {
            printf("#D:Config Error.i = %d,rGPEDAT = %x\n", i, portE);
            return -1;
        }
    }
    Level(PH, kData, 1);
    return 1;
}

int ConfigFpgaFile(const char* path) {
    FILE* f = plat::Fopen(path, "rb");
    if (!f) {
        printf("#E:open fpga :%s\n", path);
        return 0;
    }
    // Bytes past a short file's end go out as zeros rather than what a previous image left.
    std::memset(ImageBuffer, 0, sizeof ImageBuffer);
    size_t got = fread(ImageBuffer, 1, sizeof ImageBuffer, f);
    if (got == 0) {
        printf("#W:no fpga0\n");
        fclose(f);
        return 0;
    }
    fclose(f);
    printf("#D:fpga config...\n");
    int result = -1;
    for (int attempt = 0; attempt < 2; ++attempt) {
        result = ConfigFpga(ImageBuffer, kFpgaImageMax);
        if (result > 0) {
            printf("#D:%s config OK!\n", path);
            break;
        }
        printf("#D:fpga config more time\n");
    }
    return result;
}

int SetFpga(int n) {
    if (n < 0 || n > 2) {
        printf("#Dbg:SetFpga fpga invalid\n");
        return -1;
    }
    char path[16];
    snprintf(path, sizeof path, "/tmp/fpga%d", n);
    ConfigFpgaFile(path);
    return 0;
}

void SetFpgaByte4(int value) {
    GFpgaCtlAddr.Write8(regs::FPGA_CTL_BYTE4, static_cast<uint8_t>(value));
}
