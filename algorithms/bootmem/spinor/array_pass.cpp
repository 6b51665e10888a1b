// The verify, blank-check and read passes over an open array read, and the bank walk.
#include <algorithm>
#include <array>

#include "framework/framework.h"
#include "spinor.h"

namespace {

std::array<uint8_t, kNorBlock> block;

// A block ends where the pass ends, so bytes past it are neither compared nor returned.
int BlockBytes(uint32_t address, uint32_t end, int size) {
    return static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(size), end - address));
}

// The first difference fails; the blank check's expected byte is 0xFF.
void Compare(const NorLoop& loop, bool verify) {
    const int size = std::min<int>(loop.block, block.size());
    for (uint32_t address = loop.start; address < loop.end; address += size) {
        if (verify && (address - loop.start) % loop.chunk == 0) GetBuf(loop.chunk);
        SpiRead(block.data(), size);
        const int count = BlockBytes(address, loop.end, size);
        for (int i = 0; i < count; ++i) {
            const uint8_t want = verify ? GetByte() : 0xFF;
            if (block[i] != want) {
                FailExit(static_cast<int32_t>(address + i), block[i], want);
                return;
            }
        }
        if (loop.progress) Progress(static_cast<int>(address + size), loop.progressTotal);
    }
}

void Read(const NorLoop& loop) {
    const int size = std::min<int>(loop.block, block.size());
    int collected = 0;
    for (uint32_t address = loop.start; address < loop.end; address += size) {
        if (loop.progress) Progress(static_cast<int>(address), loop.progressTotal);
        SpiRead(block.data(), size);
        const int count = BlockBytes(address, loop.end, size);
        for (int i = 0; i < count; ++i) PutByte(block[i]);
        collected += count;
        if (collected >= kNorPutChunk) {
            PutBuf(kNorPutChunk);
            collected = 0;
        }
    }
    if (collected > 0) PutBuf(collected);
}

}  // namespace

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

void NorArrayPass(NorPass pass, const NorLoop& loop) {
    switch (pass) {
        case NorPass::kVerify:
            Compare(loop, true);
            break;
        case NorPass::kBlankCheck:
            Compare(loop, false);
            break;
        case NorPass::kRead:
            Read(loop);
            break;
    }
}

void NorBankWalk(NorPass pass, int area, int progressTotal) {
    for (uint32_t b = 0; b < 4; ++b) {
        const uint32_t start = b * kNorBank;
        SetBufAddr(start, area);
        NorWriteEnable();
        NorFrame({0xC5, static_cast<uint8_t>(b)});
        DelayMs(100);
        NorArrayReadBegin(0, 3);
        NorArrayPass(pass,
                     {.start = start, .end = start + kNorBank, .progressTotal = progressTotal});
        NorArrayReadEnd();
    }
}
