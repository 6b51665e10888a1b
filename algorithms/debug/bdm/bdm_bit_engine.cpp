#include "bdm_bit_engine.h"

#include "framework/engines/bdm_bit.h"
#include "framework/framework.h"

namespace eng = engine::bdm;

int BdmBitDelay = 0;

namespace {

constexpr int kReadyPolls = 20000;
constexpr uint8_t kWriteByte = 0xC0, kWriteWord = 0xC8, kReadByte = 0xE0, kReadWord = 0xE8;

void SendAddress(uint32_t address) {
    BdmSendBits(static_cast<int>(address >> 8 & 0xFF));
    BdmSendBits(static_cast<int>(address & 0xFF));
}

// One bit in: the receive strobe low until the engine says the cell is over.
int RecvBit() {
    ClrPin(eng::kRecvPin);
    for (int i = 1; !INPIN(eng::kReadyPin); ++i) {
        if (i == kReadyPolls) {
            BdmFail(0, 0, 0);
            SetPin(eng::kRecvPin);
            return 0;
        }
    }
    const int bit = INPIN(eng::kBitInPin);
    SetPin(eng::kRecvPin);
    if (BdmForm.recvBitPause) DelayUs(BdmBitDelay);
    return bit;
}

uint32_t RecvBits(int n) {
    SetPin(eng::kSendPin);
    GBankAddr.Write8(eng::kBitOut, 0);
    uint32_t value = 0;
    for (int i = 0; i < n && !BdmFailed; ++i) value = value << 1 | static_cast<uint32_t>(RecvBit());
    return BdmFailed ? 0 : value;
}

}  // namespace

void BdmSendBits(int byte) {
    if (BdmFailed) return;
    for (int bit = 7; bit >= 0; --bit) {
        GBankAddr.Write8(eng::kBitOut, static_cast<uint8_t>(byte >> bit & 1));
        ClrPin(eng::kSendPin);
        DelayUs(BdmBitDelay);
        SetPin(eng::kSendPin);
    }
}

uint16_t BdmRecvBits16() {
    return static_cast<uint16_t>(RecvBits(16));
}

uint8_t BdmRecvBits8() {
    return static_cast<uint8_t>(RecvBits(8));
}

void BdmWriteMem(uint32_t address, int value) {
    BdmSendBits(kWriteByte);
    SendAddress(address);
    if (!BdmForm.wordBus) return BdmSendBits(value & 0xFF);
    // The data word carries the byte in the lane of the address: high for even, low for odd.
    const bool odd = address & 1;
    BdmSendBits(odd ? 0x00 : value & 0xFF);
    BdmSendBits(odd ? value & 0xFF : 0x00);
}

uint8_t BdmReadMem(uint32_t address) {
    BdmSendBits(kReadByte);
    SendAddress(address);
    if (!BdmForm.wordBus) return BdmRecvBits8();
    const uint16_t word = BdmRecvBits16();
    return static_cast<uint8_t>(address & 1 ? word : word >> 8);
}

void BdmWriteWord(uint32_t address, int value) {
    BdmSendBits(kWriteWord);
    SendAddress(address);
    BdmSendBits(value >> 8 & 0xFF);
    BdmSendBits(value & 0xFF);
}

uint16_t BdmReadWord(uint32_t address) {
    BdmSendBits(kReadWord);
    SendAddress(address);
    if (BdmForm.readWordPause) DelayUs(BdmBitDelay);
    return BdmRecvBits16();
}
