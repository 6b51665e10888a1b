// Range 0 .. area-0 length, no option byte 4 and no second bank.
#include "sector_flash.h"

const SwdEngineConfig SwdConfig{.connectWrites = kWatchdogFreeze};
const SectorFlashVariant FlashVariant{.dualBank = false};
