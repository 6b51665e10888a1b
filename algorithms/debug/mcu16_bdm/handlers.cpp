// The handlers of the 16-bit programs: one walk writes the layout's phrases, one reads its
// words for Read, Verify and BlankCheck; Erase and Security program the configuration field.
// Every handler is one power cycle (Erase: two per round).
#include <array>

#include "bdm_bit_engine.h"
#include "framework/framework.h"
#include "mcu16_bdm.h"

namespace {

constexpr int kPhraseBytes = 8;
constexpr int kPhrasePolls = 10000, kConfigPolls = 1000;
constexpr uint16_t kConfigOffset = 0xFF08;
constexpr uint8_t kSecurityOpen = 0x3E, kSecurityKeep = 0xFC;
constexpr int kEraseWaitMs = 200, kConfigPollMs = 10;

enum class Use { kRead, kVerify, kBlank };

void LcdOffset(int64_t offset) {
    LcdHex(84, static_cast<uint8_t>(offset >> 16));
    LcdHex(86, static_cast<uint8_t>(offset >> 8));
    LcdHex(88, static_cast<uint8_t>(offset));
}

// Command word i of the flash module: index, then the word.
void CommandWord(int index, int word, bool asWord) {
    BdmWriteMem(kFccobix, index);
    if (asWord) return BdmWriteWord(kFccobHi, word);
    BdmWriteMem(kFccobHi, word >> 8 & 0xFF);
    BdmWriteMem(kFccobLo, word & 0xFF);
}

// Command words 0 and 1 (the command and the global address), then the data words.
void Command(uint8_t command, uint32_t global, const uint8_t* data, int dataBytes, bool asWord) {
    CommandWord(0, command << 8 | (global >> 16 & 0xFF), asWord);
    CommandWord(1, static_cast<int>(global & 0xFFFF), asWord);
    for (int i = 0; i < dataBytes; i += 2)
        CommandWord(2 + i / 2, data[i] << 8 | data[i + 1], asWord);
}

// Reads FSTAT until (FSTAT & mask) == 0x80; the read past the last fails.
void PollFstat(int polls, int pauseUs, uint8_t mask) {
    for (int i = 1; !BdmFailed; ++i) {
        if (pauseUs) BdmWait(pauseUs);
        if ((BdmReadMem(kFstat) & mask) == kCcif) return;
        if (i == polls) return BdmFail(0, 0, 0);
    }
}

void Unprotect() {
    BdmWriteMem(kFprot, 0xFF);
    BdmWriteMem(kDfprot, 0xFF);
    BdmWriteMem(kFclkdiv, FlashDivider);
}

void WriteRun(const Layout& l, const PhraseRun& run) {
    if (run.lcdAtStart) {
        LcdHex(84, static_cast<uint8_t>(run.offset >> 16));
        LcdHex(88, static_cast<uint8_t>(run.offset));
    }
    if (run.lcdHighAtStart) LcdHex(84, static_cast<uint8_t>(run.offset >> 16));
    for (int64_t done = 0; done < run.bytes && !BdmFailed; done += kPhraseBytes) {
        const int64_t offset = run.offset + done;
        if ((offset & 0xFFF) == 0) {
            if (l.phraseLcd == 86)
                LcdHex(86, static_cast<uint8_t>(offset >> 8));
            else
                LcdOffset(offset);
        }
        MaskTargetInterrupts();
        if (Variant.clearPerPhrase) BdmWriteMem(kFstat, kClearErrors);
        std::array<uint8_t, kPhraseBytes> data;
        for (int i = 0; i < kPhraseBytes; ++i) {
            data[i] = GetByte();
            // Program never secures the chip: the security byte always reads open.
            if (run.command == kProgramPhrase && offset + i == l.securityByte)
                data[i] = static_cast<uint8_t>((data[i] & kSecurityKeep) | kSecurityOpen);
        }
        Command(run.command, run.global + static_cast<uint32_t>(done), data.data(), kPhraseBytes,
                Variant.phraseWords);
        BdmWriteMem(kFstat, kLaunch);
        PollFstat(kPhrasePolls, run.pollPauseUs, Variant.phraseDoneMask);
        UnmaskTargetInterrupts();
        Progress(static_cast<int>(offset + kPhraseBytes), static_cast<int>(l.total));
    }
}

void ReadRun(const Layout& l, const WordRun& run, Use use) {
    for (int done = 0; done < run.bytes && !BdmFailed; done += 2) {
        const int64_t offset = run.offset + done;
        MaskTargetInterrupts();
        const uint16_t word = BdmReadWord(run.first + static_cast<uint32_t>(done));
        UnmaskTargetInterrupts();
        if (BdmFailed) return;
        const uint8_t bytes[2] = {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
        for (int i = 0; i < 2; ++i) {
            if (use == Use::kRead) PutByte(bytes[i]);
            if (use != Use::kVerify) continue;
            const uint8_t expected = GetByte();
            const bool exempt = run.programFlash && offset + i == l.securityByte;
            if (!exempt && bytes[i] != expected)
                return BdmFail(static_cast<int32_t>(offset + i), bytes[i], expected);
        }
        const bool exempt = run.programFlash && offset == l.securityWord;
        if (use == Use::kBlank && !exempt && word != 0xFFFF)
            return BdmFail(static_cast<int32_t>(offset), word, run.blankExpect);
        if (run.progressPerWord) Progress(static_cast<int>(offset + 2), static_cast<int>(l.total));
    }
}

void ReadParts(const Layout& l, Use use) {
    for (const Part<WordRun>& part : l.read) {
        if (BdmFailed) return;
        if (part.bytes == 0) continue;
        if (use != Use::kBlank) SetBufAddr(part.offset, 0);
        if (use == Use::kVerify) GetBuf(static_cast<int>(part.bytes));
        for (const WordRun& run : part.runs) {
            if (BdmFailed) return;
            if (run.lcd) LcdOffset(run.offset);
            if (run.skipped) continue;
            if (run.pageReg) BdmWriteMem(run.pageReg, run.page);
            ReadRun(l, run, use);
            if (!run.progressPerWord)
                Progress(static_cast<int>(run.offset + run.bytes), static_cast<int>(l.total));
        }
        if (use == Use::kRead && !BdmFailed) PutBuf(static_cast<int>(part.bytes));
    }
}

void ConnectForWork() {
    TargetPowerOn();
    if (Variant.syncBeforeWork) BdmSync();
}

void Walk(Use use) {
    const Layout l = Variant.layout();
    ConnectForWork();
    ReadParts(l, use);
    TargetPowerOff();
}

// The configuration field's phrase: block, offset 0xFF08, the eight bytes.
void ConfigPhrase(const std::array<uint8_t, kPhraseBytes>& bytes) {
    const uint32_t global = static_cast<uint32_t>(Variant.configBlock) << 16 | kConfigOffset;
    Command(kProgramPhrase, global, bytes.data(), kPhraseBytes, false);
    BdmWriteMem(kFstat, kLaunch);
}

void Preamble() {
    Unprotect();
    BdmWriteMem(kFstat, kClearErrors);
}

void EraseWait() {
    if (Variant.erasePolls)
        PollFstat(kConfigPolls, kConfigPollMs * 1000, kCcif);
    else
        DelayMs(kEraseWaitMs);
}

}  // namespace

void Program() {
    const Layout l = Variant.layout();
    ConnectForWork();
    if (Variant.startMark) LcdHex(102, 0x5A);
    Unprotect();
    for (const Part<PhraseRun>& part : l.program) {
        if (part.bytes == 0 || BdmFailed) continue;
        SetBufAddr(part.offset, 0);
        GetBuf(static_cast<int>(part.bytes));
        for (const PhraseRun& run : part.runs) WriteRun(l, run);
    }
    if (Variant.endMarks) {
        LcdHex(86, 0xFF);
        LcdHex(88, 0xFF);
    }
    TargetPowerOff();
}

void Read() {
    Walk(Use::kRead);
}

void Verify() {
    Walk(Use::kVerify);
}

void BlankCheck() {
    Walk(Use::kBlank);
}

void Erase() {
    constexpr std::array<uint8_t, kPhraseBytes> kOpenField{0xFF, 0xFF, 0xFF, 0xFF,
                                                           0xFF, 0xFF, 0xFF, 0xFE};
    for (int round = 0; round < Variant.eraseRounds && !BdmFailed; ++round) {
        TargetPowerOn();
        MaskTargetInterrupts();
        Preamble();
        BdmWriteMem(kFccobix, 0);
        BdmWriteMem(kFccobHi, Variant.eraseCommand);
        BdmWriteMem(kFstat, kLaunch);
        EraseWait();
        TargetPowerOff();
        TargetPowerOn();
        Preamble();
        ConfigPhrase(kOpenField);
        EraseWait();
        UnmaskTargetInterrupts();
        TargetPowerOff();
    }
}

void Security() {
    std::array<uint8_t, kPhraseBytes> field{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFC};
    TargetPowerOn();
    MaskTargetInterrupts();
    if (Variant.securityFromImage >= 0) {
        SetBufAddr(Variant.securityFromImage, 0);
        GetBuf(kPhraseBytes);
        for (uint8_t& b : field) b = GetByte();
        field[kPhraseBytes - 1] &= kSecurityKeep;
    }
    Preamble();
    ConfigPhrase(field);
    if (Variant.securityWaitMs) DelayMs(Variant.securityWaitMs);
    PollFstat(kConfigPolls, Variant.securityPollUs, kCcif);
    UnmaskTargetInterrupts();
    TargetPowerOff();
}
