// Range start..end of area 0, option byte 4 and the second bank's write protection.
#include "sector_flash.h"

const SwdEngineConfig SwdConfig{.connectWrites = kWatchdogFreeze};
const SectorFlashVariant FlashVariant{.dualBank = true};
