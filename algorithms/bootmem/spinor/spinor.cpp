#include "spinor.h"

#include <algorithm>
#include <array>

#include "framework/framework.h"

int InitDone = 0;

namespace {

constexpr uint32_t kCs1 = 1u << 6, kCs2 = 1u << 7;  // GPHDAT bits of pins 2 and 3
constexpr int kProgramPolls = 6001;

void SetCsBits(uint32_t bits, bool high) {
    const uint32_t v = GIObaseAddr.Read32(regs::GPHDAT);
    GIObaseAddr.Write32(regs::GPHDAT, high ? v | bits : v & ~bits);
}

std::array<uint8_t, kNorBlock> block;

}  // namespace

void CsLow() {
    SetCsBits(kCs1, false);
}
void CsHigh() {
    SetCsBits(kCs1, true);
}
void Cs2Low() {
    SetCsBits(kCs2, false);
}
void Cs2High() {
    SetCsBits(kCs2, true);
}

void NorPinsSetup() {
    for (unsigned pin : {4u, 5u, 6u}) SetPinMode(pin, 2);
    SetPinMode(3, 1);
    SetPinMode(2, 1);
}

void NorSpiOpen() {
    DeviceOpen(kDevSpi);
    SpiCtl1(0);
    switch (SpeedClass) {
        case 0:
            SpiSetClock(12000000);
            break;
        case 1:
            SpiSetClock(5000000);
            break;
        case 2:
            SpiSetClock(1000000);
            break;
        default:
            break;
    }
}

void NorFrame(std::initializer_list<uint8_t> bytes) {
    CsLow();
    for (uint8_t b : bytes) SpiSendByte(b);
    CsHigh();
}

void NorWriteEnable() {
    NorFrame({0x06});
}

uint8_t NorReadRegister(uint8_t command) {
    CsLow();
    SpiSendByte(command);
    const uint8_t value = static_cast<uint8_t>(SpiXferByte(0xFF));
    CsHigh();
    return value;
}

void NorProgramWait(uint32_t pageAddress) {
    CsHigh();
    CsLow();
    SpiSendByte(0x05);
    for (int reads = 1; SpiXferByte(0xFF) & 0x01; ++reads) {
        if (reads >= kProgramPolls) {
            SendText("program out of time");
            FailExit(static_cast<int32_t>(pageAddress), 0, 0);
            break;
        }
    }
    CsHigh();
}

void NorEraseWait(int intervalMs, int total, int limit) {
    CsLow();
    SpiSendByte(0x05);
    for (int i = 0;; ++i) {
        DelayMs(intervalMs);
        if (!(SpiXferByte(0xFF) & 0x01)) break;
        Progress(i, total);
        if (i > limit) {
            SendText("Erase out of time");
            FailExit(0, 0, 0);
            break;
        }
    }
    CsHigh();
}

void NorStatusWrite(std::initializer_list<uint8_t> bytes) {
    NorWriteEnable();
    CsLow();
    SpiSendByte(0x01);
    for (uint8_t b : bytes) SpiSendByte(b);
    CsHigh();
    DelayMs(100);
}

void NorSendAddress(uint32_t address, int addressBytes) {
    for (int shift = 8 * (addressBytes - 1); shift >= 0; shift -= 8) {
        SpiSendByte((address >> shift) & 0xFF);
    }
}

void NorArrayReadBegin(uint32_t address, int addressBytes) {
    CsLow();
    SpiSendByte(0x0B);
    NorSendAddress(address, addressBytes);
    SpiSendByte(0x00);
}

void NorArrayReadEnd() {
    CsHigh();
    DelayUs(10);
}

// A block ends where the area ends, so bytes past it are neither compared nor returned.
static int BlockBytes(uint32_t address, uint32_t end) {
    return static_cast<int>(std::min<uint32_t>(kNorBlock, end - address));
}

namespace {

// Compares [start, end) of the open array read with expected(), block by block; fetch: the
// buffer comes from GetBuf in kNorChunk pieces. The first difference fails.
template <typename Expected>
void CompareLoop(uint32_t start, uint32_t end, int progressTotal, bool fetch, Expected expected) {
    for (uint32_t address = start; address < end; address += kNorBlock) {
        if (fetch && (address - start) % kNorChunk == 0) GetBuf(kNorChunk);
        SpiRead(block.data(), kNorBlock);
        const int count = BlockBytes(address, end);
        for (int i = 0; i < count; ++i) {
            const uint8_t want = expected();
            if (block[i] != want) {
                FailExit(static_cast<int32_t>(address + i), block[i], want);
                return;
            }
        }
        Progress(static_cast<int>(address + kNorBlock), progressTotal);
    }
}

}  // namespace

void NorVerifyLoop(uint32_t start, uint32_t end, int area, int progressTotal) {
    SetBufAddr(start, area);
    CompareLoop(start, end, progressTotal, true, [] { return GetByte(); });
}

void NorBlankCheckLoop(uint32_t start, uint32_t end, int progressTotal) {
    CompareLoop(start, end, progressTotal, false, [] { return uint8_t{0xFF}; });
}

void NorReadLoop(uint32_t start, uint32_t end, int area, int progressTotal) {
    SetBufAddr(start, area);
    int collected = 0;
    for (uint32_t address = start; address < end; address += kNorBlock) {
        Progress(static_cast<int>(address), progressTotal);
        SpiRead(block.data(), kNorBlock);
        const int count = BlockBytes(address, end);
        for (int i = 0; i < count; ++i) PutByte(block[i]);
        collected += count;
        if (collected >= kNorPutChunk) {
            PutBuf(kNorPutChunk);
            collected = 0;
        }
    }
    if (collected > 0) PutBuf(collected);
}
