// 32-bit memory access through AP 0.
#include "swd_engine.h"

void SwdMemWrite32(uint32_t addr, uint32_t value) {
    SwdApWrite(kApTar, addr);
    SwdApWrite(kApCsw, kCswSingle);
    SwdApWrite(kApDrw, value);
}

uint32_t SwdMemRead32(uint32_t addr) {
    SwdApWrite(kApTar, addr);
    SwdApWrite(kApCsw, kCswSingle);
    SwdApRead(kApDrw);  // collects the posted value of the previous read
    return SwdApRead(kApDrw);
}

void SwdMemWrite(uint32_t addr, uint32_t value) {
    SwdApWrite(kApTar, addr);
    SwdApWrite(kApDrw, value);
}

void SwdBlockReadBegin(uint32_t addr) {
    SwdApWrite(kApCsw, kCswBlock);
    SwdApWrite(kApTar, addr);
    SwdApRead(kApDrw);
}
