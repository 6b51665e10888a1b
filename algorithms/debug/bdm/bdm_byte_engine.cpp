#include "bdm_byte_engine.h"

#include "framework/engines/bdm_byte.h"
#include "framework/framework.h"

namespace eng = engine::bdm;

namespace {

constexpr int kSentPolls = 5000, kReadyPolls = 20000;
constexpr uint8_t kWriteByte = 0xC0, kReadByte = 0xE0;

void Fail() {
    if (BdmBytes.beforeFail) BdmBytes.beforeFail();
    BdmFail(0, 0, 0);
}

}  // namespace

void BdmSendByte(int value) {
    if (BdmFailed) return;
    GBankAddr.Write8(eng::kByteOut, static_cast<uint8_t>(value));
    ClrPin(eng::kSendPin);
    for (int i = 1; GBankAddr.Read8(eng::kByteSent) != eng::kByteSentFlag; ++i) {
        if (i == kSentPolls) {
            SetPin(eng::kSendPin);
            return Fail();
        }
    }
    SetPin(eng::kSendPin);
}

uint8_t BdmRecvByte() {
    if (BdmFailed) return 0;
    SetPin(eng::kSendPin);
    GBankAddr.Write8(eng::kByteOut, 0);
    for (int bit = 0; bit < 8; ++bit) {
        ClrPin(eng::kRecvPin);
        for (int i = 1; !INPIN(eng::kReadyPin); ++i) {
            if (i == kReadyPolls) {
                SetPin(eng::kRecvPin);
                Fail();
                return 0;
            }
        }
        SetPin(eng::kRecvPin);
        if (BdmBytes.recvPauseUs) DelayUs(BdmBytes.recvPauseUs);
    }
    return GBankAddr.Read8(eng::kByteIn);
}

void BdmWriteByte(uint32_t address, int value) {
    BdmSendByte(kWriteByte);
    BdmSendByte(static_cast<int>(address >> 8 & 0xFF));
    BdmSendByte(static_cast<int>(address & 0xFF));
    BdmSendByte(value & 0xFF);
}

uint8_t BdmReadByte(uint32_t address) {
    BdmSendByte(kReadByte);
    BdmSendByte(static_cast<int>(address >> 8 & 0xFF));
    BdmSendByte(static_cast<int>(address & 0xFF));
    return BdmRecvByte();
}
