// Program and Security through the executive: rows of 64 instructions from the buffer, the
// protection word's bits 1 and 0 set by Program and cleared by Security (which writes the last
// part's rows again without an erase).
#include "exec.h"
#include "framework/framework.h"
#include "target_power_off.h"

namespace {

constexpr int kBlock = 0x200;
constexpr int kRowsPerBlock = 2;
constexpr uint32_t kRowAddresses = 0x80;
constexpr uint16_t kProgramRow = 0x5063;
constexpr uint16_t kRowDone = 0x1500;
constexpr uint16_t kCodeProtectBits = 0x0003;

// The next buffer half-word; the protection word's low word with its code-protect bits set or
// cleared.
uint16_t NextHalf(bool protect) {
    uint16_t half = GetHalf();
    if (DoneBytes == kProtectionWordAt) {
        half = protect ? half & ~kCodeProtectBits : half | kCodeProtectBits;
    }
    DoneBytes += 2;
    return half;
}

void WriteRow(uint32_t address, bool protect) {
    ExecSendWord(kProgramRow);
    ExecSendWord(static_cast<uint16_t>(address >> 16));
    ExecSendWord(static_cast<uint16_t>(address));
    for (int pair = 0; pair < 32; ++pair) {
        const uint16_t low0 = NextHalf(protect), upper0 = NextHalf(protect);
        const uint16_t low1 = NextHalf(protect), upper1 = NextHalf(protect);
        ExecSendWord(low0);
        ExecSendWord(static_cast<uint16_t>((upper1 & 0xFF) << 8 | (upper0 & 0xFF)));
        ExecSendWord(low1);
    }
    WaitResponse(kRowDone, static_cast<uint8_t>(address));
    DelayUs(8);
    ExecReceiveWord();  // the response's length word
    DelayMs(1);
}

// Rows from buffer offset from (program address from / 2) to the end of the image.
void WriteRows(int from, bool protect) {
    EicspOpen();
    DoneBytes = from;
    SetBufAddr(from, 0);
    uint32_t address = static_cast<uint32_t>(from) / 2;
    while (DoneBytes != kImageBytes) {
        Progress(DoneBytes, kImageBytes);
        GetBuf(kBlock);
        for (int row = 0; row < kRowsPerBlock; ++row) {
            WriteRow(address, protect);
            address += kRowAddresses;
        }
    }
    TargetPowerOff();
}

}  // namespace

void Program() {
    WriteRows(0, false);
}

void Security() {
    WriteRows(0x28000, true);
}
