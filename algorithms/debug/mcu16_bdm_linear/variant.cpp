// Linear global addresses: the image offset is the address, EEPROM from 1024 to ParamWords
// word 0, program flash from page ParamBytes byte 0 (x 16 KiB) to 256 KiB; one clock
// measurement at connect, the flash divider fixed at 5, the COP control written at the end of
// the connect; Erase unsecures twice, Security takes the configuration field from the image.
#include "bdm_bit_engine.h"
#include "mcu16_bdm.h"

const BdmLinkForm BdmForm{.wordBus = true, .readWordPause = false, .recvBitPause = false};

const Mcu16Variant Variant{
    .syncFreq = 160,
    .resetToWireMs = 5,
    .wireToPulseMs = 50,
    .clockNumerator = 20480,
    .freqAbove = 1,
    .bitDelay = {.numerator = 320, .addend = 0},
    .divider = {.numerator = 0, .addend = 5},
    .syncBitDelay = {.numerator = 320, .addend = 0},
    .syncDivider = {.numerator = 0, .addend = 5},
    .connectWrite = 0x003C,
    .connectValue = 0x40,
    .syncBeforeWork = false,
    .phraseWords = false,
    .clearPerPhrase = true,
    .phraseDoneMask = 0x80,
    .powerOffDelayMs = 50,
    .startMark = false,
    .endMarks = true,
    .eraseCommand = 0x0B,
    .eraseRounds = 2,
    .erasePolls = true,
    .configBlock = 0x03,
    .securityFromImage = 0x3FF08,
    .securityWaitMs = 0,
    .securityPollUs = 10,
    .layout = LinearLayout,
};
