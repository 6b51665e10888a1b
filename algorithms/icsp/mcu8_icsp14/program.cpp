// Program (program memory word by word or in rows of 8, the EEPROM, then the configuration
// area), Protect, and Erase.
#include "framework/framework.h"
#include "icsp14.h"
#include "icsp8_ops.h"
#include "icsp8_wire.h"
#include "icsp_port.h"

namespace {

constexpr int kBlockWords = 256;
constexpr int kRowWords = 8;
constexpr uint16_t kWordMask = 0x3FFF;
constexpr int kProgramMs = 3;
constexpr int kConfigMs = 8;
constexpr int kEraseMs = 10;
constexpr uint16_t kWord1KeptBits = 0x180;  // configuration word 1: bits 8 and 7 stay set

uint16_t BlockWord(int i) {
    return static_cast<uint16_t>(ConfigBlock[2 * i] | ConfigBlock[2 * i + 1] << 8);
}

void ProgramWords() {
    for (int w = 0; w <= LastWord; ++w) {
        const uint16_t v = GetHalf();
        IcspLoadBegin(kLoadProgram, v, kProgramMs);
        const uint16_t got = IcspReadWord(kReadProgram);
        IcspCommand(kIncrementAddress);
        if ((got ^ v) & kWordMask) {
            SendText("ProgramFLASH Error");
            FailExit(w, static_cast<int16_t>(got), static_cast<int16_t>(v));
        }
        if ((w + 1) % kBlockWords == 0) Progress(w + 1, LastWord + 257);
    }
}

void ProgramRows() {
    for (int w = 0; w <= LastWord; w += kRowWords) {
        for (int j = 0; j < kRowWords; ++j) {
            const uint16_t v = GetHalf();
            if (j > 0) IcspCommand(kIncrementAddress);
            IcspCommand(kLoadProgram);
            IcspWriteWord(v);
        }
        IcspCommand(kBeginProgramming);
        DelayMs(kProgramMs);
        IcspCommand(kIncrementAddress);
        if ((w + kRowWords) % kBlockWords == 0) Progress(w + kRowWords, LastWord + 257);
    }
}

void ProgramEeprom() {
    SetBufAddr(kEepromAt, 0);
    GetBuf(2 * kEepromBytes);
    for (int i = 0; i < kEepromBytes; ++i) {
        const uint8_t v = GetByte();
        GetByte();
        IcspLoadBegin(kLoadData, v, kProgramMs);
        const uint8_t got = static_cast<uint8_t>(IcspReadWord(kReadData));
        IcspCommand(kIncrementAddress);
        if (got != v) {
            SendText("ProgramEEPROM Error");
            FailExit(kEepromFirst + i, got, v);
        }
    }
    Progress(kEepromFirst + kEepromBytes, LastWord + 257);
}

void ConfigFailure() {
    SendText("Configword Error.");
    FailExit(0x12, 0x34, 0x56);
}

}  // namespace

void Program() {
    const int mode = ParamWords[1] & 0xFF;
    if (mode != 0 && mode != 1) return;
    RequireSize();
    TargetPowerOn();
    SetBufAddr(0, 0);
    GetBuf(2 * LastWord + 2);
    if (mode == 0) {
        ProgramWords();
    } else {
        ProgramRows();
    }
    ProgramEeprom();
    WriteConfigArea();
    PowerOff();
}

void WriteConfigArea() {
    TargetPowerOn();
    LoadConfiguration();
    for (int i = 0; i < 4; ++i) {
        const uint16_t v = BlockWord(i);
        IcspLoadBegin(kLoadProgram, v, kConfigMs);
        if ((IcspReadWord(kReadProgram) ^ v) & kWordMask) ConfigFailure();
        IcspCommand(kIncrementAddress);
    }
    for (int i = 0; i < 3; ++i) IcspCommand(kIncrementAddress);  // to 0x2007
    const uint16_t current = IcspReadWord(kReadProgram);
    const uint16_t word1 = (BlockWord(4) | kWord1KeptBits) & current;
    IcspLoadBegin(kLoadProgram, word1, kConfigMs);
    if ((IcspReadWord(kReadProgram) ^ word1) & kWord1KeptBits) ConfigFailure();
    IcspCommand(kIncrementAddress);
    IcspLoadBegin(kLoadProgram, BlockWord(5), kConfigMs);
    IcspReadWord(kReadProgram);
}

// Configuration word 1 from the ConfigBlock with the bits that protect the code; the supplies
// stay on.
void Protect() {
    TargetPowerOn();
    LoadConfiguration();
    for (int i = 0; i < 7; ++i) IcspCommand(kIncrementAddress);
    const uint16_t current = IcspReadWord(kReadProgram);
    IcspLoadBegin(kLoadProgram, BlockWord(4) & current, kConfigMs);
    IcspReadWord(kReadProgram);
}

// Two connections: program memory (with the ID and configuration words, the counter being in
// configuration space), then the EEPROM.
void Erase() {
    for (const int command : {kBulkEraseProgram, kBulkEraseData}) {
        TargetPowerOn();
        IcspPgd(0);
        for (int i = 0; i < 16; ++i) IcspClock();
        for (int i = 0; i < 7; ++i) IcspCommand(kIncrementAddress);
        IcspReadWord(kReadProgram);
        IcspCommand(command);
        DelayMs(kEraseMs);
        PowerOff();
    }
}
