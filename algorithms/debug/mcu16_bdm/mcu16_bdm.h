// The 16-bit background-debug programs on the bit engine: program flash and data flash (or
// EEPROM) written through the command-register flash module at 0x0100 (FCLKDIV, FCCOBIX,
// FSTAT, FPROT, the command word FCCOB), read through the page windows. mcu16_bdm_paged and
// mcu16_bdm_linear share this code; each states its differences as its Mcu16Variant.
#pragma once

#include <cstdint>
#include <vector>

#include "bdm_handlers.h"

// Flash module registers and commands.
constexpr uint32_t kFclkdiv = 0x0100, kFccobix = 0x0102, kFstat = 0x0106;
constexpr uint32_t kFprot = 0x0108, kDfprot = 0x0109, kFccobHi = 0x010A, kFccobLo = 0x010B;
constexpr uint32_t kPpage = 0x0015, kEpage = 0x0017;
constexpr uint8_t kClearErrors = 0x30, kLaunch = 0x80, kCcif = 0x80;
constexpr uint8_t kProgramPhrase = 0x06, kProgramData = 0x11;

// A rule of the form numerator / f + addend; with numerator 0 the value is addend alone.
struct ClockRule {
    int numerator;
    int addend;
    int divisor = 0;  // when set: f / divisor + addend
    int Of(int f) const;
};

// Where the image's bytes go and come from (built from the ParamBlock by the variant's
// layout): phrases written with one command, and words read through a window.
struct PhraseRun {
    uint8_t command;  // kProgramPhrase or kProgramData
    uint32_t global;  // the global address of the first byte
    int64_t offset;   // its image offset
    int64_t bytes;
    int pollPauseUs;      // DelayUs before each FSTAT read of the completion poll
    bool lcdAtStart;      // the offset's high and low byte at 84 and 88 when it starts
    bool lcdHighAtStart;  // ... only the high byte at 84
};
struct WordRun {
    uint32_t pageReg;  // 0: none
    int page;
    uint32_t first;  // the local address of the first word
    int64_t offset;
    int bytes;
    bool lcd;              // the offset at 84, 86 and 88 when it starts
    bool skipped;          // shown on the LCD, not read (the gap between blocks)
    bool programFlash;     // the security byte's exemptions apply
    int16_t blankExpect;   // the third value of a BlankCheck failure (0xFF or -1)
    bool progressPerWord;  // else after the run
};
// A piece of the image moved with the PC in one transfer, and its runs.
template <typename Run>
struct Part {
    int64_t offset;
    int64_t bytes;
    std::vector<Run> runs;
};
struct Layout {
    std::vector<Part<PhraseRun>> program;
    std::vector<Part<WordRun>> read;
    int64_t total;         // the image length, the progress total
    int64_t securityByte;  // the image offset of the security byte
    int64_t securityWord;  // the offset of the word BlankCheck does not check
    int phraseLcd;         // 86: the middle byte at 86 each 4 KiB; 84: all three bytes
};

struct Mcu16Variant {
    int syncFreq;                         // SetFreq before a sync measurement
    int resetToWireMs;                    // after line 7 high, before line 6 high
    int wireToPulseMs;                    // after line 6 high, before the connect pulse
    int clockNumerator;                   // f := numerator / count
    int freqAbove;                        // SetFreq(f + freqAbove)
    ClockRule bitDelay, divider;          // set by the connect
    ClockRule syncBitDelay, syncDivider;  // set by BdmSync
    uint32_t connectWrite;  // WRITE_BYTE connectWrite := connectValue at the end (0: none)
    int connectValue;
    bool syncBeforeWork;     // BdmSync after the connect of Program, Verify, Read, BlankCheck
    bool phraseWords;        // Program writes FCCOB with WRITE_WORD (else two WRITE_BYTEs)
    bool clearPerPhrase;     // FSTAT := 0x30 before each phrase
    uint8_t phraseDoneMask;  // the completion poll: (FSTAT & mask) == 0x80
    int powerOffDelayMs;
    bool startMark;  // LcdHex(102, 0x5A) when Program starts
    bool endMarks;   // LcdHex(86, 0xFF) and LcdHex(88, 0xFF) when Program ends
    // Erase: the erase command, then after a power cycle the configuration-field phrase
    // (block configBlock, offset 0xFF08: FF FF FF FF FF FF FF FE); repeated eraseRounds times.
    uint8_t eraseCommand;
    int eraseRounds;
    bool erasePolls;  // the 1000 x 10 ms FSTAT poll after each launch (else DelayMs(200))
    uint8_t configBlock;
    // Security: the configuration-field phrase with the security byte's low bits cleared,
    // from fixed bytes or from the image's 8 bytes at securityFromImage (-1: fixed).
    int64_t securityFromImage;
    int securityWaitMs;  // before the poll
    int securityPollUs;  // DelayUs (or DelayMs when a multiple of 1000) before each poll read
    Layout (*layout)();
};
extern const Mcu16Variant Variant;  // defined by each program

Layout PagedLayout();
Layout LinearLayout();

// Connect, BdmSync and the power-down (connect.cpp).
extern int FlashDivider;
void TargetPowerOn();
void BdmSync();
void TargetPowerOff();
