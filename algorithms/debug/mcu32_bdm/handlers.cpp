// The handlers: the image from address 0 in longwords (programmed one at a time, read with
// 0x38 then 0x3A), Erase through the module's mass erase (or, on a secured chip, the debug
// status byte's), the trim and the open security byte stored after it.
#include "bdm_byte_engine.h"
#include "framework/framework.h"
#include "mcu32_bdm.h"

namespace {

constexpr int kLongPolls = 30000, kSecurityPolls = 30000, kErasePolls = 300000;

enum class Use { kRead, kVerify, kBlank };

int Length() {
    return static_cast<int>(AreaLength[0]);
}

// The connect, the clock registers, the second measurement and the status: a secured chip
// ends the job with its message.
void Begin(bool maskStatus) {
    CheckParams();
    TargetPowerOn();
    SpeedClassClock();
    BdmSync();
    if (maskStatus) MaskTargetInterrupts();
    const uint8_t status = Status();
    if (maskStatus) UnmaskTargetInterrupts();
    if (BdmFailed) return;
    LcdHex(84, status);
    if (status == kStatusSecured) {
        SendText("The chip is secured!");
        LcdText(20, "Chip is secured!");
        Fail(0, 0, 0);
    }
}

void Launch(uint8_t command) {
    WriteByte32(kFcmd, command);
    WriteByte32(kFstat, 0x80);
}

// FSTAT until (FSTAT & 0xF0) = 0xC0; past the last read, a failure with what (the FSTAT read
// in b when withFstat).
bool WaitDone(int32_t failAt, bool withFstat) {
    for (int i = 1; !BdmFailed; ++i) {
        const uint8_t fstat = ReadByte32(kFstat);
        if ((fstat & 0xF0) == 0xC0) return true;
        if (i == kLongPolls) Fail(failAt, withFstat ? fstat : 0, 0);
    }
    return false;
}

void Unprotect() {
    WriteByte32(kFcdiv, FlashDivider);
    WriteByte32(kFprot, 0xFF);
}

// The bytes Program writes with their own value: 0x3FC-0x3FF erased (the trims Erase stored
// stay), the security byte open.
uint8_t ProgramValue(uint32_t a, uint8_t image) {
    if (a >= kTrimLong && a <= kNvTrim) return 0xFF;
    if (a == kSecurityByte) return static_cast<uint8_t>((image & 0xFC) | 0x02);
    return image;
}

// What Verify does not compare: the reserved bytes; what BlankCheck does not check: the bytes
// Erase programs (the trims and the open security byte).
bool Reserved(uint32_t a, Use use) {
    const uint32_t from = use == Use::kVerify ? kTrimLong : kNvFineTrim;
    return (a >= from && a <= kNvTrim) || a == kSecurityByte;
}

void Walk(Use use) {
    Begin(use == Use::kRead);
    if (BdmFailed) return;
    SetBufAddr(0, 0);
    if (use == Use::kVerify) GetBuf(Length());
    for (uint32_t a = 0; a < static_cast<uint32_t>(Length()) && !BdmFailed; a += 4) {
        MaskTargetInterrupts();
        BdmSendByte(a == 0 ? 0x38 : 0x3A);
        if (a == 0)
            for (int i = 0; i < 3; ++i) BdmSendByte(0x00);
        uint8_t bytes[4];
        for (uint8_t& b : bytes) b = BdmRecvByte();
        UnmaskTargetInterrupts();
        if (BdmFailed) return;
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t at = a + i;
            if (use == Use::kRead) PutByte(bytes[i]);
            if (use == Use::kRead) continue;
            const uint8_t want = use == Use::kVerify ? GetByte() : 0xFF;
            if (bytes[i] != want && !Reserved(at, use))
                return Fail(static_cast<int32_t>(at), bytes[i], want);
        }
        Progress(static_cast<int>(a + 4), Length());
    }
    if (use == Use::kRead && !BdmFailed) PutBuf(Length());
}

void ProgramLong(uint32_t address, const uint8_t (&bytes)[4]) {
    WriteLong(address, bytes);
    Launch(kProgramLong);
}

}  // namespace

void Program() {
    Begin(false);
    if (BdmFailed) return;
    SetBufAddr(0, 0);
    GetBuf(Length());
    MaskTargetInterrupts();
    Unprotect();
    UnmaskTargetInterrupts();
    for (uint32_t a = 0; a < static_cast<uint32_t>(Length()) && !BdmFailed; a += 4) {
        MaskTargetInterrupts();
        uint8_t bytes[4];
        for (uint32_t i = 0; i < 4; ++i) bytes[i] = ProgramValue(a + i, GetByte());
        ProgramLong(a, bytes);
        if (!WaitDone(static_cast<int32_t>(a + 4), true)) return;
        UnmaskTargetInterrupts();
        Progress(static_cast<int>(a + 4), Length());
    }
}

void Verify() {
    Walk(Use::kVerify);
}

void Read() {
    Walk(Use::kRead);
}

void BlankCheck() {
    Walk(Use::kBlank);
}

void Erase() {
    CheckParams();
    TargetPowerOn();
    MaskTargetInterrupts();
    const uint8_t status = Status();
    if (BdmFailed) return;
    LcdHex(84, status);
    const bool secured = status & kSecuredBit;
    // The trims the chip holds, read before the erase takes them; a secured chip reads 0, so
    // its trim is searched instead.
    const bool fromChip = ConfigBlock[2] != 0 && !secured;
    const uint8_t chipFine = fromChip ? ReadByte32(kNvFineTrim) : 0xFF;
    const uint8_t chipTrim = fromChip ? ReadByte32(kNvTrim) : 0xFF;
    if (secured) {
        Control(0x0F, FlashDivider);
        DelayUs(10);
        Control(0x0D, kStatusSecured);
        for (int i = 1; !BdmFailed; ++i) {
            DelayUs(5);
            const uint8_t s = Status();
            LcdHex(86, s);
            if (!(s & kSecuredBit)) break;
            if (i == kErasePolls) return Fail(0, 0, 0);
        }
        Control(0x0E, 0x03);
    } else {
        Unprotect();
        WriteLong(0, {0xFF, 0xFF, 0xFF, 0xFF});
        Launch(kMassErase);
        DelayMs(100);
    }
    UnmaskTargetInterrupts();
    uint8_t fine = 0xFF, trim = 0xFF;
    TrimSearch(fromChip, chipFine, chipTrim, fine, trim);
    if (BdmFailed) return;
    MaskTargetInterrupts();
    Unprotect();
    ProgramLong(kTrimLong, {0xFF, 0xFF, fine, trim});
    if (!WaitDone(0, false)) return;
    // Erased, the security byte would leave the chip secured: it is programmed open.
    ProgramLong(kSecurityLong, {0xFF, 0xFF, 0xFF, 0xFE});
    if (!WaitDone(0, false)) return;
    UnmaskTargetInterrupts();
}

void Security() {
    CheckParams();
    TargetPowerOn();
    BdmSync();
    MaskTargetInterrupts();
    Unprotect();
    const uint8_t b = ReadByte32(kSecurityByte);
    ProgramLong(kSecurityLong, {0xFF, 0xFF, 0xFF, static_cast<uint8_t>(b & 0xFC)});
    for (int i = 1; !BdmFailed; ++i) {
        DelayUs(5);
        if ((ReadByte32(kFstat) & 0xF0) == 0xC0) break;
        if (i == kSecurityPolls) return Fail(0, 0, 0);
    }
    DelayMs(10);
    UnmaskTargetInterrupts();
}
