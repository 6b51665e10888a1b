#include "icsp_port.h"

#include <cstdint>

#include "framework/framework.h"

namespace {

constexpr uint32_t kMclrBit = 1u << 7;                    // GPHDAT
constexpr uint32_t kPgcBit = 1u << 6, kPgdBit = 1u << 5;  // GPGDAT

// The level last written into PGD's latch; -1 when unknown.
int pgdLatch = -1;

void Level(uint32_t reg, uint32_t bit, bool high) {
    const uint32_t v = GIObaseAddr.Read32(reg);
    GIObaseAddr.Write32(reg, high ? v | bit : v & ~bit);
}

}  // namespace

void IcspMclr(bool high) {
    Level(regs::GPHDAT, kMclrBit, high);
}

void IcspPgc(bool high) {
    Level(regs::GPGDAT, kPgcBit, high);
}

void IcspPgd(int level) {
    if (level == pgdLatch) return;
    IcspPgdWrite(level);
}

void IcspPgdWrite(int level) {
    Level(regs::GPGDAT, kPgdBit, level != 0);
    pgdLatch = level != 0 ? 1 : 0;
}

bool IcspPgdHigh() {
    return (GIObaseAddr.Read32(regs::GPGDAT) & kPgdBit) != 0;
}

void IcspPgdForget() {
    pgdLatch = -1;
}
