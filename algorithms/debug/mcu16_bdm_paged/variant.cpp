// Program flash written in 64 KiB global blocks from ParamBytes byte 0 (blocks from byte 1 up
// to byte 2 skipped) and read through the 16 KiB page window, then ParamBytes byte 3 pages of
// data flash; the clock measured twice (connect and BdmSync), Erase and Security with fixed
// waits after the erase and the configuration field of block 0x7F.
#include "bdm_bit_engine.h"
#include "mcu16_bdm.h"

const BdmLinkForm BdmForm{.wordBus = true, .readWordPause = true, .recvBitPause = false};

const Mcu16Variant Variant{
    .syncFreq = 320,
    .resetToWireMs = 50,
    .wireToPulseMs = 10,
    .clockNumerator = 40960,
    .freqAbove = 0,
    .bitDelay = {.numerator = 160, .addend = 2},
    .divider = {.numerator = 0, .addend = 0, .divisor = 5},
    .syncBitDelay = {.numerator = 320, .addend = 0},
    .syncDivider = {.numerator = 0, .addend = 0, .divisor = 10},
    .connectWrite = 0,
    .connectValue = 0,
    .syncBeforeWork = true,
    .phraseWords = true,
    .clearPerPhrase = false,
    .phraseDoneMask = 0xB0,
    .powerOffDelayMs = 200,
    .startMark = true,
    .endMarks = false,
    .eraseCommand = 0x08,
    .eraseRounds = 1,
    .erasePolls = false,
    .configBlock = 0x7F,
    .securityFromImage = -1,
    .securityWaitMs = 100,
    .securityPollUs = 10000,
    .layout = PagedLayout,
};
