// The handlers. Program, Read, Verify and BlankCheck walk the flash in 64-byte blocks through
// the FPI block commands, with progress every 512 bytes; a walk ends when a FailExit returned
// (the AUTO blank-check retry), so that the retry's erase follows at once.
#include <cstdio>

#include "c2.h"
#include "framework/framework.h"

namespace {

constexpr uint8_t kBlockRead = 0x06, kBlockWrite = 0x07, kDeviceErase = 0x03;
constexpr int kProgressBytes = 512;
constexpr int kArmDelayMs = 500, kLockWriteMs = 2000;
constexpr int kLockLcd = 84;

void Connect() {
    TargetPowerOn();
    C2FpiInit();
}

void Fetch() {
    SetBufAddr(0, 0);
    GetBufWhole(kFlashBytes);
}

// After the byte at address.
void Counted(int address) {
    const int count = address + 1;
    if (count % kProgressBytes == 0) Progress(count, kFlashBytes);
}

// Every block from address 0, the interrupts masked around each group of blocksPerMask.
template <typename Block>
void Walk(int blocksPerMask, Block block) {
    for (int at = 0; at < kFlashBytes && !C2Failed;) {
        TargetInterruptMask mask;
        for (int k = 0; k < blocksPerMask && at < kFlashBytes && !C2Failed; ++k) {
            block(at);
            at += kBlockBytes;
        }
    }
}

// Verify and BlankCheck: each byte below the lock limit against the next want().
template <typename Want>
void Compare(Want want, int16_t failCode) {
    Walk(1, [&](int block) {
        BlockSetup(kBlockRead, block);
        for (int at = block; at < block + kBlockBytes && !C2Failed; ++at) {
            const uint8_t expected = want();
            C2WaitOutReady();
            const uint8_t read = C2DataRead();
            if (!C2Failed && at < LockLimit && read != expected) C2Fail(0, 0, failCode);
            Counted(at);
        }
    });
}

}  // namespace

void ReadId() {
    TargetPowerOn();
    C2Reset();
    C2AddrWrite(0x00);
    const uint8_t id = C2DataRead();
    if (id == (IdDevice & 0xFF)) {
        std::printf("OK,read Id \n");
        return;
    }
    std::printf("Error: read ID error mfg:%d, dev :%x, dev : %x\n", id, IdDevice, 0);
    FailExit(id, static_cast<int16_t>(IdDevice & 0xFFFF), 1);
}

void Read() {
    Connect();
    std::printf("\t\t---- read start ----\n");
    SetBufAddr(0, 0);
    Walk(4, [](int block) {
        BlockSetup(kBlockRead, block);
        for (int at = block; at < block + kBlockBytes; ++at) {
            C2WaitOutReady();
            PutByte(C2DataRead());
            Counted(at);
        }
    });
    PutBuf(kFlashBytes);
    TargetPowerOff();
}

void Program() {
    Connect();
    Fetch();
    Walk(1, [](int block) {
        BlockSetup(kBlockWrite, block);
        for (int at = block; at < block + kBlockBytes && !C2Failed; ++at) {
            C2DataWrite(at < LockLimit ? GetByte() : 0xFF);
            C2WaitInBusy();
            Counted(at);
        }
        // The answer after the block is left unread: the next command's answer replaces it.
        C2WaitOutReady();
    });
    std::printf("\t\t---- program end ----\n");
    TargetPowerOff();
}

void Verify() {
    Connect();
    std::printf("\t\t---- verify start ----\n");
    Fetch();
    Compare([] { return GetByte(); }, 0);
    TargetPowerOff();
}

void BlankCheck() {
    Connect();
    Compare([] { return uint8_t{0xFF}; }, 4);
    TargetPowerOff();
}

void Erase() {
    Connect();
    std::printf("   \n--- erase ---\n");
    C2AddrWrite(kFpdat);
    FpiCommand(kDeviceErase, 2);
    for (const uint8_t arm : {0xDE, 0xAD, 0xA5}) {
        C2DataWrite(arm);
        C2WaitInBusy();
        DelayMs(kArmDelayMs);
    }
    C2WaitOutReady();
    std::printf("   \n--- end erase ---\n");
    TargetPowerOff();
}

// One byte, ConfigBlock[0], just above the lock limit: the low address byte wraps without a
// carry into the high one.
void Security() {
    Connect();
    C2AddrWrite(kFpdat);
    FpiCommand(kBlockWrite);
    C2DataWrite(ParamBytes[2]);
    C2WaitInBusy();
    C2DataWrite(static_cast<uint8_t>(ParamBytes[3] + 1));
    C2WaitInBusy();
    FpiCommand(1);
    C2DataWrite(ConfigBlock[0]);
    LcdHex(kLockLcd, ConfigBlock[0]);
    DelayMs(kLockWriteMs);
    C2WaitInBusy();
    C2WaitOutReady();
    TargetPowerOff();
}
