// The OTP program and read pieces.
#include <array>

#include "framework/framework.h"
#include "spinor.h"

void NorProgramOtp(uint8_t opcode, uint32_t start, int count) {
    std::array<uint8_t, kNorBlock> bytes;
    NorWriteEnable();
    CsLow();
    SpiSendByte(opcode);
    NorSendAddress(start, 3);
    GetBuf(count);
    for (int i = 0; i < count; ++i) bytes[i] = GetByte();
    SpiWrite(bytes.data(), count);
    NorProgramWait(start);
}

void NorReadPieces(std::initializer_list<int> pieces) {
    std::array<uint8_t, kNorBlock> bytes;
    for (int n : pieces) {
        SpiRead(bytes.data(), n);
        for (int i = 0; i < n; ++i) PutByte(bytes[i]);
        PutBuf(n);
    }
}
