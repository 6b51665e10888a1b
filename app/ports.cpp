#include "ports.h"

#include "framework/regs.h"
#include "framework/windows.h"

int AteInput() {
    return int(GIObaseAddr.Read32(regs::GPDDAT) >> 8 & 0xFF);
}

int SocketSensor() {
    return int(GIObaseAddr.Read32(regs::GPDDAT) >> 3 & 1);
}

int PortEPin(int kind, int) {
    if (kind == 3) {
        GIObaseAddr.Write32(regs::GPECON, GIObaseAddr.Read32(regs::GPECON) & ~(3u << 28));
        return 0;
    }
    if (kind == 8) return int(GIObaseAddr.Read32(regs::GPEDAT) >> 14 & 3);
    return 0;
}
