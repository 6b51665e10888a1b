// The identification check.
#include <cstdio>

#include "framework/framework.h"
#include "spinor.h"

void NorIdFrame(std::initializer_list<uint8_t> head, uint8_t* out, int count) {
    CsLow();
    for (uint8_t b : head) SpiSendByte(b);
    for (int i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(SpiXferByte(0xFF));
    CsHigh();
    DelayUs(10);
}

void NorCheckId(int maker, int device, const char* okLine) {
    if (maker == IdMaker && device == IdDevice) {
        printf("%s\n", okLine);
        return;
    }
    printf("Error: read ID error mfg:%x, dev:%x,\n", maker, device);
    FailExit(0, static_cast<int16_t>(maker), static_cast<int16_t>(device));
}

void NorReadId16(const char* okLine) {
    uint8_t id[3];
    NorIdFrame({0x9F}, id, 3);
    NorCheckId(id[0], id[1] * 256 + id[2], okLine);
}
