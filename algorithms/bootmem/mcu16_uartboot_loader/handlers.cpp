// The six handlers: the loader's commands on the flash at 0xFF0000.
#include <array>
#include <cstdio>

#include "framework/framework.h"
#include "program.h"

namespace {

constexpr uint8_t kProgramBlock = 0x08, kReadBlock = 0x28, kBlankCheck = 0x48, kErase = 0x38;
constexpr uint32_t kProgressStep = 8192;
constexpr size_t kSecurityOffset = 1;  // the security byte at 0xFF0001
constexpr uint8_t kSecured = 0x01;

using Block = std::array<uint8_t, kBlockSize>;

void SendAddress(uint32_t address) {
    for (int shift = 0; shift < 24; shift += 8) SendByte(static_cast<uint8_t>(address >> shift));
}

void ProgramBlock(uint32_t address, const Block& data) {
    MaskTargetInterrupts();
    SendByte(kProgramBlock);
    SendAddress(address);
    Ack('0');
    Ack('1');
    for (uint8_t b : data) SendByte(b);
    const uint16_t crc = Crc16(data);
    SendByte(static_cast<uint8_t>(crc >> 8));
    SendByte(static_cast<uint8_t>(crc));
    Ack('0');
    Ack('1');
    UnmaskTargetInterrupts();
}

// After the block at address, every 8 KiB.
void BlockProgress(uint32_t address) {
    const uint32_t done = address + kBlockSize - kFlashStart;
    if (done % kProgressStep == 0) {
        Progress(static_cast<int>(done), static_cast<int>(kFlashSize));
    }
}

// The buffer's bytes from the flash's start: a short block would program or compare what an
// earlier job left in the buffer.
void Fetch(uint32_t bytes) {
    SetBufAddr(kFlashStart, 0);
    GetBufWhole(bytes);
}

Block TakeBlock() {
    Block block;
    for (uint8_t& b : block) b = GetByte();
    return block;
}

}  // namespace

void ReadId() {
    Connect();
    if (SyncAnswer == (IdMaker & 0xFF)) {
        printf("OK,read Id \n");
        return;
    }
    printf("Error: read ID error mfg:%d, 0 :%x, 0 : %x\n", SyncAnswer,
           static_cast<unsigned>(IdMaker), 0u);
    FailExit(SyncAnswer, static_cast<int16_t>(IdMaker), 0);
}

// The whole flash, whatever the ParamBlock's areas say.
void Program() {
    if (!Connect()) return;
    Fetch(kFlashSize);
    for (uint32_t address = kFlashStart; address < kFlashStart + kFlashSize;
         address += kBlockSize) {
        ProgramBlock(address, TakeBlock());
        BlockProgress(address);
    }
    DelayMs(50);
}

void Verify() {
    if (!Connect()) return;
    Fetch(kFlashSize);
    for (uint32_t address = kFlashStart; address < kFlashStart + kFlashSize;
         address += kBlockSize) {
        MaskTargetInterrupts();
        SendByte(kReadBlock);
        SendAddress(address);
        Ack('0');
        Ack('1');
        for (uint32_t i = 0; i < kBlockSize; ++i) {
            const uint8_t read = Recv(), expected = GetByte();
            if (read != expected) FailExit(expected, read, 0);
        }
        Recv();  // the block's CRC, not used
        Recv();
        Ack('1');
        UnmaskTargetInterrupts();
        BlockProgress(address);
    }
    DelayMs(50);
}

void BlankCheck() {
    if (!Connect()) return;
    SendByte(kBlankCheck);
    SendAddress(kFlashStart);
    Ack('0');
    DelayMs(40);
    Ack('1');
    DelayMs(50);
}

void Erase() {
    if (!Connect()) return;
    SendByte(kErase);
    SendAddress(kFlashStart);
    Ack('0');
    DelayMs(4000);
    Ack('1');
    TargetPowerOff();
}

// The first block again, with the security byte set.
void Security() {
    if (!Connect()) return;
    Fetch(kBlockSize);
    Block block = TakeBlock();
    block[kSecurityOffset] = kSecured;
    ProgramBlock(kFlashStart, block);
    DelayMs(50);
}
