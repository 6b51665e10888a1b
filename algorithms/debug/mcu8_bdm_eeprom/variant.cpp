// Two flash ranges (ParamWords words 0-1 and word 2 to 0xFFFF) walked from 0x1000 to the
// area-0 length in groups of 512, the EEPROM's two halves behind the window from word 3; the
// clock divider from SpeedClass at every connect, the trim searched in Erase when ConfigBlock
// byte 0 is 0xFE.
#include "bdm_bit_engine.h"
#include "mcu8_bdm.h"

const BdmLinkForm BdmForm{.wordBus = false, .readWordPause = false, .recvBitPause = false};

const Mcu8Variant Variant{
    .eeprom = true,
    .bitDelayAdd = 1,
    .icsAtConnect = true,
    .clockSetUp = false,
    .powerOffWaitUs = 100000,
    .groupBytes = 512,
    .programFprot = true,
    .programEndMs = 0,
    .freqByte = 2,
    .searchFirst = false,
    .trimWaitUs = 500,
    .eraseFstatRead = false,
    .trimSearch = IcsTrimSearch,
};
