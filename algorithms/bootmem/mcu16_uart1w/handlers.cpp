// The six handlers. Addresses go low byte first.
#include <array>
#include <cstdio>

#include "framework/framework.h"
#include "program.h"
#include "uart1w.h"

namespace {

constexpr uint8_t kBootBlocks =
    0x03;  // the boot cluster's last block, as the security frame sets it
constexpr int kDataBlocks = 4;

constexpr uint8_t Byte(uint32_t address, int n) {
    return static_cast<uint8_t>(address >> (8 * n));
}

// A walk in pairs of frames ends only on a whole pair, and the buffer holds at most the
// DataBuffer: any other size is refused before the chip is touched.
bool CodeSizeFits(const CodeFlash& code) {
    if (code.size % (2 * kFrame) == 0 && code.size <= regs::DATABUF_SIZE) return true;
    SendText("Code size error!");
    FailExit(static_cast<int32_t>(code.size), 2 * kFrame, 0);
    return false;
}

// The buffer's bytes for [address, address + bytes): a short block would program or compare what
// an earlier job left in the buffer.
void Fetch(uint32_t address, uint32_t bytes) {
    SetBufAddr(address, 0);
    GetBufWhole(bytes);
}

void SendHex(const uint8_t* bytes, int count) {
    char text[2 * 11 + 1];
    for (int i = 0; i < count; ++i) std::snprintf(text + 2 * i, 3, "%02X", bytes[i]);
    SendText(text);
}

void FailWithStatus(uint8_t status) {
    SyncFailed(Variant.failsWithStatus ? status : 0, 0, 0);
}

void EraseBlock(uint32_t address) {
    DelayMs(1);
    SendCommand({0x22, Byte(address, 0), Byte(address, 1), Byte(address, 2)});
    const uint8_t status = RecvStatus();
    DelayMs(1);
    if (status != kAck) SyncFailed(status, 0, 0);
}

}  // namespace

void ReadId() {
    if (!Connected) TargetPowerOn();
    DelayUs(200);
    SendCommand({0xC0});
    if (RecvStatus() != kAck) FailExit(0, 0, 0);
    std::array<uint8_t, 26> frame;  // STX, LEN, 22 signature bytes, SUM, ETX
    for (uint8_t& b : frame) b = Recv();
    const uint8_t* signature = &frame[2];
    if (Variant.signatureTexts) {
        SendHex(signature, 11);
        SendHex(signature + 11, 11);
    }
    if (signature[0] == (IdMaker & 0xFF) && signature[1] == (IdDevice & 0xFF)) {
        printf("OK,read Id \n");
        return;
    }
    printf("Error: read ID error mfg:%d, dev :%x, dev : %x\n", signature[0], signature[1],
           static_cast<unsigned>(IdDevice & 0xFF));
    FailExit(signature[0], signature[1], 0);
}

// The code flash the ParamBlock names, from 0 to its last address.
void BlankCheck() {
    if (Variant.consoleLines) printf("\t\t---- verify start ----\n");
    const CodeFlash code = CodeFlashOf();
    TargetPowerOn();
    DelayMs(1);
    DelayUs(200);
    SendCommand({0x32, 0, 0, 0, Byte(code.end, 0), Byte(code.end, 1), Byte(code.end, 2), 0x00});
    const uint8_t status = RecvStatus();
    DelayMs(1);
    if (status != kAck) FailWithStatus(status);
    Variant.powerOff();
}

void Program() {
    const CodeFlash code = CodeFlashOf();
    if (!CodeSizeFits(code)) return;
    Variant.opening();
    SendCommand({0x40, 0, 0, 0, Byte(code.end, 0), Byte(code.end, 1), Byte(code.end, 2)});
    RecvStatus();  // taken as it comes: a refusal shows in the frames' replies
    Fetch(0, code.size);
    SendBufferFrames(0, code.size, true, 0, code.size);
    if (RecvStatus() != kAck) FailExit(0, 0, 0);
    if (Variant.consoleLines) printf("\t\t---- program flash ok ----\n");
    if (Variant.dataFlash) {
        Fetch(kDataFlash, kDataFlashEnd - kDataFlash);
        SendCommand({0x40, 0x00, 0x10, 0x0F, 0xFF, 0x1F, 0x0F});
        RecvStatus();
        SendBufferFrames(kDataFlash, kDataFlashEnd, true, kDataFlash, kDataFlashEnd);
        if (RecvStatus() != kAck) FailExit(0, 0, 0);
    }
    printf("\t\t---- program end ----\n");
    Variant.powerOff();
}

void Verify() {
    if (Variant.consoleLines) printf("\t\t---- verify start ----\n");
    const CodeFlash code = CodeFlashOf();
    if (!CodeSizeFits(code)) return;
    Variant.opening();
    Fetch(0, code.size);
    SendCommand({0x13, 0, 0, 0, Byte(code.end, 0), Byte(code.end, 1), Byte(code.end, 2)});
    if (const uint8_t status = RecvStatus(); status != kAck) SyncFailed(status, 0, 0);
    SendBufferFrames(0, code.size, false, 0, code.size);
    if (Variant.dataFlash) {
        Fetch(kDataFlash, kDataFlashEnd - kDataFlash);
        SendCommand({0x13, 0x00, 0x10, 0x0F, 0xFF, 0x1F, 0x0F});
        if (const uint8_t status = RecvStatus(); status != kAck) SyncFailed(status, 0, 0);
        SendBufferFrames(kDataFlash, kDataFlashEnd, false, kDataFlash, kDataFlashEnd);
    }
    Variant.powerOff();
}

// Block by block; the code flash may have any number of blocks.
void Erase() {
    if (Variant.consoleLines) printf("   \n--- erase ---\n");
    const CodeFlash code = CodeFlashOf();
    Variant.opening();
    for (uint32_t i = 0; i < code.blocks; ++i) EraseBlock(i * kBlock);
    for (int i = 0; i < kDataBlocks; ++i) EraseBlock(kDataFlash + i * kBlock);
    Variant.powerOff();
}

void Security() {
    if (!Connected) Variant.opening();
    DelayUs(200);
    SendCommand({0xA0});
    uint8_t status = RecvStatus();
    if (status == kAck) {
        DelayUs(200);
        const std::array<uint8_t, 8> flags{static_cast<uint8_t>(ConfigBlock[0] | 0xE9),
                                           kBootBlocks,
                                           0x00,
                                           0x00,
                                           0x00,
                                           0x00,
                                           0xFF,
                                           0xFF};
        SendDataFrame(flags.data(), static_cast<int>(flags.size()), true);
        status = RecvStatus();
    }
    if (status != kAck) FailWithStatus(status);
    Variant.powerOff();
}
