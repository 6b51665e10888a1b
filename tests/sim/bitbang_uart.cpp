// A small board program for the trace test: sends its argument's bytes as 9600 baud 8N1 on
// GPH4 (the UART1 transmit line), bit-banged through GIObaseAddr, and pulses GPH6 once per
// byte.
#include <fcntl.h>

#include <cstring>

#include "framework/pins.h"
#include "framework/regs.h"
#include "framework/windows.h"

namespace {

constexpr int kBitUs = 104;
constexpr uint32_t kTx = 1u << 4, kStrobe = 1u << 6;

void Line(uint32_t bit, bool high) {
    uint32_t dat = GIObaseAddr.Read32(regs::GPHDAT);
    GIObaseAddr.Write32(regs::GPHDAT, high ? dat | bit : dat & ~bit);
}

void SendByte(uint8_t byte) {
    Line(kStrobe, true);
    Line(kTx, false);
    DelayUs(kBitUs);
    Line(kStrobe, false);
    for (int i = 0; i < 8; ++i) {
        Line(kTx, byte >> i & 1);
        DelayUs(kBitUs);
    }
    Line(kTx, true);
    DelayUs(kBitUs);
}

}  // namespace

int main(int argc, char** argv) {
    int mem = plat::Open("/dev/mem", O_RDWR | O_SYNC);
    GIObaseAddr = plat::MapWindow(mem, regs::PHYS_GPIO, regs::WINDOW_SIZE);
    if (!GIObaseAddr || argc < 2) return 1;
    uint32_t con = GIObaseAddr.Read32(regs::GPHCON);
    con = (con & ~((3u << 8) | (3u << 12))) | (1u << 8) | (1u << 12);
    GIObaseAddr.Write32(regs::GPHCON, con);
    Line(kTx, true);
    DelayUs(5 * kBitUs);
    for (const char* p = argv[1]; *p; ++p) SendByte(static_cast<uint8_t>(*p));
    DelayUs(5 * kBitUs);
    return 0;
}
