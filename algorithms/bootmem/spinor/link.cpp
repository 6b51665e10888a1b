// Chip selects, frames and the busy polls.
#include "framework/framework.h"
#include "spinor.h"

int InitDone = 0;

namespace {

constexpr uint32_t kCs1 = 1u << 6, kCs2 = 1u << 7;  // GPHDAT bits of pins 2 and 3
constexpr int kPollLimit = 6001;                    // the read that fails a program poll

uint32_t activeCs = kCs1;

void SetCsBits(uint32_t bits, bool high) {
    const uint32_t v = GIObaseAddr.Read32(regs::GPHDAT);
    GIObaseAddr.Write32(regs::GPHDAT, high ? v | bits : v & ~bits);
}

}  // namespace

void NorUseDevice(int device) {
    activeCs = device == 2 ? kCs2 : kCs1;
}

void CsLow() {
    SetCsBits(activeCs, false);
}
void CsHigh() {
    SetCsBits(activeCs, true);
}
void Cs1High() {
    SetCsBits(kCs1, true);
}
void Cs2High() {
    SetCsBits(kCs2, true);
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

void NorSendAddress(uint32_t address, int addressBytes) {
    for (int shift = 8 * (addressBytes - 1); shift >= 0; shift -= 8) {
        SpiSendByte((address >> shift) & 0xFF);
    }
}

void NorProgramWait(uint32_t pageAddress) {
    CsHigh();
    CsLow();
    SpiSendByte(0x05);
    for (int reads = 1; SpiXferByte(0xFF) & 0x01; ++reads) {
        if (reads >= kPollLimit) {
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

void NorFlagWait(int intervalUs, const char* text, uint32_t failAddress) {
    CsHigh();
    CsLow();
    SpiSendByte(0x70);
    for (int reads = 1;; ++reads) {
        if (intervalUs > 0) DelayUs(intervalUs);
        if (SpiXferByte(0xFF) & 0x80) break;
        if (reads >= kPollLimit) {
            SendText(text);
            FailExit(static_cast<int32_t>(failAddress), 0, 0);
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
