// The handlers of the 8-bit programs: the EEPROM halves (mcu8_bdm_eeprom) and the flash walk
// in groups, byte by byte with the byte-wide module's burst program, READ_BYTE for Read,
// Verify and BlankCheck; Erase mass-erases, blank-checks, opens the chip and stores the trim.
// Every handler is one power cycle (Erase: more with the trim search).
#include <cstdio>

#include "bdm_bit_engine.h"
#include "framework/framework.h"
#include "mcu8_bdm.h"

namespace {

constexpr uint32_t kEepromEnd = 0x1800, kFlashFrom = 0x1000, kMapEnd = 0x10000;
constexpr int kFstatPolls = 20000;
constexpr uint8_t kDone = 0xC0, kDoneBlank = 0xC4, kSopt1Value = 0x13;
constexpr uint8_t kHalfSelect[2] = {0x11, 0x51};

enum class Use { kProgram, kRead, kVerify, kBlank };

uint32_t Word(int i) {
    return static_cast<uint32_t>(ParamWords[i]);
}

int EepromHalfBytes() {
    return static_cast<int>(kEepromEnd - Word(3));
}

// Refused before the target is touched: walks that could not end, buffer areas that overlap,
// values the program would divide by or index with.
void CheckParams() {
    if (Variant.eeprom) {
        const int64_t length = AreaLength[0];
        if (length < kFlashFrom || length > kMapEnd || (length - kFlashFrom) % 512)
            FatalExit("Area length not 0x1000 plus 512-byte groups");
        if (Word(3) < kFlashFrom || Word(3) > kEepromEnd) FatalExit("EEPROM window out of range");
        if (SpeedClass > 2) FatalExit("Speed class out of range");
    } else {
        if (Word(0) % 256 || Word(0) >= kMapEnd) FatalExit("Flash start not a 256-byte group");
        // The walk goes to 0x10000; a shorter area would leave the PC's bytes short of it.
        if (AreaLength[0] != kMapEnd) FatalExit("Area length not 0x10000");
        if (ParamBytes[1] == 0) FatalExit("Trim divisor 0");
    }
}

bool InFlash(uint32_t a) {
    if (!Variant.eeprom) return a >= Word(0);
    return (a >= Word(0) && a < Word(1)) || a >= Word(2);
}

// Bytes Program writes with their own value and Verify and BlankCheck leave alone.
bool Reserved(uint32_t a) {
    return a == kNvFtrim || a == TrimAddress() || a == kNvOpt;
}

uint8_t ProgramValue(uint32_t a, uint8_t image) {
    if (a == kNvOpt) return static_cast<uint8_t>((image | 0x02) & 0xFE);  // always open
    return Reserved(a) ? 0xFF : image;
}

void Launch(uint32_t address, int value, uint8_t command) {
    BdmWriteMem(address, value);
    BdmWriteMem(kFcmd, command);
    BdmWriteMem(kFstat, 0x80);
}

// Reads FSTAT until (FSTAT & mask) == want; the 20000th failing read ends the job.
void WaitFstat(uint8_t mask, uint8_t want) {
    for (int i = 1; !BdmFailed; ++i) {
        if ((BdmReadMem(kFstat) & mask) == want) return;
        if (i == kFstatPolls) return BdmFail(0, 0, 0);
    }
}

void EepromWalk(Use use) {
    const int total = static_cast<int>(AreaLength[0]);
    int done = 0;
    for (int half = 0; half < 2 && !BdmFailed; ++half) {
        MaskTargetInterrupts();
        BdmWriteMem(kFcnfg, kHalfSelect[half]);
        for (uint32_t a = Word(3); a < kEepromEnd && !BdmFailed; ++a, ++done) {
            if (use == Use::kProgram) {
                Launch(a, GetByte(), kBurstProgram);
                WaitFstat(0xFF, kDone);
                continue;
            }
            const uint8_t read = BdmReadMem(a);
            if (BdmFailed) break;
            if (use == Use::kRead) PutByte(read);
            const uint8_t want = use == Use::kVerify ? GetByte() : 0xFF;
            if (use != Use::kRead && read != want) BdmFail(done, want, read);
        }
        UnmaskTargetInterrupts();
        Progress(done, total);
    }
}

void FlashWalk(Use use) {
    const uint32_t from = Variant.eeprom ? kFlashFrom : Word(0);
    const uint32_t to = Variant.eeprom ? static_cast<uint32_t>(AreaLength[0]) : kMapEnd;
    const int total = static_cast<int>(Variant.eeprom ? AreaLength[0] : kMapEnd);
    const int step = Variant.groupBytes;
    for (uint32_t group = from; group < to && !BdmFailed; group += step) {
        MaskTargetInterrupts();
        for (uint32_t a = group; a < group + step && !BdmFailed; ++a) {
            const uint8_t image = use == Use::kProgram || use == Use::kVerify ? GetByte() : 0xFF;
            if (!InFlash(a)) {
                if (use == Use::kRead) PutByte(0xFF);
                continue;
            }
            if (use == Use::kProgram) {
                Launch(a, ProgramValue(a, image), kBurstProgram);
                WaitFstat(0xF0, kDone);
                continue;
            }
            if (use != Use::kRead && Reserved(a)) continue;
            const uint8_t read = BdmReadMem(a);
            if (BdmFailed) break;
            if (use == Use::kRead) PutByte(read);
            const uint8_t want = use == Use::kVerify ? image : 0xFF;
            if (use != Use::kRead && read != want) {
                TargetPowerOff(1);
                BdmFail(static_cast<int32_t>(a), want, read);
            }
        }
        UnmaskTargetInterrupts();
        Progress(static_cast<int>(group + step), total);
    }
    // The PC is sent the whole map: what the walk did not reach reads erased.
    if (use == Use::kRead)
        for (uint32_t a = to; a < kMapEnd; ++a) PutByte(0xFF);
}

int FlashBufferBytes() {
    return static_cast<int>(kMapEnd - (Variant.eeprom ? kFlashFrom : Word(0)));
}

// The EEPROM, then the flash: each fetched from the PC, or sent to it after the walk.
void Walk(Use use) {
    if (Variant.eeprom) {
        SetBufAddr(0, 0);
        if (use == Use::kProgram || use == Use::kVerify) GetBuf(2 * EepromHalfBytes());
        EepromWalk(use);
        if (use == Use::kRead && !BdmFailed) PutBuf(2 * EepromHalfBytes());
    }
    if (BdmFailed) return;
    SetBufAddr(Variant.eeprom ? kFlashFrom : Word(0), 0);
    if (use == Use::kProgram || use == Use::kVerify) GetBuf(FlashBufferBytes());
    FlashWalk(use);
    if (use == Use::kRead && !BdmFailed) PutBuf(FlashBufferBytes());
}

void SetUp(bool divider) {
    BdmWriteMem(kSopt1, kSopt1Value);
    BdmWriteMem(kFprot, 0xFF);
    if (divider) BdmWriteMem(kFcdiv, FlashDivider);
}

}  // namespace

void Program() {
    CheckParams();
    Connect();
    MaskTargetInterrupts();
    BdmWriteMem(kFcdiv, FlashDivider);
    BdmWriteMem(Variant.programFprot ? kFprot : kSopt1, Variant.programFprot ? 0xFF : kSopt1Value);
    UnmaskTargetInterrupts();
    Walk(Use::kProgram);
    if (BdmFailed) return;
    if (Variant.programEndMs) DelayMs(Variant.programEndMs);
    TargetPowerOff(0);
    std::printf("\t\t---- program end ----\n");
}

void Verify() {
    CheckParams();
    std::printf("\t\t---- verify start ----\n");
    Connect();
    Walk(Use::kVerify);
    if (!BdmFailed) TargetPowerOff(0);
}

void Read() {
    CheckParams();
    std::printf("\t\t---- read start ----\n");
    Connect();
    Walk(Use::kRead);
    if (BdmFailed) return;
    TargetPowerOff(0);
    std::printf("\t\t---- read end ----\n");
}

void BlankCheck() {
    CheckParams();
    Connect();
    Walk(Use::kBlank);
    if (BdmFailed) return;
    TargetPowerOff(0);
    std::printf("\t\t---- blankcheck end ----\n");
}

void Erase() {
    CheckParams();
    std::printf("Erase start\n");
    int trim = 0;
    if (Variant.searchFirst) trim = Variant.trimSearch();
    if (BdmFailed) return;
    Connect();
    MaskTargetInterrupts();
    SetUp(true);
    if (Variant.eeprom) {
        Launch(Word(3), 0xFF, kMassErase);
        WaitFstat(0xFF, kDone);
    }
    Launch(0xFFFF, 0xFF, kMassErase);
    WaitFstat(0xFF, kDone);
    Launch(0xFFFF, 0xFF, kBlankCheck);
    WaitFstat(0xFF, kDoneBlank);
    Launch(kNvOpt, 0xFE, kBurstProgram);
    DelayUs(200);
    if (!Variant.searchFirst) {
        if (ConfigBlock[0] == 0xFE) {
            trim = Variant.trimSearch();
            Connect();
            SetUp(true);
        } else {
            SetUp(false);
            trim = FactoryTrim;
        }
    }
    Launch(TrimAddress(), trim, kBurstProgram);
    DelayUs(Variant.trimWaitUs);
    if (Variant.eraseFstatRead) BdmReadMem(kFstat);
    if (BdmFailed) return;
    UnmaskTargetInterrupts();
    TargetPowerOff(0);
    std::printf("Erase end\n");
}

void Security() {
    CheckParams();
    std::printf("\t\t---- security start ----\n");
    Connect();
    MaskTargetInterrupts();
    SetUp(true);
    Launch(kNvOpt, BdmReadMem(kNvOpt) & 0xFC, kByteProgram);
    DelayUs(500);
    BdmReadMem(kFstat);
    UnmaskTargetInterrupts();
    std::printf("\t\t---- security end ----\n");
    DelayMs(200);
    TargetPowerOff(0);
}
