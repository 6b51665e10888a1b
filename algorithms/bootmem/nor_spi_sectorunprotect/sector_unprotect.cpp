// The per-sector unprotect (0xE1) over a 32-MiB array of 64-KiB sectors, two of which (at the
// bottom or at the top) are split into 4-KiB sub-sectors that each carry their own bit.
#include "framework/framework.h"
#include "program.h"
#include "spinor.h"

namespace {

void UnprotectUnit(int half, int sector, int subsector) {
    NorWriteEnable();
    NorFrame({0xE1, static_cast<uint8_t>(half), static_cast<uint8_t>(sector),
              static_cast<uint8_t>(subsector * 16), 0x00, 0xFF});
    DelayMs(20);
}

void SplitSector(int half, int sector) {
    for (int k = 0; k < 16; ++k) UnprotectUnit(half, sector, k);
}

void WholeSectors(int half, int first, int last) {
    for (int s = first; s <= last; ++s) UnprotectUnit(half, s, 0);
}

void SectorUnprotectBottom() {
    SplitSector(0, 0);
    SplitSector(0, 1);
    WholeSectors(0, 2, 255);
    WholeSectors(1, 0, 255);
}

void SectorUnprotectTop() {
    WholeSectors(0, 0, 255);
    WholeSectors(1, 0, 253);
    SplitSector(1, 254);
    SplitSector(1, 255);
}

}  // namespace

void SectorUnprotectMap() {
    switch (ParamWords[1]) {
        case 0:
            SectorUnprotectBottom();
            break;
        case 1:
        case 2:
            SectorUnprotectTop();
            break;
        default:
            break;
    }
}
