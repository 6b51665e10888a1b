// The handlers: the low flash range (with ParamWords word 0 = 0x3200), the EEPROM from 0x3100
// and the flash from word 0, phrases and EEPROM commands through the command words, READ_BYTE
// for Read, Verify and BlankCheck; Erase searches the trim, erases every block and programs
// the configuration field open and the trims.
#include <array>
#include <cstdio>

#include "bdm_byte_engine.h"
#include "byteeng.h"
#include "framework/framework.h"

namespace {

constexpr int kCommandPolls = 1000, kSlowPolls = 1000, kSlowPollMs = 10;
constexpr int kPhraseBytes = 8, kEepromBytes = 4, kProgressBytes = 256;

enum class Use { kRead, kVerify, kBlank };

uint32_t Word(int i) {
    return static_cast<uint32_t>(ParamWords[i]);
}

int Total() {
    return static_cast<int>(AreaLength[0]);
}

bool LowRange() {
    return Word(0) == kLowFlashWord0;
}

// The command words: the command, the address, then one data word per byte pair (flash) or
// per byte in its low half (EEPROM), and the launch.
void Command(uint8_t command, uint32_t address, const uint8_t* data, int bytes) {
    BdmWriteByte(kFstat, 0x30);
    BdmWriteByte(kFccobix, 0);
    BdmWriteByte(kFccobHi, command);
    BdmWriteByte(kFccobLo, 0x00);
    BdmWriteByte(kFccobix, 1);
    BdmWriteByte(kFccobHi, static_cast<int>(address >> 8 & 0xFF));
    BdmWriteByte(kFccobLo, static_cast<int>(address & 0xFF));
    const bool eeprom = command == kProgramEeprom;
    for (int i = 0, index = 2; i < bytes; ++index) {
        BdmWriteByte(kFccobix, index);
        if (!eeprom) BdmWriteByte(kFccobHi, data[i++]);
        BdmWriteByte(kFccobLo, data[i++]);
    }
    BdmWriteByte(kFstat, 0x80);
}

// FSTAT without pauses until the command is done; the 1000th failing read names the address
// after the data, FSTAT and the last data byte.
void WaitCommand(uint32_t after, uint8_t lastData) {
    for (int i = 1; !BdmFailed; ++i) {
        const uint8_t fstat = BdmReadByte(kFstat);
        if (fstat & 0x80) return;
        if (i == kCommandPolls) return BdmFail(static_cast<int32_t>(after), fstat, lastData);
    }
}

// FSTAT every 10 ms until done; the 1000th failing read fails with (0, b, 0), b the FSTAT read
// or 0.
void WaitSlow(bool withFstat) {
    for (int i = 1; !BdmFailed; ++i) {
        DelayMs(kSlowPollMs);
        const uint8_t fstat = BdmReadByte(kFstat);
        if (fstat & 0x80) return;
        if (i == kSlowPolls) return BdmFail(0, withFstat ? fstat : 0, 0);
    }
}

void Phrase(uint32_t address, const uint8_t* data) {
    Command(kProgramPhrase, address, data, kPhraseBytes);
    WaitCommand(address + kPhraseBytes, data[kPhraseBytes - 1]);
}

void ProgramLowRange() {
    SetBufAddr(kLowFlashFrom, 0);
    GetBuf(static_cast<int>(kLowFlashEnd - kLowFlashFrom));
    for (uint32_t a = kLowFlashFrom; a < kLowFlashEnd && !BdmFailed; a += kPhraseBytes) {
        std::array<uint8_t, kPhraseBytes> data;
        for (uint8_t& b : data) b = GetByte();
        Phrase(a, data.data());
        Progress(static_cast<int>(a + kPhraseBytes), Total());
    }
}

void ProgramEeprom() {
    const int bytes = static_cast<int>(Word(1) - kEepromStart);
    if (bytes == 0) return;
    SetBufAddr(kEepromStart, 0);
    GetBuf(bytes);
    for (uint32_t a = kEepromStart; a < Word(1) && !BdmFailed; a += kEepromBytes) {
        std::array<uint8_t, kEepromBytes> data;
        for (uint8_t& b : data) b = GetByte();
        Command(kProgramEeprom, a, data.data(), kEepromBytes);
        WaitCommand(a + kEepromBytes, data[kEepromBytes - 1]);
        Progress(static_cast<int>(a + kEepromBytes), Total());
    }
}

uint8_t FlashValue(uint32_t a, uint8_t image) {
    if (a == kNvFineTrim || a == kNvTrim) return 0xFF;
    if (a == kSecurityByte) return static_cast<uint8_t>((image & 0xFC) | 0x02);  // open
    return image;
}

void ProgramFlash() {
    SetBufAddr(Word(0), 0);
    GetBuf(static_cast<int>(kMapEnd - Word(0)));
    for (uint32_t a = Word(0); a < static_cast<uint32_t>(Total()) && !BdmFailed;
         a += kPhraseBytes) {
        std::array<uint8_t, kPhraseBytes> data;
        for (int i = 0; i < kPhraseBytes; ++i) data[i] = FlashValue(a + i, GetByte());
        Phrase(a, data.data());
        Progress(static_cast<int>(a + kPhraseBytes), Total());
    }
}

// The bytes Verify and BlankCheck leave alone in the flash range: the stored trims and the
// security byte.
bool Exempt(uint32_t a) {
    return a == Word(2) || a == Word(3) || a == kSecurityByte;
}

// One range, byte by byte; Progress every 256 bytes of the flash ranges.
void ReadRange(uint32_t from, uint32_t end, bool flash, Use use) {
    const int bytes = static_cast<int>(end - from);
    if (bytes <= 0) return;
    SetBufAddr(from, 0);
    if (use == Use::kVerify) GetBuf(bytes);
    for (uint32_t a = from; a < end && !BdmFailed; ++a) {
        const uint8_t read = BdmReadByte(a);
        if (BdmFailed) return;
        if (use == Use::kRead) PutByte(read);
        const uint8_t want = use == Use::kVerify ? GetByte() : 0xFF;
        if (use != Use::kRead && read != want && !(flash && Exempt(a)))
            return BdmFail(static_cast<int32_t>(a), read, want);
        if (flash && (a + 1 - from) % kProgressBytes == 0)
            Progress(static_cast<int>(a + 1), Total());
    }
    if (use == Use::kRead) PutBuf(bytes);
}

void Walk(Use use) {
    CheckParams();
    TargetPowerOn();
    BdmSync();
    MaskTargetInterrupts();
    if (LowRange()) ReadRange(kLowFlashFrom, kLowFlashEnd, true, use);
    ReadRange(kEepromStart, Word(1), false, use);
    ReadRange(Word(0), static_cast<uint32_t>(Total()), true, use);
    if (BdmFailed) return;
    UnmaskTargetInterrupts();
    TargetPowerOff();
}

void Unprotect() {
    BdmWriteByte(kFprot, 0xFF);
    BdmWriteByte(kEeprot, 0xFF);
}

}  // namespace

void Program() {
    CheckParams();
    TargetPowerOn();
    BdmSync();
    MaskTargetInterrupts();
    Unprotect();
    if (LowRange()) ProgramLowRange();
    BdmWriteByte(kEepromSelect, 0x00);
    ProgramEeprom();
    ProgramFlash();
    if (BdmFailed) return;
    UnmaskTargetInterrupts();
    DelayMs(100);
    TargetPowerOff();
    std::printf("\t\t---- program end ----\n");
}

void Verify() {
    std::printf("\t\t---- verify start ----\n");
    Walk(Use::kVerify);
}

void Read() {
    std::printf("\t\t---- read start ----\n");
    Walk(Use::kRead);
    if (!BdmFailed) std::printf("\t\t---- read end ----\n");
}

void BlankCheck() {
    Walk(Use::kBlank);
    if (!BdmFailed) std::printf("\t\t---- blankcheck end ----\n");
}

void Erase() {
    CheckParams();
    std::printf("Erase start\n");
    TargetPowerOn();
    MaskTargetInterrupts();
    uint8_t fine = 0xFF, trim = 0xFF;
    TrimSearch(fine, trim);
    Unprotect();
    BdmWriteByte(kFstat, 0x30);
    BdmWriteByte(kFccobix, 0);
    BdmWriteByte(kFccobHi, kEraseAll);
    BdmWriteByte(kFstat, 0x80);
    WaitSlow(true);
    const std::array<uint8_t, kPhraseBytes> open{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE};
    Command(kProgramPhrase, kConfigPhrase, open.data(), kPhraseBytes);
    WaitSlow(true);
    const std::array<uint8_t, kPhraseBytes> trims{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, fine, trim};
    Command(kProgramPhrase, kTrimPhrase, trims.data(), kPhraseBytes);
    WaitSlow(true);
    if (BdmFailed) return;
    UnmaskTargetInterrupts();
    TargetPowerOff();
    std::printf("Erase end\n");
}

void Security() {
    CheckParams();
    std::printf("\t\t---- security start ----\n");
    TargetPowerOn();
    BdmSync();
    MaskTargetInterrupts();
    Unprotect();
    const uint8_t s = BdmReadByte(kSecurityByte);
    const std::array<uint8_t, kPhraseBytes> field{0xFF, 0xFF, 0xFF, 0xFF,
                                                  0xFF, 0xFF, 0xFF, static_cast<uint8_t>(s & 0xFC)};
    Command(kProgramPhrase, kConfigPhrase, field.data(), kPhraseBytes);
    DelayMs(200);
    WaitSlow(false);
    if (BdmFailed) return;
    UnmaskTargetInterrupts();
    std::printf("\t\t---- security end ----\n");
    DelayMs(200);
    TargetPowerOff();
}
