// What the control program has done to the board before it starts an algorithm program: the
// port directions of its start-up, and "/tmp/fpga0" loaded into the FPGA.
#include "framework/framework.h"

int main() {
    if (MapHwRegs() != 1) return 2;
    InitGpio();
    return ConfigFpgaFile("/tmp/fpga0") == 1 ? 0 : 1;
}
