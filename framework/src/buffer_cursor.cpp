// The DataBuffer cursor: little-endian 8-, 16- and 32-bit values; accesses that would leave the
// 2 MiB buffer read 0 or are ignored.
#include "framework/jobdata.h"
#include "framework/regs.h"
#include "framework/windows.h"

int BufCursor = 0;

namespace {

bool Fits(int width) {
    return BufCursor >= 0 && static_cast<uint32_t>(BufCursor) + width <= regs::DATABUF_SIZE;
}

uint32_t Take(int width) {
    // A cursor already past the end stays; a value running past the end reads 0.
    if (BufCursor < 0 || static_cast<uint32_t>(BufCursor) >= regs::DATABUF_SIZE) return 0;
    uint32_t value = 0;
    if (Fits(width)) {
        const auto at = static_cast<uint32_t>(BufCursor);
        if (width == 1) value = GBufbaseAddr.Read8(at);
        if (width == 2) value = GBufbaseAddr.Read16(at);
        if (width == 4) value = GBufbaseAddr.Read32(at);
    }
    BufCursor += width;
    return value;
}

void Store(uint32_t value, int width) {
    if (!Fits(width)) return;
    const auto at = static_cast<uint32_t>(BufCursor);
    if (width == 1) GBufbaseAddr.Write8(at, static_cast<uint8_t>(value));
    if (width == 2) GBufbaseAddr.Write16(at, static_cast<uint16_t>(value));
    if (width == 4) GBufbaseAddr.Write32(at, value);
    BufCursor += width;
}

}  // namespace

uint8_t GetByte() {
    return static_cast<uint8_t>(Take(1));
}
uint16_t GetHalf() {
    return static_cast<uint16_t>(Take(2));
}
uint32_t GetWord() {
    return Take(4);
}
void PutByte(uint32_t value) {
    Store(value, 1);
}
void PutHalf(uint32_t value) {
    Store(value, 2);
}
void PutWord(uint32_t value) {
    Store(value, 4);
}
