// The board as the control program leaves it for a job it starts: the working files, the
// device nodes and register windows of its bring-up, the card read, the ports and bus timing
// its start-up sets, every supply off, and the position lines as a run's position 0 leaves
// them (clock and data high). Left out are the control program's own: the identity it hands
// the key driver, and its busy LED, whose write would latch port H's input levels. With an
// engine name ("SWD"), the simulator's image for that engine goes into "/tmp/fpga0" and the
// FPGA is configured from there, as a run does once the PC has sent the image. Run by the test
// board on a fresh sandbox.
#include <cstdio>
#include <vector>

#include "fpga_image.h"
#include "framework/framework.h"
#include "platform.h"

namespace {

constexpr uint32_t kPositionLines = 1u << 14 | 1u << 15;  // GPE14 clock, GPE15 data

bool WriteImage(const char* path, const std::vector<uint8_t>& image) {
    FILE* f = plat::Fopen(path, "wb");
    if (!f) return false;
    const bool whole = std::fwrite(image.data(), 1, image.size(), f) == image.size();
    return std::fclose(f) == 0 && whole;
}

}  // namespace

int main(int argc, char** argv) {
    if (InitSysFiles() != 1 || InitDevNodes() != 1 || MapHwRegs() != 1) return 1;
    CheckSd();
    InitGpio();
    InitBusTiming();
    for (int channel = 0; channel < 3; ++channel) DacWrite(channel, 0);
    DelayMs(1);
    for (int channel = 0; channel < 3; ++channel) PowerSwitch(channel, 0);
    GIObaseAddr.Write32(regs::GPEDAT, GIObaseAddr.Read32(regs::GPEDAT) | kPositionLines);
    if (argc < 2) return 0;
    if (!WriteImage("/tmp/fpga0", sim::MakeFpgaImage(argv[1]))) return 2;
    return ConfigFpgaFile("/tmp/fpga0") == 1 ? 0 : 3;
}
