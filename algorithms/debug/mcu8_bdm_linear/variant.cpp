// One flash range from ParamWords word 0 to 0xFFFF in groups of 256, the clock registers at
// the ParamBlock's addresses (word 1 the trim, words 2 and 3 the clock set-up every handler
// runs), the trim at 0xFF00 + ParamBytes byte 0, searched at the start of every Erase.
#include "bdm_bit_engine.h"
#include "mcu8_bdm.h"

const BdmLinkForm BdmForm{.wordBus = false, .readWordPause = false, .recvBitPause = true};

const Mcu8Variant Variant{
    .eeprom = false,
    .bitDelayAdd = 2,
    .icsAtConnect = false,
    .clockSetUp = true,
    .powerOffWaitUs = 200,
    .groupBytes = 256,
    .programFprot = false,
    .programEndMs = 1000,
    .freqByte = 0,
    .searchFirst = true,
    .trimWaitUs = 200,
    .eraseFstatRead = true,
    .trimSearch = LinearTrimSearch,
};
